#include "log/syslog.h"

#include <gtest/gtest.h>

#include <string>

#include "data/config.h"
#include "testing/test_rig.h"

namespace marlin {
namespace {

struct LogSystem : TestRig {
  LogSystem() { clock.set(2024, 3, 9, 7, 5, 9); }
  std::string log() { return dir.read("SYSLOG.TXT"); }
  std::string printed() { return dir.read("PRN"); }
  // The printer: a device that already exists (it is never created).
  void attach_printer() {
    dir.write("PRN", "");
    env.set("MARLIN_PRINTER", dir.file("PRN"));
  }
};

TEST(Syslog, DestinationsFollowLogFlags) {
  struct Case {
    uint16_t flags;
    bool to_file, to_printer;
  } cases[] = {{0, false, false}, {1, true, false}, {2, false, true}, {3, true, true}};
  for (const Case& k : cases) {
    LogSystem t;
    t.attach_printer();
    t.bbs.config.system.log_flags = k.flags;
    EXPECT_EQ(syslog_printf(t.bbs, "MENU: %s\n", "MAIN"), 11) << k.flags;
    EXPECT_EQ(syslog_printf(t.bbs, "CALL %d\n", 42), 8);
    // DOS text: CR LF in the file and to the printer.
    const std::string expected = "07:05:09 MENU: MAIN\r\n07:05:09 CALL 42\r\n";
    EXPECT_EQ(t.log(), k.to_file ? expected : "") << k.flags;
    EXPECT_EQ(t.printed(), k.to_printer ? expected : "") << k.flags;
  }
}

TEST(Syslog, MissingPrinterStillWritesTheFileAndFails) {
  LogSystem t;
  t.bbs.config.system.log_flags = LOG_TO_FILE | LOG_TO_PRINTER;
  EXPECT_EQ(syslog_printf(t.bbs, "no setting\n"), -1);
  t.env.set("MARLIN_PRINTER", t.dir.file("no-such-device"));
  EXPECT_EQ(syslog_printf(t.bbs, "no device\n"), -1);
  EXPECT_EQ(syslog_printf(t.bbs, "still none\n"), -1);
  // A printer that is named but cannot be opened is logged, once.
  EXPECT_EQ(t.log(), "07:05:09 no setting\r\n07:05:09 Can't open printer " + t.dir.file("no-such-device") +
                         "\r\n07:05:09 no device\r\n07:05:09 still none\r\n");
  EXPECT_FALSE(file_exists(t.dir.file("no-such-device")));

  // An unopenable log file fails the same way, the printer still gets the line.
  t.attach_printer();
  t.bbs.session.home_dir = t.dir.file("missing-dir");
  EXPECT_EQ(syslog_printf(t.bbs, "x\n"), -1);
  EXPECT_EQ(t.printed(), "07:05:09 x\r\n");
}

TEST(Syslog, LongTextIsCutKeepingItsLineEnd) {
  LogSystem t;
  t.bbs.config.system.log_flags = LOG_TO_FILE;
  std::string long_text(400, 'a');
  EXPECT_EQ(syslog_printf(t.bbs, "%s\n", long_text.c_str()), LOG_TEXT_MAX);
  EXPECT_EQ(syslog_printf(t.bbs, "%s", long_text.c_str()), LOG_TEXT_MAX);
  EXPECT_EQ(t.log(), "07:05:09 " + std::string(254, 'a') + "\r\n" + "07:05:09 " + std::string(255, 'a'));
}

TEST(Syslog, ReportShowsPercentSignsUnchanged) {
  LogSystem t;
  FakeLine& line = t.attach_line();
  t.bbs.config.system.log_flags = LOG_TO_FILE;
  EXPECT_EQ(report_printf(t.bbs, "File not found: %s\n", "100%d%s.ZIP"), 28);
  io_flush(t.bbs.io);
  EXPECT_NE(line.output.find("File not found: 100%d%s.ZIP"), std::string::npos) << line.output;
  EXPECT_EQ(t.log(), "07:05:09 File not found: 100%d%s.ZIP\r\n");

  // Without log destinations the caller still sees the text and gets the count.
  t.bbs.config.system.log_flags = 0;
  line.output.clear();
  EXPECT_EQ(report_printf(t.bbs, "** INVALID PASSWORD **\n"), 23);
  io_flush(t.bbs.io);
  EXPECT_NE(line.output.find("** INVALID PASSWORD **"), std::string::npos);
  EXPECT_EQ(line.output.find("07:05:09"), std::string::npos);  // no stamp for the caller
}

TEST(Syslog, AttachSendsTheIoLayersLinesToTheLog) {
  LogSystem t;
  t.bbs.config.system.log_flags = LOG_TO_FILE;
  syslog_attach(t.bbs);
  t.bbs.io.syslog("CONNECT 50%\n");
  EXPECT_EQ(t.log(), "07:05:09 CONNECT 50%\r\n");
}

}  // namespace
}  // namespace marlin
