#include "session/transfer_codes.h"

#include "files/area.h"
#include "files/file_names.h"
#include "files/text_selections.h"
#include "files/text_show.h"
#include "files/transfer.h"
#include "files/upload_work.h"
#include "menus/menu_engine.h"
#include "session/bbs.h"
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
  bbs.session.area_path = area_of(bbs, call.arg1);
  term_puts(bbs.io, LISTING_HINT);
  text_file_show(bbs, bbs.session.area_path + name);
}

void upload(Bbs& bbs, const CodeCall& call) {
  std::string name;
  if (call.code != 42) {
    name = ask_upload_name(bbs);
    if (name.empty()) return;
  }
  if (call.code == 41) {
    FileAreas fa = TransferContext(bbs).areas();
    if (area_list_file_exists(fa, name)) {
      term_puts(bbs.io, "\nFile already exists\n");
      return;
    }
  }
  std::string dir = area_of(bbs, call.arg1);
  file_upload(bbs, &dir, call.arg2, name);
}

void download(Bbs& bbs, const CodeCall& call) {
  std::string name;
  if (call.code == 50) {
    name = ask_download_name(bbs);
    if (name.empty()) return;
  }
  file_download(bbs, area_of(bbs, call.arg1), call.arg2, name);
}

// Code 77: a message the caller uploads as UPLOAD.MSG, which stays in the
// node's upload work directory and is stored from there as a merged file is
// (and deleted once stored). Like the other
// message commands it saves the user record afterwards, also when the call
// ended inside it.
void upload_message(Bbs& bbs, const CodeCall& call) {
  SaveUserAfter save(bbs);
  const std::string board = call.arg1;
  int ok;
  {
    struct MessageUpload {
      bool& active;
      explicit MessageUpload(bool& a) : active(a) { active = true; }
      ~MessageUpload() { active = false; }
    } during{bbs.transfer_hooks.message_upload_active};
    ok = file_upload(bbs, nullptr, call.arg2, UPLOAD_MESSAGE_NAME);
  }
  if (!ok) return;
  std::string path = upload_work_dir(bbs.session.home_dir, bbs.session.node_number) + "/" + UPLOAD_MESSAGE_NAME;
  MsgRun run = message_run(bbs, board);
  message_from_file(run, path, UPLOAD_MESSAGE_NAME, true);
}

}  // namespace

void transfer_register_operations(Bbs& bbs) {
  TransferHooks& h = bbs.transfer_hooks;
  h.menu_push = [&bbs](const std::string& menu) { return menu_push(bbs, menu); };
  h.menu_select = [&bbs] { return menu_select(bbs); };
  h.menu_return = [&bbs](int levels) { menu_return(bbs, levels); };
  h.dispatch = [&bbs](int code) { dispatch(bbs, code); };
  h.save_user = [&bbs] { user_save(bbs, bbs.userlog.current); };

  dispatch_register(bbs, 20, [](Bbs& bbs, const CodeCall& call) { text_file_show(bbs, call.arg1); });
  dispatch_register(bbs, 21, text_by_name);
  dispatch_register(bbs, 22, [](Bbs& bbs, const CodeCall& call) {
    text_parts_show(bbs, area_of(bbs, call.arg1), call.arg2);
  });
  dispatch_register(bbs, 30, [](Bbs& bbs, const CodeCall& call) {
    text_selection_menu(bbs, area_of(bbs, call.arg1), call.arg2);
  });
  for (int code : {40, 41, 42}) dispatch_register(bbs, code, upload);
  dispatch_register(bbs, 43, [](Bbs& bbs, const CodeCall& call) {
    ascii_upload(bbs, area_of(bbs, call.arg1), call.arg2);
  });
  for (int code : {50, 51}) dispatch_register(bbs, code, download);
  dispatch_register(bbs, 77, upload_message);
}

}  // namespace marlin
