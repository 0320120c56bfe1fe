#include "data/ftn_side.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/temp_dir.h"

namespace marlin {
namespace {

FtnSide side(uint16_t number, const std::string& subject) {
  FtnSide s;
  s.number = number;
  s.subject = subject;
  return s;
}

// A record looked up from the end: more records than one block, a number
// noted twice (the later stands), a torn record at the end, one not there.
TEST(FtnSideFind, TheLastRecordOfTheNumberFromTheEnd) {
  TempDir dir;
  std::vector<FtnSide> records;
  for (uint16_t n = 1; n <= 400; ++n) records.push_back(side(n, "first " + std::to_string(n)));
  records.push_back(side(5, "again 5"));
  ASSERT_TRUE(ftn_side_append(dir.path(), records));
  std::ofstream(dir.file(FTN_SIDE_FILE), std::ios::binary | std::ios::app) << "MFTN\x07";

  struct Case {
    uint16_t number;
    const char* subject;  // nullptr: none
  } cases[] = {{5, "again 5"}, {1, "first 1"}, {400, "first 400"}, {200, "first 200"}, {401, nullptr}, {1000, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    std::optional<FtnSide> found = ftn_side_find(dir.path(), c.number);
    ASSERT_EQ(found.has_value(), c.subject != nullptr);
    if (c.subject) {
      EXPECT_EQ(found->subject, c.subject);
    }
  }
  EXPECT_FALSE(ftn_side_find(dir.file("none"), 1));
}

}  // namespace
}  // namespace marlin
