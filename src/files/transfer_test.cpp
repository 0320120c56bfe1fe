#include "files/transfer.h"

#include <gtest/gtest.h>
#include "platform/unique_fd.h"
#include "platform/file_lock.h"
#include <fcntl.h>

#include <sys/stat.h>

#include <algorithm>

#include "files/file_names.h"
#include "files/files_test_support.h"
#include "platform/line_errors.h"

namespace marlin {
namespace {

// A run for transfers over the files rig: a protocol menu whose choice the
// test sets, and a dispatcher whose "programs" are functions of the test.
struct TransferRig : FilesRig {
  TransferRig() {
    session.home_dir = home;
    session.work_dir = home;
    config.system.upload_min_free_kb = 100;
    config.system.upload_area = "UP";
    config.system.download_area = "DOWN";
    std::filesystem::create_directories(path("up"));
    std::filesystem::create_directories(path("down"));
    hooks.menu_push = [this](const std::string& menu) {
      pushed.push_back(menu);
      return 1;
    };
    hooks.menu_select = [this] { return choice; };
    hooks.menu_return = [this](int levels) { returns.push_back(levels); };
    hooks.dispatch = [this](int code) {
      dispatched.push_back(code);
      if (code == 140 && program) session.last_exit_code = program();
    };
    hooks.save_user = [this] { ++saves; };
    hooks.free_space = [this](const std::string&) { return free_bytes; };
  }
  TransferContext ctx() { return TransferContext(rig.io, env, config, session, user, hooks); }
  // What the transfer program writes: a file where it runs.
  void arrive(const std::string& name, const std::string& bytes) const {
    std::ofstream(session.work_dir + "/" + name, std::ios::binary) << bytes;
  }
  // The node's upload work directory, relative to the system directory.
  static constexpr const char* WORK = "UPLOAD1";
  std::vector<std::string> work_left() const {
    std::vector<std::string> names;
    if (exists(WORK))
      for (const auto& e : std::filesystem::directory_iterator(path(WORK))) names.push_back(e.path().filename());
    return names;
  }

  Config config;
  SessionState session;
  UserRecord user;
  TransferHooks hooks;
  int choice = 140;
  std::function<int()> program;  // the transfer program: its exit code
  std::vector<std::string> pushed;
  std::vector<int> returns, dispatched;
  int saves = 0;
  uint64_t free_bytes = uint64_t{1} << 40;
};

const std::string UP = "UP\\";

TEST(TransferFreeSpace, KilobytesAre1024BytesAndLargeDisksAreNotFull) {
  TransferRig r;
  struct Case {
    uint16_t min_kb;
    uint64_t free;
    bool ok;
  } cases[] = {
      {100, 102400, true},
      {100, 102399, false},
      {0, 0, true},
      {65535, uint64_t{65535} * 1024, true},
      // More than 32 bits can hold: a figure that wrapped would look nearly full.
      {65535, (uint64_t{1} << 32) + 1024, true},
      {1, 0, false},  // a disk that cannot be asked has no room
  };
  for (const Case& k : cases) {
    r.clear_seen();
    r.config.system.upload_min_free_kb = k.min_kb;
    r.free_bytes = k.free;
    EXPECT_EQ(free_space_ok(r.ctx(), r.home), k.ok) << k.min_kb << " " << k.free;
    EXPECT_EQ(r.seen(), k.ok ? "" : "Not enough free disk space for upload\n");
  }
  EXPECT_NE(r.log.find("Not enough free disk space for upload"), std::string::npos);
}

// What a caller reads before every protocol program starts.
const std::string EXPLAINED =
    "Your terminal program must support it (SyncTERM, NetRunner and Tera Term do;\n"
    "from a Linux telnet, rz and sz of lrzsz). Press Ctrl-X five times to cancel.\n"
    "A transfer your terminal does not take up within 10 seconds is given up.\n";

TEST(ProtocolName, IsTheEntrysTextWithoutItsKeyMark) {
  const std::pair<const char*, const char*> cases[] = {
      {"  [Z] ZMODEM", "ZMODEM"}, {"ZMODEM (batch)  ", "ZMODEM (batch)"}, {"[X]", ""}, {"", ""}, {"[open", "[open"}};
  for (auto [text, name] : cases) EXPECT_EQ(protocol_name(text), name) << text;
}

TEST(TransferUpload, EntersTheFileInTheCatalogAfterTheDescription) {
  TransferRig r;
  std::string area_path_seen;
  r.program = [&] {
    // The program runs in the node's work directory, which %P names, and
    // spells the name its own way.
    area_path_seen = r.session.area_path;
    EXPECT_EQ(r.session.work_dir, r.path(TransferRig::WORK));
    r.arrive("new.zip", std::string(1000, 'z'));
    return 0;
  };
  // The description question repeats until something is typed.
  r.script({{">", "\r"}, {">", "A GOOD FILE\r"}});
  EXPECT_EQ(file_upload(r.ctx(), &UP, "PROTUP", "NEW.ZIP"), 1);
  EXPECT_EQ(area_path_seen, "UPLOAD1\\");
  EXPECT_EQ(r.pushed, std::vector<std::string>{"PROTUP"});
  EXPECT_EQ(r.returns, std::vector<int>{1});
  EXPECT_EQ(r.session.area_path, "UP\\");
  EXPECT_EQ(r.session.file_name, "NEW.ZIP");
  EXPECT_EQ(r.seen(),
            "\nFile Name: NEW.ZIP\n\nStarting file transfer:\n" + EXPLAINED +
            "\nEnter description for NEW.ZIP:\n>\n"
            "\nEnter description for NEW.ZIP:\n>A GOOD FILE\n");
  // In the area under the catalog's spelling; nothing left behind.
  EXPECT_EQ(r.read("up/NEW.ZIP"), std::string(1000, 'z'));
  EXPECT_TRUE(r.work_left().empty());
  auto records = r.read_catalog("up");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].cat_name(), "NEW.ZIP");
  EXPECT_EQ(records[0].cat_size(), 1000u);
  EXPECT_EQ(records[0].cat_description(), "A GOOD FILE");
  EXPECT_EQ(r.user.files_uploaded(), 1);
  EXPECT_EQ(r.saves, 1);

  // A second upload of the name replaces the record rather than adding one.
  r.program = [&] {
    r.arrive("new.zip", std::string(50, 'y'));
    return 0;
  };
  r.script({{"delete <y,N>? ", "Y"}, {">", "BETTER\r"}});
  EXPECT_EQ(file_upload(r.ctx(), &UP, "PROTUP", "NEW.ZIP"), 1);
  records = r.read_catalog("up");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].cat_size(), 50u);
  EXPECT_EQ(records[0].cat_description(), "BETTER");
  EXPECT_EQ(r.user.files_uploaded(), 2);
}

TEST(TransferUpload, TheWorkDirectoryIsEmptiedBeforeTheProgramAndAfterAFailure) {
  TransferRig r;
  r.write("UPLOAD1/NEW.ZIP", "left by a node that was killed");
  r.write("UPLOAD1/SUB/DEEP.ZIP", "and this");
  std::vector<std::string> seen_by_program;
  r.program = [&] {
    seen_by_program = r.work_left();
    r.arrive("NEW.ZIP", "half of it");
    return 1;
  };
  EXPECT_EQ(file_upload(r.ctx(), &UP, "PROTUP", "NEW.ZIP"), 0);
  EXPECT_TRUE(seen_by_program.empty());
  EXPECT_TRUE(r.work_left().empty());
  EXPECT_FALSE(r.exists("up/NEW.ZIP"));
}

TEST(TransferUpload, NoiseAsTheProgramEndsIsNoQuietSoItsTrailerIsNoDescription) {
  NoisyLine noisy;  // outlives the rig's port over it
  TransferRig r;
  r.rig.port = serial_open_line(r.rig.clock, noisy, 1);
  bool ended = false;
  r.program = [&] {
    r.arrive("new.zip", "z");
    ended = true;
    // Garbled last bytes of the caller's program, and its trailer after them.
    noisy.input = "\x18";
    noisy.error = true;
    return 0;
  };
  int trailer = 3;
  r.rig.clock.on_wait = [&] {
    if (!ended) return;
    if (trailer > 0) {
      noisy.input += "OO";
      --trailer;
    } else if (noisy.output.find("for NEW.ZIP:") != std::string::npos && noisy.input.empty()) {
      noisy.input = "FRESH\r";
      ended = false;
    }
  };
  EXPECT_EQ(file_upload(r.ctx(), &UP, "PROTUP", "NEW.ZIP"), 1);
  auto records = r.read_catalog("up");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].cat_description(), "FRESH");
  r.rig.port.reset();
}

TEST(TransferUpload, ConfirmedOverwriteKeepsTheOldFileUntilANewOneArrivedWhole) {
  TransferRig r;
  r.write("up/OLD.TXT", "old contents");
  r.write_catalog("up", {cat_record("OLD.TXT", 12, 0, "THE OLD ONE")});
  const std::string catalog_before = r.read("up/FILES.CAT");
  bool old_there_during = false;
  r.program = [&] {
    old_there_during = r.read("up/OLD.TXT") == "old contents";
    r.arrive("OLD.TXT", "half a new");
    return 1;
  };
  r.script({{"delete <y,N>? ", "y"}});
  EXPECT_EQ(file_upload(r.ctx(), &UP, "PROTUP", "OLD.TXT"), 0);
  EXPECT_TRUE(old_there_during);
  EXPECT_EQ(r.read("up/OLD.TXT"), "old contents");
  EXPECT_EQ(r.read("up/FILES.CAT"), catalog_before);
  EXPECT_EQ(r.seen(),
            "\nFile Name: OLD.TXT\nFile Size: 12 byte(s)\n\nFile already exists, delete <y,N>? Y\n"
            "\nFile Name: OLD.TXT\n\nStarting file transfer:\n" + EXPLAINED + "\n\n** UPLOAD ABORTED **\n\n");
  EXPECT_EQ(r.returns, std::vector<int>{1});
  EXPECT_EQ(r.user.files_uploaded(), 0);

  // Declining keeps the file and ends before the protocol menu.
  r.pushed.clear();
  r.script({{"delete <y,N>? ", "\r"}});
  EXPECT_EQ(file_upload(r.ctx(), &UP, "PROTUP", "OLD.TXT"), 0);
  EXPECT_TRUE(r.pushed.empty());
  EXPECT_EQ(r.read("up/OLD.TXT"), "old contents");

  // A whole new file takes the old one's place and its record.
  r.program = [&] {
    r.arrive("OLD.TXT", "new contents, longer");
    return 0;
  };
  r.script({{"delete <y,N>? ", "y"}, {">", "THE NEW ONE\r"}});
  EXPECT_EQ(file_upload(r.ctx(), &UP, "PROTUP", "OLD.TXT"), 1);
  EXPECT_EQ(r.read("up/OLD.TXT"), "new contents, longer");
  auto records = r.read_catalog("up");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].cat_size(), 20u);
  EXPECT_EQ(records[0].cat_description(), "THE NEW ONE");
}

// A replacement whose catalog record cannot be written (another node holds
// the catalog past the wait) keeps the new file, listed under the old
// file's record: the old file is gone by then, and a new name's file would
// go again rather than stand unlisted.
TEST(TransferUpload, AReplacementThatCannotBeCataloguedKeepsTheNewFile) {
  TransferRig r;
  r.write("up/OLD.TXT", "old contents");
  r.write_catalog("up", {cat_record("OLD.TXT", 12, 0, "THE OLD ONE")});
  const std::string catalog_before = r.read("up/FILES.CAT");
  UniqueFd other;
  r.program = [&] {
    r.arrive("OLD.TXT", "new contents");
    other = UniqueFd(::open(r.path("up/FILES.CAT").c_str(), O_RDWR | O_CLOEXEC));
    EXPECT_TRUE(file_lock(other.get(), LockKind::exclusive));
    return 0;
  };
  r.script({{"delete <y,N>? ", "y"}});
  EXPECT_EQ(file_upload(r.ctx(), &UP, "PROTUP", "OLD.TXT"), 0);
  EXPECT_EQ(r.read("up/OLD.TXT"), "new contents");
  EXPECT_EQ(r.read("up/FILES.CAT"), catalog_before);
  EXPECT_NE(r.seen().find("Upload file not catalogued"), std::string::npos);
}

TEST(TransferUpload, ANameThatDiffersOnlyInCaseIsTheSameFile) {
  // The disk spells it in lower case; the caller's name is upper case. It is
  // the file the caller is asked about, and the one replaced.
  TransferRig r;
  r.write("up/game.zip", "old");
  r.program = [&] {
    EXPECT_EQ(r.read("up/game.zip"), "old");
    r.arrive("GAME.ZIP", "new");
    return 0;
  };
  r.script({{"delete <y,N>? ", "Y"}, {">", "NEW GAME\r"}});
  EXPECT_EQ(file_upload(r.ctx(), &UP, "PROTUP", "GAME.ZIP"), 1);
  EXPECT_NE(r.seen().find("File Size: 3 byte(s)"), std::string::npos) << r.seen();
  EXPECT_EQ(r.read("up/game.zip"), "new");
  EXPECT_FALSE(r.exists("up/GAME.ZIP"));
  ASSERT_EQ(r.read_catalog("up").size(), 1u);
}

// What the program wrote is what is checked: a file of another name than the
// one typed, a name with escape sequences or control characters, a leading
// '-', one longer than 8.3, a system file, something other than a plain file.
// Each is removed and logged; the area and its catalog stay as they were.
TEST(TransferUpload, ArrivedFilesThatBreakTheNameRulesAreRefusedAndRemoved) {
  struct Case {
    std::string arrives;
    const char* why;
  } cases[] = {
      {"OTHER.ZIP", "not the file named"},
      {"\x1b[2J.ZIP", "control or non-ASCII characters"},
      {"NEW\x07.ZIP", "control or non-ASCII characters"},
      {"\x9b" "2J.ZIP", "control or non-ASCII characters"},
      {"-RF.ZIP", "starts with '-'"},
      {"NEWNEWNEW.ZIP", "not an 8.3 DOS name"},
      {"NEW.ZIP.EXE", "not an 8.3 DOS name"},
      {"FILES.CAT", "a system file"},
      {"USERLOG.DAT", "a system file"},
      {"NEW.ZIP/", "not a plain file"},   // a directory
      {"NEW.ZIP@", "not a plain file"},   // a symbolic link
  };
  for (const Case& k : cases) {
    TransferRig r;
    r.write("up/KEEP.TXT", "kept");
    r.write_catalog("up", {cat_record("KEEP.TXT", 4, 0, "KEPT")});
    const std::string catalog_before = r.read("up/FILES.CAT");
    r.program = [&] {
      const std::string at = r.session.work_dir + "/";
      if (k.arrives.back() == '/') {
        std::filesystem::create_directories(at + "NEW.ZIP/x");
      } else if (k.arrives.back() == '@') {
        std::filesystem::create_symlink(r.path("up/KEEP.TXT"), at + "NEW.ZIP");
      } else {
        r.arrive(k.arrives, "contents");
      }
      return 0;
    };
    EXPECT_EQ(file_upload(r.ctx(), &UP, "PROTUP", "NEW.ZIP"), 0) << printable_name(k.arrives);
    const std::string shown = printable_name(k.arrives.back() == '/' || k.arrives.back() == '@' ? "NEW.ZIP" : k.arrives);
    const std::string words = "Upload refused: " + shown + ", " + k.why + "\n";
    EXPECT_NE(r.seen().find(words + "Upload file not found\n"), std::string::npos) << r.seen();
    EXPECT_NE(r.log.find(words), std::string::npos) << r.log;
    EXPECT_EQ(r.seen().find_first_of("\x1b\x07\x9b"), std::string::npos);
    EXPECT_EQ(r.log.find_first_of("\x1b\x07\x9b"), std::string::npos);
    EXPECT_EQ(r.read("up/FILES.CAT"), catalog_before) << shown;
    EXPECT_EQ(r.read("up/KEEP.TXT"), "kept");
    std::vector<std::string> area;
    for (const auto& e : std::filesystem::directory_iterator(r.path("up"))) area.push_back(e.path().filename());
    std::sort(area.begin(), area.end());
    EXPECT_EQ(area, (std::vector<std::string>{"FILES.CAT", "KEEP.TXT"})) << shown;
    EXPECT_TRUE(r.work_left().empty()) << shown;
    EXPECT_EQ(r.user.files_uploaded(), 0);
  }
}

TEST(TransferUpload, OfABatchEachFileIsChecked) {
  // With a name typed, the file of that name is kept and the rest refused.
  TransferRig r;
  r.program = [&] {
    r.arrive("NEW.ZIP", "wanted");
    r.arrive("MENU0000.CTL", "a menu of the sender's");
    r.arrive("EXTRA.ZIP", "not asked for");
    return 0;
  };
  r.script({{">", "WANTED\r"}});
  EXPECT_EQ(file_upload(r.ctx(), &UP, "PROTUP", "NEW.ZIP"), 1);
  EXPECT_NE(r.log.find("Upload refused: EXTRA.ZIP, not the file named\n"), std::string::npos) << r.log;
  EXPECT_NE(r.log.find("Upload refused: MENU0000.CTL, a system file\n"), std::string::npos) << r.log;
  EXPECT_EQ(r.read("up/NEW.ZIP"), "wanted");
  EXPECT_FALSE(r.exists("up/EXTRA.ZIP"));
  EXPECT_FALSE(r.exists("up/MENU0000.CTL"));
  ASSERT_EQ(r.read_catalog("up").size(), 1u);

  // Without a name (code 42) each file that passes moves in, none over a
  // file already there; nothing is catalogued.
  TransferRig b;
  b.write("up/OLD.ZIP", "someone else's");
  b.program = [&] {
    b.arrive("one.zip", "1");
    b.arrive("TWO.ZIP", "2");
    b.arrive("FILES.CAT", "a forged catalog");
    b.arrive("old.zip", "over someone else's");
    return 0;
  };
  EXPECT_EQ(file_upload(b.ctx(), &UP, "PROTUP", ""), 1);
  EXPECT_EQ(b.read("up/ONE.ZIP"), "1");
  EXPECT_EQ(b.read("up/TWO.ZIP"), "2");
  EXPECT_EQ(b.read("up/OLD.ZIP"), "someone else's");
  EXPECT_FALSE(b.exists("up/FILES.CAT"));
  EXPECT_NE(b.log.find("Upload refused: FILES.CAT, a system file\n"), std::string::npos) << b.log;
  EXPECT_NE(b.log.find("Upload refused: old.zip, a file of that name arrived meanwhile\n"), std::string::npos)
      << b.log;
  EXPECT_TRUE(b.work_left().empty());
}

TEST(TransferUpload, ANameTakenWhileTheFileArrivedIsRefusedAndTheOtherFileKept) {
  // Another node's caller uploads the same new name and is done first.
  TransferRig r;
  r.write_catalog("up", {});
  r.program = [&] {
    r.arrive("NEW.ZIP", "mine");
    r.write("up/NEW.ZIP", "the other caller's");
    return 0;
  };
  EXPECT_EQ(file_upload(r.ctx(), &UP, "PROTUP", "NEW.ZIP"), 0);
  EXPECT_NE(r.seen().find("Upload refused: NEW.ZIP, a file of that name arrived meanwhile\n"), std::string::npos)
      << r.seen();
  EXPECT_EQ(r.seen().find("description"), std::string::npos);
  EXPECT_EQ(r.read("up/NEW.ZIP"), "the other caller's");
  EXPECT_TRUE(r.read_catalog("up").empty());
  EXPECT_EQ(r.user.files_uploaded(), 0);
  EXPECT_EQ(r.returns, std::vector<int>{1});
  EXPECT_TRUE(r.work_left().empty());
}

TEST(TransferUpload, ACallCutAtTheDescriptionLeavesTheFileCatalogued) {
  TransferRig r;
  r.program = [&] {
    r.arrive("NEW.ZIP", "arrived whole");
    return 0;
  };
  input_option(r.rig.io, OPTION_SET, IN_CHECK_CARRIER, 1);
  r.rig.clock.on_wait = [&] {
    if (r.rig.line.output.find("description for NEW.ZIP") != std::string::npos) r.rig.line.carrier_on = false;
  };
  EXPECT_THROW(file_upload(r.ctx(), &UP, "PROTUP", "NEW.ZIP"), EndCall);
  EXPECT_EQ(r.read("up/NEW.ZIP"), "arrived whole");
  auto records = r.read_catalog("up");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].cat_name(), "NEW.ZIP");
  EXPECT_EQ(records[0].cat_size(), 13u);
  EXPECT_EQ(records[0].cat_description(), "");
  EXPECT_EQ(r.user.files_uploaded(), 1);
  EXPECT_EQ(r.saves, 1);
  EXPECT_TRUE(r.work_left().empty());
}

TEST(TransferUpload, FailuresLeaveCountersAndCatalogAlone) {
  struct Case {
    const char* what;
    int choice;
    std::function<int(TransferRig&)> program;  // null: the entry runs nothing
    const char* words;
    std::vector<int> returns;
  } cases[] = {
      {"way back", 62, nullptr, "\n\n** UPLOAD ABORTED **\n", {}},
      {"no program", 61, nullptr, "** UPLOAD ABORTED **\n\n", {1}},
      {"exit code", 140, [](TransferRig&) { return 2; }, "** UPLOAD ABORTED **\n\n", {1}},
      {"killed", 140,
       [](TransferRig& r) {
         r.arrive("NEW.ZIP", "half");
         return 128 + 9;
       },
       "** UPLOAD ABORTED **\n\n", {1}},
      {"file absent", 140, [](TransferRig&) { return 0; }, "Upload file not found\n", {1}},
  };
  for (const Case& k : cases) {
    TransferRig r;
    r.choice = k.choice;
    if (k.program) r.program = [&] { return k.program(r); };
    EXPECT_EQ(file_upload(r.ctx(), &UP, "PROTUP", "NEW.ZIP"), 0) << k.what;
    std::string seen = r.seen();
    EXPECT_EQ(seen.substr(seen.size() - std::string(k.words).size()), k.words) << k.what << ": " << seen;
    std::string logged = k.words[0] == '\n' ? "** UPLOAD ABORTED **\n" : std::string(k.words).substr(0, 21);
    EXPECT_NE(r.log.find(logged), std::string::npos) << k.what;
    EXPECT_EQ(r.returns, k.returns) << k.what;
    EXPECT_EQ(r.dispatched, std::vector<int>{k.choice}) << k.what;
    EXPECT_EQ(r.user.files_uploaded(), 0) << k.what;
    EXPECT_EQ(r.saves, 0) << k.what;
    EXPECT_FALSE(r.exists("up/FILES.CAT")) << k.what;
    EXPECT_FALSE(r.exists("up/NEW.ZIP")) << k.what;
    EXPECT_TRUE(r.work_left().empty()) << k.what;
  }
}

TEST(TransferUpload, NoNameNoAreaOrAMessageMakeNoCatalogEntry) {
  TransferRig r;
  r.program = [&] {
    r.arrive("ANY.ZIP", "x");
    return 0;
  };
  EXPECT_EQ(file_upload(r.ctx(), &UP, "PROTUP", ""), 1);  // code 42
  EXPECT_EQ(r.read("up/ANY.ZIP"), "x");
  // A message upload keeps the file asked for in the work directory, under
  // the name asked for, for the message command; it is asked about no file
  // of the upload area.
  r.program = [&] {
    r.arrive("any.zip", "the message");
    r.arrive("MORE.TXT", "not asked for");
    return 0;
  };
  EXPECT_EQ(file_upload(r.ctx(), nullptr, "PROTUP", "ANY.ZIP"), 1);
  EXPECT_EQ(r.work_left(), std::vector<std::string>{"ANY.ZIP"});
  EXPECT_EQ(r.read("UPLOAD1/ANY.ZIP"), "the message");
  r.hooks.message_upload_active = true;
  EXPECT_EQ(file_upload(r.ctx(), &UP, "PROTUP", "ANY.ZIP"), 1);
  EXPECT_EQ(r.work_left(), std::vector<std::string>{"ANY.ZIP"});
  EXPECT_EQ(r.seen().find("description"), std::string::npos);
  EXPECT_EQ(r.seen().find("delete"), std::string::npos);
  EXPECT_EQ(r.read("up/ANY.ZIP"), "x");
  EXPECT_FALSE(r.exists("up/FILES.CAT"));
  EXPECT_EQ(r.user.files_uploaded(), 0);
  EXPECT_EQ(r.returns, (std::vector<int>{1, 1, 1}));
}

TEST(TransferUpload, TheAreaFallsBackToTheUploadAreaAndTheDiskMustHaveRoom) {
  TransferRig r;
  std::string empty;
  r.program = [&] { return 1; };
  file_upload(r.ctx(), &empty, "PROTUP", "X.ZIP");
  EXPECT_EQ(r.session.area_path, "UP\\");
  EXPECT_EQ(r.session.last_exit_code, 1);

  r.clear_seen();
  r.pushed.clear();
  r.free_bytes = 102399;
  EXPECT_EQ(file_upload(r.ctx(), &UP, "PROTUP", "X.ZIP"), 0);
  EXPECT_EQ(r.seen(), "Not enough free disk space for upload\n");
  EXPECT_TRUE(r.pushed.empty());
  EXPECT_EQ(r.session.last_exit_code, -1);
}

TEST(TransferUpload, TheProgramDoesNotMoveTheDirectoryOfLaterDoors) {
  TransferRig r;
  r.program = [&] {
    r.session.work_dir = r.path("up");  // where the program was last seen
    return 1;
  };
  file_upload(r.ctx(), &UP, "PROTUP", "X.ZIP");
  EXPECT_EQ(r.session.work_dir, r.home);
}

TEST(TransferDownload, CountsASuccessfulDownload) {
  TransferRig r;
  r.write("down/GAME.ZIP", std::string(4096, 'g'));
  std::string down = "DOWN\\";
  r.program = [] { return 0; };
  r.session.function_text = "  [Z] ZMODEM";  // the protocol entry chosen
  EXPECT_EQ(file_download(r.ctx(), down, "PROTDOWN", "GAME.ZIP"), 1);
  EXPECT_EQ(r.seen(), "\nFile Name: GAME.ZIP\nFile Size: 4096 byte(s)\n\nStarting file transfer:\nProtocol: ZMODEM\n" +
                          EXPLAINED + "\n\n** DOWNLOAD COMPLETE: GAME.ZIP **\n");
  EXPECT_EQ(r.session.area_path, "DOWN\\");
  EXPECT_EQ(r.session.file_name, "GAME.ZIP");
  EXPECT_EQ(r.user.files_downloaded(), 1);
  EXPECT_EQ(r.saves, 1);
  EXPECT_EQ(r.returns, std::vector<int>{1});
}

TEST(TransferDownload, FailuresAndTheNamelessBatch) {
  TransferRig r;
  std::string down = "DOWN\\", empty;
  // Missing file (a directory of that name is no file), and the download area
  // when the entry names none.
  std::filesystem::create_directories(r.path("down/SUB"));
  for (const char* name : {"NONE.ZIP", "SUB"}) {
    r.clear_seen();
    EXPECT_EQ(file_download(r.ctx(), down, "PROTDOWN", name), 0);
    EXPECT_EQ(r.seen(), "File not found\n");
  }
  EXPECT_EQ(file_download(r.ctx(), empty, "PROTDOWN", "NONE.ZIP"), 0);
  EXPECT_EQ(r.session.area_path, "DOWN\\");
  EXPECT_TRUE(r.pushed.empty());
  EXPECT_NE(r.log.find("File not found"), std::string::npos);

  r.write("down/GAME.ZIP", "g");
  r.clear_seen();
  r.choice = 62;
  EXPECT_EQ(file_download(r.ctx(), down, "PROTDOWN", "GAME.ZIP"), 0);
  EXPECT_EQ(r.seen(), "\n\n** DOWNLOAD ABORTED **\n");
  EXPECT_TRUE(r.returns.empty());  // the way back returned by itself

  r.clear_seen();
  r.choice = 140;
  r.program = [] { return 5; };
  EXPECT_EQ(file_download(r.ctx(), down, "PROTDOWN", "GAME.ZIP"), 0);
  EXPECT_NE(r.seen().find("Starting file transfer:\n" + EXPLAINED + "\n\n** DOWNLOAD ABORTED **\n\n"), std::string::npos)
      << r.seen();
  EXPECT_EQ(r.returns, std::vector<int>{1});
  EXPECT_EQ(r.user.files_downloaded(), 0);

  // A program the caller's terminal never answered: the caller is told why.
  r.clear_seen();
  r.program = [&r] {
    r.session.transfer_not_started = true;
    return 128 + 15;
  };
  EXPECT_EQ(file_download(r.ctx(), down, "PROTDOWN", "GAME.ZIP"), 0);
  EXPECT_NE(r.seen().find(EXPLAINED +
                          "\nYour terminal program did not start the transfer within 10 seconds.\n"
                          "\n\n** DOWNLOAD ABORTED **\n"),
            std::string::npos)
      << r.seen();

  // Without a name the program chooses the files: the area must exist.
  r.clear_seen();
  r.program = [] { return 0; };
  EXPECT_EQ(file_download(r.ctx(), down, "PROTDOWN", ""), 1);
  EXPECT_EQ(r.seen(), "Starting file transfer:\n" + EXPLAINED + "\n\n** DOWNLOAD COMPLETE **\n");
  EXPECT_EQ(r.session.file_name, "");
  std::string gone = "GONE\\";
  EXPECT_EQ(file_download(r.ctx(), gone, "PROTDOWN", ""), 0);
}

TEST(TransferAscii, LinesUntilCtrlAOrCtrlX) {
  TransferRig r;
  r.type("first line\rsecond\r\rthird\x01");
  std::string empty;
  ascii_upload(r.ctx(), empty, "TEXT.TXT");
  // The last line needs no line end of its own.
  EXPECT_EQ(r.read("up/TEXT.TXT"), "first line\r\nsecond\r\n\r\nthird\r\n");
  EXPECT_EQ(r.session.last_exit_code, 0);
  EXPECT_EQ(r.seen(),
            "\nSend ASCII text. Send <CTRL-A> at End or <CTRL-X> to Cancel\n\n"
            "\n>first line\n>second\n>\n>third\n\n\n** END OF FILE **\n\n");

  // Ctrl-X keeps what was written; the line being typed is dropped.
  r.type("kept\rdropped\x18");
  ascii_upload(r.ctx(), empty, "TEXT.TXT");
  EXPECT_EQ(r.read("up/TEXT.TXT"), "kept\r\n");
  EXPECT_EQ(r.session.last_exit_code, 1);

  // No file can be made: result 1, nothing more said.
  r.clear_seen();
  ascii_upload(r.ctx(), "NO\\SUCH\\", "X.TXT");
  EXPECT_EQ(r.session.last_exit_code, 1);
  EXPECT_EQ(r.seen(), "\nSend ASCII text. Send <CTRL-A> at End or <CTRL-X> to Cancel\n\n");
}

TEST(TransferAscii, LongTextsLongLinesAndACutOffCall) {
  TransferRig r;
  std::string text;
  for (int i = 0; i < 22000; ++i) text += "line " + std::to_string(i) + " of a long text of fifty characters\r";
  text += std::string(300, 'w') + "\r";
  text += "\x01";
  // Sent as a line would send it, a piece whenever the system has taken the last.
  size_t sent = 0;
  r.rig.clock.on_wait = [&] {
    if (!r.rig.line.input.empty() || sent >= text.size()) return;
    r.rig.line.input = text.substr(sent, 4096);
    sent += 4096;
  };
  ascii_upload(r.ctx(), "UP\\", "BIG.TXT");
  std::string got = r.read("up/BIG.TXT");
  EXPECT_GT(got.size(), 1000000u);
  EXPECT_EQ(got.substr(0, 43), "line 0 of a long text of fifty characters\r\n");
  // A line is cut at 256 characters.
  EXPECT_EQ(got.substr(got.size() - 258), std::string(256, 'w') + "\r\n");

  // The caller hangs up in the middle: the lines so far are in the file.
  r.type("one\rtwo\rthr");
  r.rig.clock.on_wait = [&] { r.rig.line.carrier_on = false; };
  input_option(r.rig.io, OPTION_SET, IN_CHECK_CARRIER, 1);
  EXPECT_THROW(ascii_upload(r.ctx(), "UP\\", "CUT.TXT"), EndCall);
  EXPECT_EQ(r.read("up/CUT.TXT"), "one\r\ntwo\r\n");
}

}  // namespace
}  // namespace marlin
