#include "data_edit.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "data/msg_header.h"
#include "data/user_record.h"
#include "messages/msg_pack_switch.h"
#include "platform/file_lock.h"
#include "platform/temp_dir.h"

namespace marlin {
namespace {

// A replacement through a rename gives the path another inode even when the bytes are equal, so
// comparing inodes shows whether a write took place. 0 stands for a file that cannot be examined.
ino_t inode(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

std::string read(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

void write(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Replaces the first line that starts with `field` in the text file.
void set_field(const std::string& path, const std::string& field, const std::string& value) {
  std::istringstream in(read(path));
  std::string out, line;
  bool done = false;
  while (std::getline(in, line)) {
    // The blank after the name keeps "type" from matching a longer field that begins with the same
    // letters.
    if (!done && line.rfind(field + " ", 0) == 0) {
      line = field + " = " + value;
      done = true;
    }
    out += line + "\n";
  }
  write(path, out);
}

// A user log of two records and an "editor" that is a list of steps, one per
// run, each given the text file's path.
struct EditTest : ::testing::Test {
  EditTest() {
    UserRecord a, b;
    a.set_name("SYSOP");
    a.set_privilege_level(255);
    b.set_name("JOHN SMITH");
    b.set_privilege_level(10);
    std::string bytes(reinterpret_cast<const char*>(a.image.data()), a.image.size());
    bytes.append(reinterpret_cast<const char*>(b.image.data()), b.image.size());
    write(path(), bytes);
    env.set("EDITOR", "vi");
    // The temporary texts go into the test's own directory rather than the system's.
    env.set("TMPDIR", dir.path());
  }
  std::string path() { return dir.file("USERLOG.DAT"); }
  int edit(std::vector<std::function<int(const std::string&)>> steps, const std::string& answers = "") {
    std::istringstream in(answers);
    EditRequest r;
    r.path = path();
    r.title = "UED";
    r.env = &env;
    r.answers = &in;
    r.out = &messages;
    size_t step = 0;
    r.run = [&](const std::vector<std::string>& argv) {
      runs.push_back(argv);
      // A run beyond the listed steps leaves the text as it is and reports success; runs still
      // records it, so a test can count it.
      if (step >= steps.size()) return 0;
      // The text file is the last argument, with or without a "+LINE" before it.
      return steps[step++](argv.back());
    };
    return edit_data_file(r);
  }
  int level(int record) {
    std::string bytes = read(path());
    // Records count from 1, so record 2 starts USER_RECORD_SIZE bytes into the file.
    UserRecord u = user_record_from_bytes(reinterpret_cast<const uint8_t*>(bytes.data()) + (record - 1) * USER_RECORD_SIZE,
                                          USER_RECORD_SIZE);
    return u.privilege_level();
  }

  TempDir dir;
  FakeEnvironment env;
  std::ostringstream messages;
  std::vector<std::vector<std::string>> runs;
};

// Sets record 2's privilege (the second privilege_level line of the text).
int set_second_level(const std::string& text_path, const std::string& value) {
  std::istringstream in(read(text_path));
  std::string out, line;
  int seen = 0;
  while (std::getline(in, line)) {
    // The count goes up only on lines that match, because && stops at the first false part. The
    // first record's level is counted and left alone, the second is replaced.
    if (line.rfind("privilege_level ", 0) == 0 && ++seen == 2) line = "privilege_level = " + value;
    out += line + "\n";
  }
  write(text_path, out);
  // Serves as the exit code of the editor, so a step can return this call directly.
  return 0;
}

TEST_F(EditTest, AChangedFieldIsWrittenAndTheTextRemoved) {
  ino_t before = inode(path());
  EXPECT_EQ(edit({[](const std::string& t) { return set_second_level(t, "99"); }}), 0);
  EXPECT_EQ(level(2), 99);
  EXPECT_EQ(level(1), 255);
  EXPECT_NE(inode(path()), before);  // replaced through a rename
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0][0], "vi");
  EXPECT_EQ(runs[0].size(), 2u);  // no line asked for the first time
  EXPECT_FALSE(file_exists(runs[0][1]));
  EXPECT_NE(messages.str().find("written"), std::string::npos);
}

// A node holds USERLOG.DAT alone while it updates a record (its file open,
// as user_log does); UED's check and replacement wait for it, so the node's
// write is either seen as a change (nothing written) or lands in the file
// that stays.
TEST_F(EditTest, WaitsForANodesUpdateSoItIsNotLost) {
  const std::string original = read(path());
  for (bool node_writes : {true, false}) {
    SCOPED_TRACE(node_writes ? "the node updates a record" : "the node only reads");
    write(path(), original);
    messages.str("");
    UniqueFd fd;
    ASSERT_EQ(lock_named_file(path(), O_RDWR, LockKind::exclusive, fd, 1000), NamedLock::held);
    std::thread node([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      if (node_writes) {
        UserRecord a;
        a.set_name("SYSOP");
        a.set_privilege_level(200);
        ASSERT_EQ(::pwrite(fd.get(), a.image.data(), a.image.size(), 0), ssize_t(a.image.size()));
      }
      fd.reset();
    });
    const int rc = edit({[](const std::string& t) { return set_second_level(t, "99"); }});
    node.join();
    if (node_writes) {
      EXPECT_EQ(rc, 1) << messages.str();
      EXPECT_EQ(level(1), 200) << "the node's update was lost";
      EXPECT_EQ(level(2), 10);
    } else {
      EXPECT_EQ(rc, 0) << messages.str();
      EXPECT_EQ(level(2), 99);
    }
  }
}

// The text opened in the editor says what saving it does here, not how the
// text is loaded by hand.
TEST_F(EditTest, TheTextSaysWhatSavingItDoes) {
  std::string text;
  EXPECT_EQ(edit({[&text](const std::string& t) {
              text = read(t);
              return 0;
            }}),
            0);
  std::string head = text.substr(0, text.find("\ntype = "));
  EXPECT_NE(head.find("save and leave the editor: UED then checks the text\n# and writes USERLOG.DAT"),
            std::string::npos)
      << head;
  EXPECT_EQ(head.find("marlin-sysop load"), std::string::npos) << head;
}

TEST_F(EditTest, UnchangedTextWritesNothing) {
  ino_t before = inode(path());
  EXPECT_EQ(edit({[](const std::string&) { return 0; }}), 0);
  // Equal bytes would not be enough here: the same inode shows that the file was not even replaced
  // by an identical copy.
  EXPECT_EQ(inode(path()), before);
  EXPECT_NE(messages.str().find("no changes"), std::string::npos);
}

TEST_F(EditTest, AFaultReopensTheEditorAtItsLine) {
  // "lots" is no number, so the first text does not load. The empty line in the answers means yes,
  // and the second step corrects the same text to 42.
  EXPECT_EQ(edit({[](const std::string& t) { return set_second_level(t, "lots"); },
                  [](const std::string& t) { return set_second_level(t, "42"); }},
                 "\n"),
            0);
  EXPECT_EQ(level(2), 42);
  ASSERT_EQ(runs.size(), 2u);
  // The editor, "+LINE" and the text file. "vi" is among the editors known to take a line.
  ASSERT_EQ(runs[1].size(), 3u);
  EXPECT_EQ(runs[1][1].substr(0, 1), "+");
  EXPECT_GT(std::stoi(runs[1][1].substr(1)), 1);
  EXPECT_NE(messages.str().find("privilege_level"), std::string::npos);
  EXPECT_EQ(runs[0].back(), runs[1].back());  // the same text, with the sysop's edit kept
}

TEST_F(EditTest, NothingIsWrittenWhen) {
  struct Case {
    const char* name;
    std::function<int(const std::string&)> step;
    const char* answers;
    const char* message;
  } cases[] = {
      {"the sysop gives up after a fault", [](const std::string& t) { return set_second_level(t, "x"); }, "n\n",
       "nothing written"},
      {"no answer comes after a fault", [](const std::string& t) { return set_second_level(t, "x"); }, "",
       "nothing written"},
      {"the editor fails", [](const std::string& t) { set_second_level(t, "50"); return 1; }, "",
       "ended with code 1"},
      {"the editor cannot start", [](const std::string&) { return -1; }, "", "could not be started"},
      {"the text names another type", [](const std::string& t) { set_field(t, "type", "CONFIG.DAT"); return 0; },
       "n\n", "nothing written"},
  };
  for (auto& c : cases) {
    std::string before = read(path());
    // Emptied so that a message from an earlier case cannot match.
    messages.str("");
    EXPECT_EQ(edit({c.step}, c.answers), 1) << c.name;
    EXPECT_EQ(read(path()), before) << c.name;
    EXPECT_NE(messages.str().find(c.message), std::string::npos) << c.name << ": " << messages.str();
  }
}

// At a terminal "Edit again? <Y,n>" takes one key, as it looks: N gives up
// without an ENTER, keys other than Y, N and ENTER are not taken.
TEST_F(EditTest, EditAgainTakesASingleKeyAtATerminal) {
  int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  ASSERT_EQ(::write(master, "xn", 2), 2);  // no ENTER
  std::istringstream in("");
  EditRequest r;
  r.path = path();
  r.title = "UED";
  r.env = &env;
  r.answers = &in;
  r.answer_terminal = terminal;
  r.out = &messages;
  r.run = [](const std::vector<std::string>& argv) { return set_second_level(argv.back(), "x"); };
  const std::string before = read(path());
  EXPECT_EQ(edit_data_file(r), 1);
  EXPECT_EQ(read(path()), before);
  EXPECT_NE(messages.str().find("Edit again? <Y,n> N\n"), std::string::npos) << messages.str();
  ::close(terminal);
  ::close(master);
}

TEST_F(EditTest, AFileChangedMeanwhileIsNotWrittenOver) {
  std::string p = path();
  EXPECT_EQ(edit({[p](const std::string& t) {
              // The step runs between the first reading of the log and the write, just where
              // another program could interfere. The level it sets is valid, so the comparison of
              // the bytes is what refuses it. The extra byte goes at the end and leaves record 2
              // readable at its place.
              write(p, read(p) + "x");  // something else touched it
              return set_second_level(t, "60");
            }}),
            1);
  EXPECT_EQ(level(2), 10);
  EXPECT_NE(messages.str().find("changed while"), std::string::npos);
}

std::string header_bytes(uint16_t number, const std::string& subject) {
  MsgHeader h;
  h.msg_number = number;
  h.board = 1;
  h.subject = subject;
  ByteImage img = h.encode();
  return std::string(reinterpret_cast<const char*>(img.data()), img.size());
}

// MSGED replaces MSGHDR.MSG only once no node is inside a message command:
// a node that is in one as the sysop saves goes on to its end, and a post it
// makes is kept (the sysop's text is then kept aside, as for any change
// meanwhile); a node that stays past the wait has MSGED give up.
TEST(MessageHeaderEdit, WaitsForANodesMessageCommandSoItsPostIsNotLost) {
  struct Case {
    const char* name;
    bool posts;     // the node saves a message before its command ends
    int hold_ms;    // how long the node stays in its command
    bool written;   // the sysop's change is written
  } cases[] = {{"the node posts", true, 300, false},
               {"the node only reads", false, 300, true},
               {"the node stays too long", true, 1500, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir.file("MSGHDR.MSG");
    write(path, header_bytes(1, "FIRST") + header_bytes(2, "SECOND"));
    // The node: inside a message command, holding the base and its file
    // open as msgbase does.
    UniqueFd command;
    ASSERT_EQ(lock_named_file(path, O_RDONLY, LockKind::shared, command, 1000, BASE_COMMAND_LOCK, 1),
              NamedLock::held);
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CLOEXEC));
    std::thread node([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(c.hold_ms));
      if (c.posts) {
        ASSERT_TRUE(file_lock(fd.get(), LockKind::exclusive, 0, BASE_WRITE_END, 5000));
        const std::string post = header_bytes(3, "THE POST");
        ASSERT_EQ(::pwrite(fd.get(), post.data(), post.size(), 2 * MSG_HEADER_SIZE), ssize_t(post.size()));
      }
      fd.reset();
      command.reset();
    });
    FakeEnvironment env;
    env.set("EDITOR", "vi");
    env.set("TMPDIR", dir.path());
    std::istringstream answers;
    std::ostringstream messages;
    EditRequest r;
    r.path = path;
    r.title = "MSGED";
    r.env = &env;
    r.answers = &answers;
    r.out = &messages;
    r.base_wait_ms = 1000;
    r.run = [](const std::vector<std::string>& argv) {
      set_field(argv.back(), "subject", "\"EDITED\"");
      return 0;
    };
    const int rc = edit_data_file(r);
    node.join();
    const std::string now = read(path);
    EXPECT_EQ(rc, c.written ? 0 : 1) << messages.str();
    EXPECT_EQ(now.find("EDITED") != std::string::npos, c.written) << messages.str();
    if (c.posts) {
      EXPECT_NE(now.find("THE POST"), std::string::npos) << "the node's post was lost";
    }
    EXPECT_NE(messages.str().find("waiting for the callers' message commands"), std::string::npos);
  }
}

TEST(EditorChoice, VisualThenEditorThenADefault) {
  FakeEnvironment env;
  TempDir bin;
  for (const char* name : {"sensible-editor", "nano"}) {
    std::ofstream(bin.file(name)) << "#!/bin/sh\n";
    ::chmod(bin.file(name).c_str(), 0755);
  }
  env.set("PATH", "/nonexistent");
  EXPECT_TRUE(choose_editor(env).empty());
  env.set("PATH", bin.path());
  EXPECT_EQ(choose_editor(env), (std::vector<std::string>{bin.file("nano")}));  // never the one that asks
  env.set("EDITOR", "emacs  -nw");
  EXPECT_EQ(choose_editor(env), (std::vector<std::string>{"emacs", "-nw"}));
  env.set("VISUAL", "vim");
  EXPECT_EQ(choose_editor(env), (std::vector<std::string>{"vim"}));
  EXPECT_TRUE(editor_takes_line("/usr/bin/nano"));
  EXPECT_FALSE(editor_takes_line("/tmp/my-script"));
  // The system's editor link is judged by what it links to.
  ::symlink("/bin/ed", bin.file("editor").c_str());
  EXPECT_FALSE(editor_takes_line(bin.file("editor")));
  ::unlink(bin.file("editor").c_str());
  ::symlink(bin.file("nano").c_str(), bin.file("editor").c_str());
  EXPECT_TRUE(editor_takes_line(bin.file("editor")));
}

TEST(EditorNames, FilesAndMenus) {
  EXPECT_EQ(editor_file_for("/usr/local/bin/UED"), "USERLOG.DAT");
  EXPECT_EQ(editor_file_for("msged"), "MSGHDR.MSG");
  EXPECT_EQ(editor_file_for("CED"), "CONFIG.DAT");
  // MED has no fixed file; its menu is named by the user.
  EXPECT_EQ(editor_file_for("MED"), "");
  EXPECT_EQ(menu_file_name("MENU0001"), "MENU0001.CTL");
  EXPECT_EQ(menu_file_name("main.ctl"), "main.ctl");
  EXPECT_EQ(menu_file_name("../x"), "");
  EXPECT_EQ(menu_file_name(""), "");
  EXPECT_EQ(error_line("line 12: privilege_level: bad"), 12);
  EXPECT_EQ(error_line("no line"), 0);
}

}  // namespace
}  // namespace marlin
