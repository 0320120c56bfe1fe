// A description an uploader types reaches the catalog, and so every listing
// another caller sees, without terminal commands.
#include <gtest/gtest.h>

#include <fstream>

#include "files/files_test_support.h"
#include "files/transfer.h"
#include "platform/caller_text_cases.h"

namespace marlin {
namespace {

TEST(UploadDescription, TypedWithTerminalCommandsIsStoredWithout) {
  for (const EscapeCase& c : ESCAPE_CASES) {
    // A new rig for each case gives each its own empty area, so exactly one record is expected
    // below.
    FilesRig r;
    Config config;
    SessionState session;
    UserRecord user;
    TransferHooks hooks;
    session.home_dir = session.work_dir = r.home;
    config.system.upload_area = "UP";
    std::filesystem::create_directories(r.path("up"));
    hooks.menu_push = [](const std::string&) { return 1; };
    hooks.menu_select = [] { return 140; };
    hooks.menu_return = [](int) {};
    // Plays the transfer program: the file must appear in the work directory as it stands at the
    // time of the call, with exit code 0, for the upload to count as received.
    hooks.dispatch = [&](int) {
      std::ofstream(session.work_dir + "/NEW.ZIP", std::ios::binary) << "zip";  // where the program runs
      session.last_exit_code = 0;
    };
    hooks.save_user = [] {};
    hooks.free_space = [](const std::string&) { return uint64_t{1} << 40; };
    r.script({{">", escape_sample(c) + "\r"}});
    const std::string up = "UP\\";
    ASSERT_EQ(file_upload(TransferContext(r.rig.io, r.env, config, session, user, hooks), &up, "PROTUP", "NEW.ZIP"), 1)
        << c.name;
    auto records = r.read_catalog("up");
    ASSERT_EQ(records.size(), 1u) << c.name;
    EXPECT_FALSE(terminal_command_in(records[0].cat_description())) << c.name;
    // The ordinary text around the sequence has to survive: SAFE stays at the front, while TEXT
    // may stand anywhere, as its place depends on what was removed between them.
    EXPECT_EQ(records[0].cat_description().substr(0, 4), "SAFE") << c.name;
    EXPECT_NE(records[0].cat_description().find("TEXT"), std::string::npos) << c.name;
  }
}

}  // namespace
}  // namespace marlin
