// Damaged menu files and random key streams through the menu engine: loading,
// the visible table, the display in both forms, the choice and the count
// written back. No read may go past an entry, whatever the file holds.
#include <cstddef>
#include <cstdint>
#include <string>

#include "io/io.h"
#include "menus/menu_engine.h"
#include "data/config.h"
#include "session/testing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace marlin;
  if (size < 8) return 0;
  static TestSystem* ts = [] {
    auto* t = new TestSystem;
    t->attach_line();
    return t;
  }();
  Bbs& bbs = ts->bbs;
  FakeLine& line = *ts->line;

  // Eight bytes of settings, then the key stream up to the first 0xFF byte
  // pair, then the menu file.
  bbs.user.set_privilege_level(static_cast<int16_t>(data[0] | (data[1] << 8)));
  bbs.user.set_auth1_flags(data[2]);
  bbs.user.set_auth2_flags(data[3]);
  bbs.user.set_user_flags((data[4] & 1) ? USER_EXPERT : 0);
  bbs.config.system.chat_start_hour = data[5] % 25;
  bbs.config.system.chat_end_hour = data[6] % 25;
  bbs.config.system.chat_mode = data[7] % 3;
  bbs.config.system.system_flags = SYS_MENU_USAGE;
  ts->clock.set(1994, 3, 15, data[4] % 24, 0);
  std::string rest(reinterpret_cast<const char*>(data + 8), size - 8);
  size_t split = rest.find("\xff\xff");
  std::string keys = split == std::string::npos ? rest : rest.substr(0, split);
  std::string file = split == std::string::npos ? std::string() : rest.substr(split + 2);
  ts->dir.write("MENU0000.CTL", file);

  line.input = keys.substr(0, 64);
  line.output.clear();
  line.carrier_on = true;
  input_option(bbs.io, OPTION_SET, IN_CHECK_CARRIER, 0xFF);
  ts->clock.on_wait = [&line] {
    if (line.input.empty()) line.carrier_on = false;
  };
  bbs.menus = MenuStack{};
  try {
    menu_start(bbs);
    for (int i = 0; i < 4; ++i) menu_select(bbs);
    menu_flush(bbs);
  } catch (const EndCall&) {
  } catch (const ProgramExit&) {
  } catch (const FatalError&) {
  }
  if (!bbs.io.port) {
    ts->attach_line();
  }
  return 0;
}
