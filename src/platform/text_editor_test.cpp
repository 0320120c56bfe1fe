#include "platform/text_editor.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "platform/temp_dir.h"

namespace marlin {
namespace {

// On a fresh Debian both sensible-editor and select-editor are there, and
// either asks which editor to use: the system's own is taken instead.
TEST(FallbackTextEditor, TheSystemsEditorThenNanoThenViNeverTheOneThatAsks) {
  TempDir dir;
  auto program = [&](const std::string& name) {
    std::ofstream(dir.file(name)) << "#!/bin/sh\n";
    ::chmod(dir.file(name).c_str(), 0755);
  };
  program("sensible-editor");
  program("select-editor");
  EXPECT_EQ(fallback_text_editor(dir.path()), "");
  program("vi");
  EXPECT_EQ(fallback_text_editor(dir.path()), dir.file("vi"));
  program("nano");
  EXPECT_EQ(fallback_text_editor(dir.path()), dir.file("nano"));
  program("editor");
  EXPECT_EQ(fallback_text_editor("/nonexistent:" + dir.path()), dir.file("editor"));
}

}  // namespace
}  // namespace marlin
