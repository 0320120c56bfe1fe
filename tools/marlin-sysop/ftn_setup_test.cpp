/*
 * Runs setup on a freshly made system in a temporary directory and judges it by the files it
 * leaves. The fixture sends arguments through the parser and the run, as the command would, and
 * calling it again on the same directory plays a second run. One test hands the results to the
 * real binkd and crashmail where they are installed; the others compare text, file modes and error
 * messages. The last test needs no system and checks only how poll files are named.
 */
#include "ftn_setup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>

#include "data/ftn_settings.h"
#include "ftn_config.h"
#include "ftn_cycle.h"
#include "init.h"
#include "platform/fake_clock.h"
#include "platform/temp_dir.h"

namespace marlin {
namespace {

// True when the file exists and this user may execute it.
bool installed(const char* path) { return ::access(path, X_OK) == 0; }

// The exit code of a command line run by the shell, its output in `log`.
int run(const std::string& command, const std::string& log) {
  // Input comes from /dev/null so that a program that reads cannot hang the test. The command and
  // log path are not quoted, so a blank in either would split them. A shell ended by a signal
  // gives -1.
  int status = std::system((command + " >" + log + " 2>&1 </dev/null").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Dereferences the result unchecked, so `text` must be a valid address.
FtnAddress a(const char* text) { return *parse_ftn_address(text); }

// A system made by init, with BOARDS.CFG as given.
struct SetupFixture : ::testing::Test {
  TempDir d;
  FakeClock clock;
  // The password here is the sysop's logon password, not the network's. If init fails, the
  // assertion keeps the test body from running.
  void SetUp() override {
    InitOptions o;
    o.dir = d.path();
    o.sysop_name = "Jane Sysop";
    o.password = "secret";
    ASSERT_TRUE(sysop_init(o, PackedDate{}).ok);
  }
  // Returns 2 when the parser refuses the arguments, otherwise the run's own 0 or 1. `error_text`
  // receives the message of whichever stage ended it, and is empty after a success without
  // complaints.
  int setup(const std::vector<std::string>& args, std::string* error_text = nullptr) {
    FtnSetupCommand c;
    std::string error;
    std::vector<std::string> all = {d.path()};
    all.insert(all.end(), args.begin(), args.end());
    if (!parse_ftn_setup_args(all, c, error)) {
      if (error_text) *error_text = error;
      return 2;
    }
    // The parser never fills this field, so it is set by hand to get the hook line.
    c.program = "/usr/bin/marlin-sysop";
    std::ostringstream out, err;
    int rc = run_ftn_setup(c, clock, out, err);
    if (error_text) *error_text = err.str();
    return rc;
  }
  // Reads from the default network directory, so it does not fit a setup run with --dir.
  std::string net(const std::string& name) const { return d.read("FTN/" + name); }
};

// A leaf with a point address, two echoes (one leaving from an address of
// its own) and a hub with two downlinks: binkd and crashmail read both
// configurations without a complaint.
TEST_F(SetupFixture, LeafAndHubConfigurationsAreReadByBinkdAndCrashmail) {
  if (!installed("/usr/sbin/binkd") || !installed("/usr/bin/crashmail"))
    GTEST_SKIP() << "binkd or crashmail is not installed (scripts/deps.sh installs them)";
  // The echo's mixed case is deliberate: the checks below expect its tag and directory as
  // MARLIN.TEST.
  d.write("BOARDS.CFG", "board 1\n  echo Marlin.Test\nboard 2\n  echo OTHER\n  address 3:33/3\n");
  ASSERT_EQ(setup({"--address", "2:250/10.4", "--uplink", "2:250/10@hub.example.org:24554", "--password", "pw",
                   "--listen", "127.0.0.1:24555"}),
            0);
  const std::string dir = d.file("FTN");
  EXPECT_EQ(run("/usr/sbin/binkd -d " + dir + "/binkd.cfg", d.file("binkd.out")), 0) << d.read("binkd.out");
  EXPECT_EQ(run("/usr/bin/crashmail SETTINGS " + dir + "/crashmail.prefs", d.file("cm.out")), 0) << d.read("cm.out");
  const std::string prefs = net("crashmail.prefs");
  // Board 2's own address must be declared as well as used by its area. Without a point it is
  // written with .0.
  EXPECT_NE(prefs.find("AKA 3:33/3.0"), std::string::npos);
  EXPECT_NE(prefs.find("AREA \"OTHER\" 3:33/3.0 MSG \"" + dir + "/msg/OTHER\""), std::string::npos);
  EXPECT_NE(prefs.find("MSG \"" + dir + "/msg/MARLIN.TEST\"\nEXPORT %2:250/10.0\n"), std::string::npos);
  struct stat st{};
  ASSERT_EQ(::stat((dir + "/msg/MARLIN.TEST").c_str(), &st), 0);

  TempDir hub_home;
  // The hub's plan is filled by hand and does not pass through run_ftn_setup, so the test makes
  // the directories itself. Both links have an empty host, which covers a configuration with
  // downlinks only.
  FtnNetworkPlan hub;
  hub.dir = hub_home.path();
  hub.akas = {a("2:250/10")};
  hub.links = {{a("2:250/10.4"), ""}, {a("2:250/20"), ""}};
  hub.password = "pw";
  hub.areas = {{"MARLIN.TEST", a("2:250/10")}};
  hub_home.write("binkd.cfg", binkd_config_text(hub));
  hub_home.write("crashmail.prefs", crashmail_prefs_text(hub));
  for (const std::string& sub : FtnPaths{hub.dir}.directories()) ::mkdir(sub.c_str(), 0755);
  EXPECT_EQ(run("/usr/sbin/binkd -d " + hub_home.file("binkd.cfg"), d.file("binkd.out")), 0) << d.read("binkd.out");
  EXPECT_EQ(run("/usr/bin/crashmail SETTINGS " + hub_home.file("crashmail.prefs"), d.file("cm.out")), 0)
      << d.read("cm.out");
}

// The password is only in the two files of the network directory, which
// only their owner reads; FTN.CFG has the rest. Run again with nothing but
// the directory (after a board became an echo), the setup writes the same
// links and password and adds the new area.
TEST_F(SetupFixture, RunAgainKeepsWhatWasGivenAndAddsNewEchoes) {
  ASSERT_EQ(setup({"--address", "2:250/10", "--uplink", "2:250/1@127.0.0.1:24601", "--password", "s3cr3t", "--listen",
                   "127.0.0.1:24600", "--domain", "testnet"}),
            0);
  // Compared whole, which shows that the password, listening address and domain are not in this
  // file; a later run takes them from binkd.cfg.
  EXPECT_EQ(d.read("FTN.CFG"), "address 2:250/10\nuplink 2:250/1\nhub 127.0.0.1:24601\n");
  for (const char* name : {"binkd.cfg", "crashmail.prefs"}) {
    struct stat st{};
    ASSERT_EQ(::stat(d.file(std::string("FTN/") + name).c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also holds.
    EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
    EXPECT_NE(net(name).find("s3cr3t"), std::string::npos) << name;
  }
  const std::string binkd_before = net("binkd.cfg");
  EXPECT_NE(binkd_before.find("exec \"/usr/bin/marlin-sysop ftn cycle " + d.path() + "\" *.pkt"), std::string::npos);

  d.write("BOARDS.CFG", "board 3\n  echo LATE.ECHO\n");
  ASSERT_EQ(setup({}), 0);
  // A new echo concerns crashmail alone, so binkd.cfg must come out byte for byte the same from
  // the kept values.
  EXPECT_EQ(net("binkd.cfg"), binkd_before);
  EXPECT_NE(net("crashmail.prefs").find("AREA \"LATE.ECHO\""), std::string::npos);
  EXPECT_NE(net("crashmail.prefs").find("NODE 2:250/1.0 \"ZIP\" \"s3cr3t\""), std::string::npos);

  // A hub's downlinks come back the same way.
  ASSERT_EQ(setup({"--downlink", "2:250/30", "--downlink", "2:250/31.2"}), 0);
  // This second run, given nothing, is the one under test: it must find the downlinks in the
  // binkd.cfg that the run before wrote.
  ASSERT_EQ(setup({}), 0);
  FtnEarlierSetup e = read_earlier_setup(net("binkd.cfg"));
  EXPECT_EQ(e.downlinks, (std::vector<FtnAddress>{a("2:250/30"), a("2:250/31.2")}));
  EXPECT_EQ(e.password, "s3cr3t");
  EXPECT_EQ(e.domain, "testnet");
  // The uplink kept from the first run leads the line with a percent sign; the downlinks follow
  // without one, in the order given.
  EXPECT_NE(net("crashmail.prefs").find("EXPORT %2:250/1.0 2:250/30.0 2:250/31.2\n"), std::string::npos);
}

// The cases share one system directory, so each relies on those before it having written nothing:
// an address or password kept from a success would hide what a later case leaves out.
TEST_F(SetupFixture, RefusesWhatTheFilesCouldNotSayOrWhatIsMissing) {
  struct Case {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"--uplink", "2:250/1@h:1", "--password", "p"}, "no address"},
      {{"--address", "2:250/10", "--password", "p"}, "no uplink"},
      {{"--address", "2:250/10", "--uplink", "2:250/1@h:1"}, "no password"},
      {{"--address", "2:250/10", "--uplink", "2:250/1@h:1", "--password", "a b"}, "may not hold"},
      {{"--address", "2:250/10", "--uplink", "2:250/1@h:1", "--password", "p,q"}, "may not hold"},
      {{"--address", "2:250/10", "--uplink", "2:250/1@h:1", "--password", "ninechars"}, "1 to 8"},
      {{"--address", "2:250/10", "--uplink", "2:250/1@h:1", "--password", "p", "--dir", "/tmp/a b"}, "blanks"},
      {{"--address", "2:250/10", "--uplink", "2:250/1", "--password", "p"}, "HOST:PORT"},
      {{"--address", "2:250/10", "--uplink", "2:250/1@h:99999", "--password", "p"}, "HOST:PORT"},
      {{"--address", "0:250/10"}, "Z:N/F"},
      {{"--address", "2:250/10", "--listen", "127.0.0.1"}, "ADDR:PORT"},
  };
  for (const Case& c : cases) {
    std::string error;
    // Either stage may refuse, so any code but 0 will do; the message shows whether it was for the
    // right reason.
    EXPECT_NE(setup(c.args, &error), 0) << c.args.back();
    EXPECT_NE(error.find(c.says), std::string::npos) << c.args.back() << ": " << error;
  }
  // After all the refusals there must be no configuration, since the checks come before the
  // writing.
  EXPECT_FALSE(std::ifstream(d.file("FTN/binkd.cfg")).good());
}

TEST(BsoPollFile, NamesTheFlowFileBinkdLooksFor) {
  // Net and node are four hex digits each: 250 is 00fa and 1 is 0001. The zone equals the second
  // argument, so the directory gets no suffix.
  EXPECT_EQ(bso_poll_file("/o", 2, a("2:250/1")), "/o/00fa0001.ilo");
  // Zone 21 differs from 2, so the directory gains the zone as three hex digits, 015. Node 100 is
  // 0064.
  EXPECT_EQ(bso_poll_file("/o", 2, a("21:1/100")), "/o.015/00010064.ilo");
  // A point has its own directory named after its node, 5020 being 139c and 1042 being 0412, and
  // the file carries the point number in eight digits.
  EXPECT_EQ(bso_poll_file("/o", 2, a("2:5020/1042.7")), "/o/139c0412.pnt/00000007.ilo");
}

}  // namespace
}  // namespace marlin
