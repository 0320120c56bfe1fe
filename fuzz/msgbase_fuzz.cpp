// Opens a message base made of arbitrary bytes: the first two bytes give the
// length of MSGHDR.MSG, the rest of the input after it is MSGTXT.MSG. Every
// header is searched for, stepped over by board and has its text read and
// copied; then a message is written on top of the damaged base.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "messages/msgbase.h"
#include "session/testing.h"

using namespace marlin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TestSystem* ts = new TestSystem;  // one system directory for the run
  static std::FILE* sink = std::fopen("/dev/null", "w");
  Bbs& bbs = ts->bbs;
  MsgBase& mb = bbs.msgbase;
  if (size < 2) return 0;
  size_t hdr_len = static_cast<size_t>(data[0] | (data[1] << 8));
  data += 2;
  size -= 2;
  if (hdr_len > size) hdr_len = size;
  ts->dir.write("MSGHDR.MSG", std::string(reinterpret_cast<const char*>(data), hdr_len));
  ts->dir.write("MSGTXT.MSG", std::string(reinterpret_cast<const char*>(data + hdr_len), size - hdr_len));

  msgbase_free(bbs);
  if (!msgbase_init(bbs) || !msgbase_open(bbs)) return 0;
  for (int p = 1; p <= mb.msg_count; ++p) {
    if (!hdr_read(bbs, p)) continue;
    uint16_t n = mb.hdr.msg_number;
    int32_t offset = mb.hdr.text_offset;
    for (int mode : {FIND_EXACT, FIND_BELOW, FIND_ABOVE}) {
      msg_find_number(bbs, n, mode);
      msg_find_number(bbs, static_cast<uint16_t>(n + 1), mode);
    }
    mb.cursor.follow(mb.board_index ? mb.board_index->get(static_cast<size_t>(p)) : 0);
    board_next(bbs, p + 1);
    board_prev(bbs, p - 1);
    board_mode(bbs, mb.hdr.board);
    if (std::FILE* f = msg_text_at(bbs, offset)) {
      while (text_getc(f) > 0) {
      }
    }
    if (std::FILE* f = msg_text_at(bbs, offset)) text_copy(f, sink);
  }
  mb.cursor.follow(0);
  board_next(bbs, 1);
  board_prev(bbs, mb.msg_count + 5);

  std::FILE* work = std::tmpfile();
  std::fputs("a new line\n", work);
  std::rewind(work);
  mb.hdr = MsgHeader{};
  mb.hdr.board = 1;
  msg_write_new(bbs, work);
  std::fclose(work);
  msgbase_close(bbs);
  return 0;
}
