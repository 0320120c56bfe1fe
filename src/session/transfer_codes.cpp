#include "session/transfer_codes.h"

#include "files/area.h"
#include "files/file_names.h"
#include "files/text_selections.h"
#include "files/text_show.h"
#include "files/transfer.h"
#include "files/upload_work.h"
#include "menus/menu_engine.h"
#include "messages/msg_commands.h"
#include "session/bbs.h"
#include "session/code_table.h"
#include "session/dispatch.h"
#include "session/message_codes.h"
#include "session/save_user.h"
#include "users/user_log.h"

namespace marlin {

namespace {

// The fixed name a caller's uploaded message arrives under.
constexpr const char* UPLOAD_MESSAGE_NAME = "UPLOAD.MSG";

// The area of the first argument as a directory prefix.
std::string area_of(Bbs& bbs, const std::string& area) {
  FileAreas fa = TransferContext(bbs).areas();
  return area_resolve(fa, area);
}

void text_by_name(Bbs& bbs, const CodeCall& call) {
  std::string name = ask_file_name(bbs);
  if (name.empty()) return;
  // Set only after a name was given, so an empty answer leaves the session's previous area in
  // place.
  bbs.session.area_path = area_of(bbs, call.arg1);
  term_puts(bbs.io, LISTING_HINT);
  text_file_show(bbs, bbs.session.area_path + name);
}

// How an upload comes by its name: asked (40), asked and new to every area
// of AREA.LST (41), or none (42).
enum class UploadName { asked, new_name, none };

void upload(Bbs& bbs, const CodeCall& call, UploadName how) {
  std::string name;
  if (how != UploadName::none) {
    name = ask_upload_name(bbs);
    if (name.empty()) return;
  }
  if (how == UploadName::new_name) {
    FileAreas fa = TransferContext(bbs).areas();
    if (area_list_file_exists(fa, name)) {
      term_puts(bbs.io, "\nFile already exists\n");
      return;
    }
  }
  std::string dir = area_of(bbs, call.arg1);
  file_upload(bbs, &dir, call.arg2, name);
}

// With `ask_name` (50) the caller names the file; without (51) the protocol does.
void download(Bbs& bbs, const CodeCall& call, bool ask_name) {
  std::string name;
  if (ask_name) {
    name = ask_download_name(bbs);
    if (name.empty()) return;
  }
  file_download(bbs, area_of(bbs, call.arg1), call.arg2, name);
}

// Code 77: a message the caller uploads as UPLOAD.MSG, which stays in the
// node's upload work directory and is stored from there as a merged file is
// (and deleted once stored). It runs in the message-command switch as the
// other message commands do (page pauses off), and saves the user record
// afterwards, also when the call ended inside it.
void upload_message(Bbs& bbs, const CodeCall& call) {
  SaveUserAfter save(bbs);
  MsgRun run = message_run(bbs, call.arg1);
  const std::string protocol_menu = call.arg2;
  msg_command(run, [&bbs, &protocol_menu](MsgRun& run) {
    int ok;
    {
      struct MessageUpload {
        bool& active;
        explicit MessageUpload(bool& a) : active(a) { active = true; }
        ~MessageUpload() { active = false; }
      } during{bbs.transfer_hooks.message_upload_active};
      ok = file_upload(bbs, nullptr, protocol_menu, UPLOAD_MESSAGE_NAME);
    }
    if (!ok) return;
    std::string path = upload_work_dir(bbs.session.home_dir, bbs.session.node_number) + "/" + UPLOAD_MESSAGE_NAME;
    message_from_file(run, path, UPLOAD_MESSAGE_NAME, true);
  });
}

constexpr bool ASK_NAME = true, NO_NAME = false;

const CodeEntry TRANSFER_CODES[] = {
    {20, "text file", CODE_LISTING_HINT, [](Bbs& bbs, const CodeCall& call) { text_file_show(bbs, call.arg1); }},
    {21, "text file by name", 0, text_by_name},
    {22, "text in parts", CODE_LISTING_HINT,
     [](Bbs& bbs, const CodeCall& call) { text_parts_show(bbs, area_of(bbs, call.arg1), call.arg2); }},
    {30, "text selection menu", CODE_LISTING_HINT,
     [](Bbs& bbs, const CodeCall& call) { text_selection_menu(bbs, area_of(bbs, call.arg1), call.arg2); }},
    {40, "upload", 0, [](Bbs& bbs, const CodeCall& call) { upload(bbs, call, UploadName::asked); }},
    {41, "upload of a new name", 0, [](Bbs& bbs, const CodeCall& call) { upload(bbs, call, UploadName::new_name); }},
    {42, "upload without a name", 0, [](Bbs& bbs, const CodeCall& call) { upload(bbs, call, UploadName::none); }},
    {43, "ASCII upload", 0,
     [](Bbs& bbs, const CodeCall& call) { ascii_upload(bbs, area_of(bbs, call.arg1), call.arg2); }},
    {50, "download", 0, [](Bbs& bbs, const CodeCall& call) { download(bbs, call, ASK_NAME); }},
    {51, "download without a name", 0, [](Bbs& bbs, const CodeCall& call) { download(bbs, call, NO_NAME); }},
    {77, "message upload", 0, upload_message},
};

}  // namespace

std::span<const CodeEntry> transfer_code_entries() { return TRANSFER_CODES; }

void transfer_hooks_install(Bbs& bbs) {
  TransferHooks& h = bbs.transfer_hooks;
  h.menu_push = [&bbs](const std::string& menu) { return menu_push(bbs, menu); };
  h.menu_select = [&bbs] { return menu_select(bbs); };
  h.menu_return = [&bbs](int levels) { menu_return(bbs, levels); };
  h.dispatch = [&bbs](int code) { dispatch(bbs, code); };
  h.save_user = [&bbs] { user_save(bbs, bbs.userlog.current); };
}

}  // namespace marlin
