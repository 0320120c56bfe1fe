#include "data/menu_file.h"

#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/atomic_file.h"
#include "platform/dos_path.h"
#include "platform/text_utils.h"

namespace marlin {

void menu_name_complete(std::string& name) {
  if (name.find('.') == std::string::npos) name += ".CTL";
  name = upper(name);
}

int menu_file_read(const std::string& home_dir, std::string& name, std::vector<MenuEntry>& table) {
  FakeEnvironment none;
  return menu_file_read(none, home_dir, name, table);
}

int menu_file_read(Environment& env, const std::string& home_dir, std::string& name,
                   std::vector<MenuEntry>& table) {
  menu_name_complete(name);
  table.clear();
  File file(dos_resolve(env, home_dir, name), "rb");
  if (!file) return -1;
  struct stat st{};
  if (fstat(fileno(file.get()), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  size_t count = static_cast<size_t>(st.st_size) / MENU_ENTRY_SIZE;
  if (count == 0) return 0;
  std::vector<uint8_t> bytes(count * MENU_ENTRY_SIZE);
  size_t got = std::fread(bytes.data(), 1, bytes.size(), file.get());
  // The file may have shrunk since it was measured: keep the whole entries
  // that did arrive, but nothing at all is a failed read.
  count = got / MENU_ENTRY_SIZE;
  if (count == 0) return -1;
  table.reserve(count);
  for (size_t i = 0; i < count; ++i)
    table.push_back(menu_entry_from_bytes(bytes.data() + i * MENU_ENTRY_SIZE, MENU_ENTRY_SIZE));
  return static_cast<int>(count);
}

int menu_file_write(const std::string& home_dir, std::string& name, const std::vector<MenuEntry>& table) {
  FakeEnvironment none;
  return menu_file_write(none, home_dir, name, table);
}

int menu_file_write(Environment& env, const std::string& home_dir, std::string& name,
                    const std::vector<MenuEntry>& table) {
  menu_name_complete(name);
  const std::string path = dos_resolve(env, home_dir, name);
  // Written beside the menu and renamed over it, so that a full disk or a
  // failing write never leaves the sysop with a truncated menu.
  std::string bytes;
  bytes.reserve(table.size() * MENU_ENTRY_SIZE);
  for (const MenuEntry& e : table)
    bytes.append(reinterpret_cast<const char*>(e.image.data()), MENU_ENTRY_SIZE);
  if (!write_file_atomic(path, bytes)) return -1;
  return static_cast<int>(table.size());
}

}  // namespace marlin
