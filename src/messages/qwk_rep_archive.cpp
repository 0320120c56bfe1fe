/*
 * Checks a reply packet's ZIP directory and copies its one message file out under a size limit. A
 * first pass looks at each entry's name, encryption and stated size and remembers where the
 * message file is; the first fault ends the call with a text for the caller. Only after that pass
 * is the output file made and filled in chunks, and a failure from then on removes it again.
 */
#include "messages/qwk_rep_archive.h"

#include <fcntl.h>
#include <unistd.h>
#include <zip.h>

#include <vector>

#include "platform/atomic_file.h"
#include "platform/caller_text.h"
#include "platform/text_utils.h"
#include "platform/unique_fd.h"

namespace marlin {

namespace {

constexpr const char* DAMAGED = "The reply packet is damaged";

// Closes by discarding, so the archive on disk is never written to.
struct ZipFile {
  zip_t* z = nullptr;
  ~ZipFile() {
    if (z) zip_discard(z);
  }
};

struct ZipEntry {
  zip_file_t* f = nullptr;
  ~ZipEntry() {
    if (f) zip_fclose(f);
  }
};

// A plain DOS name: 1 to 8 characters, a dot and up to 3, letters, digits
// and a few signs only.
bool plain_name(const std::string& name) {
  // The split is at the first dot: "../x" has an empty base and is refused, and "A.B.C" leaves
  // "B.C", short enough but caught by its dot. A name with no dot passes here with an empty
  // extension.
  size_t dot = name.find('.');
  std::string base = name.substr(0, dot);
  std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3 || ext.find('.') != std::string::npos) return false;
  for (char c : base + ext)
    if (!is_alnum(static_cast<unsigned char>(c)) && c != '_' && c != '-') return false;
  return true;
}

// How a refused name is shown: cleaned, and not too long for a line.
std::string shown(const char* raw) {
  std::string s = caller_line(raw ? raw : "");
  if (s.size() > 40) s = s.substr(0, 40) + "...";
  return s;
}

}  // namespace

std::string rep_extract(const std::string& rep_path, const std::string& bbsid, const std::string& into,
                        uint64_t max_bytes) {
  int err = 0;
  ZipFile zip;
  zip.z = zip_open(rep_path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
  if (!zip.z) return std::string(DAMAGED) + " (not a ZIP archive)";
  const zip_int64_t n = zip_get_num_entries(zip.z, 0);
  if (n <= 0) return std::string(DAMAGED) + " (it is empty)";
  if (n > REP_MAX_ENTRIES) return "The reply packet holds too many files";

  const std::string wanted = upper(bbsid) + ".MSG";
  zip_int64_t msg = -1;
  for (zip_int64_t i = 0; i < n; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    // The raw flag gives the name's bytes as the archive stores them, with no conversion before
    // the check.
    if (zip_stat_index(zip.z, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW, &st) != 0 ||
        !(st.valid & ZIP_STAT_NAME) || !(st.valid & ZIP_STAT_SIZE))
      return DAMAGED;
    const std::string name = st.name ? st.name : "";
    if (!plain_name(name)) return "The reply packet holds a file it should not: " + shown(st.name);
    // Names are compared in upper case, so "marlinte.msg" and "MARLINTE.MSG" in one packet count
    // as the same file twice.
    const std::string upper_name = upper(name);
    if (upper_name == wanted) {
      if (msg >= 0) return "The reply packet holds " + wanted + " twice";
      msg = i;
    } else if (upper_name != "TODOOR.EXT") {
      return "The reply packet holds a file it should not: " + shown(st.name);
    }
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
      return "The reply packet holds an encrypted file";
    if (st.size > max_bytes) return "The reply packet is too large";
  }
  if (msg < 0) return "The reply packet holds no " + wanted;

  // Declared after the archive, so it is closed before the archive is discarded.
  ZipEntry entry;
  entry.f = zip_fopen_index(zip.z, static_cast<zip_uint64_t>(msg), 0);
  if (!entry.f) return DAMAGED;
  ::unlink(into.c_str());
  // With the old file unlinked, O_EXCL insists on making a new one, so nothing is written through
  // a link or into a file that appeared in between.
  UniqueFd out(::open(into.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!out) return "The reply packet cannot be taken in";
  std::vector<char> buf(64 * 1024);
  uint64_t total = 0;
  std::string refused;
  for (;;) {
    zip_int64_t got = zip_fread(entry.f, buf.data(), buf.size());
    if (got < 0) {
      refused = DAMAGED;
      break;
    }
    if (got == 0) break;
    // Added up before the chunk is written, so the file never grows past max_bytes; a total of
    // exactly max_bytes still passes.
    total += static_cast<uint64_t>(got);
    // Counted as it comes, whatever size the archive gave.
    if (total > max_bytes) {
      refused = "The reply packet is too large";
      break;
    }
    if (!write_all(out.get(), buf.data(), static_cast<size_t>(got))) {
      refused = "The reply packet cannot be taken in";
      break;
    }
  }
  // A write error may show only at close, so a failed close refuses the packet too.
  if (refused.empty() && !out.close()) refused = "The reply packet cannot be taken in";
  if (!refused.empty()) ::unlink(into.c_str());
  return refused;
}

}  // namespace marlin
