/*
 * Prints the catalog table of an area and runs the searches that use the same table. Every listing
 * and search ends in show_area, which opens the catalog for reading, walks it from the last record
 * down and filters as it prints. The search commands ask for a key, then area_list_scan calls
 * show_area once for each searched area of the list file. Keys travel as text, dates too, and are
 * turned into numbers only where records are compared.
 */
#include "files/file_list.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "files/area.h"
#include "files/catalog.h"
#include "files/catalog_backward.h"
#include "io/io_scope.h"
#include "io/log_line.h"
#include "io/prompt.h"
#include "platform/leading_int.h"
#include "platform/text_utils.h"

namespace marlin {

namespace {

const char* const HEADING = "File Name           Size    Date    Description\n";
const std::string RULE = std::string(76, '=') + "\n";
constexpr int AREA_ANSWER_MAX = 79;
constexpr const char* NAME_MASK = "uuuuuuuu.uuu";
constexpr const char* DATE_MASK = "dd/dd/dd";

// The mask walk of a mask already known to hold ? or *.
bool wild_match(std::string_view name, std::string_view mask) {
  for (size_t i = 0; i < mask.size() && i < name.size(); ++i) {
    // A * ends the walk at once, so whatever follows it is not compared: *.ZIP also takes X.TXT.
    // GAME?.ZIP against GAMES.ARC fails at Z, since ? has used up the S.
    char m = upper_char(mask[i]);
    if (m == '*') return true;
    if (m != '?' && m != upper_char(name[i])) return false;
  }
  return true;
}

// Dates ordered as year * 10000 + month * 100 + day, years counted from 1900
// as the catalog gives them. A typed year below 80 means 20xx, so that
// 01/01/05 finds the files of 2005 and not every file since 1990.
long date_value(long year, long month, long day) { return year * 10000L + month * 100L + day; }

// The typed MM/DD/YY: up to three numbers apart by '/', each after optional
// white space and a sign; the parts not given are 0.
long typed_date_value(const std::string& text) {
  long part[3] = {0, 0, 0};
  std::string_view rest = text;
  for (int i = 0; i < 3; ++i) {
    if (i > 0) {
      if (rest.empty() || rest.front() != '/') break;
      rest.remove_prefix(1);
    }
    // Parsing stops at the first part without digits and keeps what it has. 03/07/94 gives 3, 7,
    // 94 and so 940307; 06/01 leaves the year 0, which becomes 100 below and gives 1000601, 1 June
    // 2000.
    LeadingInt n = leading_int(rest);
    if (!n.digits) break;
    part[i] = n.value;
    rest.remove_prefix(n.end);
  }
  const long m = part[0], d = part[1];
  long y = part[2];
  if (m == 0 && d == 0 && y == 0) return 0;  // no date (a caller's first call): everything
  if (y < 80) y += 100;
  return date_value(y, m, d);
}

// The table of one area: the whole catalog (kind 0) or its matches.
int show_area(FileAreas& fa, const std::string& area, int kind, const std::string& key) {
  Io& io = fa.io;
  std::string the_area = area;
  if (the_area.empty()) {
    the_area = ask_area(fa, "\nSource Directory: ");
    if (the_area.empty()) return 0;
    // Only a typed area is checked here; one passed in by the caller of this function is taken as
    // it is.
    if (!area_typed_allowed(fa, the_area)) return 0;
  }
  Catalog cat;
  if (!catalog_open(fa, cat, area_resolve(fa, the_area) + "FILES.CAT", CATALOG_READ)) return 0;
  // This one count bounds both the reader and the loop, so records appended while the table is on
  // screen change neither the lines nor the total.
  uint32_t count = catalog_count(cat);
  if (count == 0) {
    io_report(fa.io, "Catalog is empty\n");
    return 0;
  }
  // The table runs newest first: the catalog is read from its end in blocks.
  CatalogBackward records(cat, count);

  // Declared at function level so that the stop and pause keys work through the footer too, and
  // the scope ends on every return below.
  IoScope stoppable(io);
  stoppable.stoppable_listing(fa.terminal_lines);
  // The key is examined once here instead of for each record, which is why the loop below has its
  // own date and name tests beside catalog_matches. The two must give the same answers.
  const long key_date = kind == SEARCH_DATE ? typed_date_value(key) : 0;
  const bool wild = key.find_first_of("?*") != std::string::npos;
  int shown = 0;
  unsigned long total = 0;
  // A full listing has at least one record by now, so its heading can go out first. A search holds
  // the heading back until its first match, and an area without matches shows none.
  if (kind == 0) {
    if (term_puts(io, HEADING) || term_puts(io, RULE.c_str())) return 0;
  }
  for (uint32_t n = count; n >= 1; --n) {
    const uint8_t* bytes = records.record(n);
    if (!bytes) {
      io_report(fa.io, "Catalog read error\n");
      return shown;
    }
    // The view points into the reader's block, which a later record() call may overwrite, so it is
    // used only within this pass.
    const CatalogView r{bytes};
    if (kind == SEARCH_DATE) {
      if (date_value(r.date_year(), r.date_month(), r.date_day()) < key_date) continue;
    } else if (kind == SEARCH_NAME) {
      if (!(wild ? wild_match(r.cat_name(), key) : same_ignoring_case(r.cat_name(), key))) continue;
    } else if (kind != 0 && !catalog_matches(r, kind, key)) {
      continue;
    }
    if (kind != 0 && shown == 0) {
      if (term_putc(io, '\n') || term_puts(io, HEADING) || term_puts(io, RULE.c_str())) return 0;
    }
    ++shown;
    // Records marked deleted or missing are counted and added like the others.
    total += r.cat_size();
    // A nonzero result from the output calls ends the listing: no footer and no wait for ENTER,
    // but the lines so far are still counted in the result.
    if (term_puts(io, catalog_listing_line(r).c_str())) return shown;
  }
  if (shown == 0) return 0;
  if (term_puts(io, RULE.c_str())) return shown;
  if (term_printf(io, "                %8lu byte(s) in %2d file(s)\n", total, shown)) return shown;
  press_enter(io);
  return shown;
}

// Reads a mask, word or date under `mask`; empty when nothing was typed.
std::string ask_field(FileAreas& fa, const char* prompt, const char* mask) {
  term_puts(fa.io, prompt);
  // Holds the longest mask in use, the 12 characters of NAME_MASK, with its closing zero.
  char buffer[16] = {};
  input_field(fa.io, mask, buffer);
  return buffer;
}

}  // namespace

std::string catalog_listing_line(const CatalogView& r) {
  char line[160];
  uint16_t flags = r.cat_flags();
  std::string_view name = r.cat_name(), description = r.cat_description();
  // Name and description are views without a closing zero, so their lengths are passed with %.*s.
  // The year counts from 1900 and widens past two digits: 2006 prints as 106. A size of more than
  // 8 digits pushes the rest of the line to the right.
  std::snprintf(line, sizeof line, "%-12.*s %c%c %8lu  %2d-%02d-%02d  %.*s\n", static_cast<int>(name.size()),
                name.data(), (flags & CAT_MISSING) ? 'M' : ' ', (flags & CAT_DELETED) ? 'D' : ' ',
                static_cast<unsigned long>(r.cat_size()), r.date_month(), r.date_day(), r.date_year(),
                static_cast<int>(description.size()), description.data());
  return line;
}

std::string catalog_listing_line(const CatalogRecord& r) { return catalog_listing_line(CatalogView{r.image.data()}); }

bool file_mask_match(std::string_view name, std::string_view mask) {
  // Plain names must not reach the walk: it matches once either side is used up, so GAME would
  // take GAME.ZIP.
  if (mask.find_first_of("?*") == std::string_view::npos) return same_ignoring_case(name, mask);
  return wild_match(name, mask);
}

bool catalog_matches(const CatalogView& r, int kind, const std::string& key) {
  switch (kind) {
    case SEARCH_NAME: return file_mask_match(r.cat_name(), key);
    case SEARCH_WORD: return contains_ignoring_case(r.cat_description(), key);
    // The key is parsed again on each call; a loop over many records does better to parse it once,
    // as show_area does. A kind not listed here matches every record.
    case SEARCH_DATE: return date_value(r.date_year(), r.date_month(), r.date_day()) >= typed_date_value(key);
    default: return true;
  }
}

std::string ask_area(FileAreas& fa, const char* prompt) {
  term_puts(fa.io, prompt);
  char buffer[AREA_ANSWER_MAX + 1];
  // Upper case is set for this question only; the scope ends with the function.
  IoScope upper_case(fa.io);
  upper_case.set(IN_UPPER_CASE, true);
  input_line(fa.io, buffer, AREA_ANSWER_MAX);
  return buffer;
}

void file_list(FileAreas& fa, const std::string& area) { show_area(fa, area, 0, ""); }

int file_area_search(FileAreas& fa, const std::string& area, int kind, const std::string& key) {
  return show_area(fa, area, kind, key);
}

void area_list_scan(FileAreas& fa, const std::string& list_file, int kind, const std::string& key) {
  std::vector<AreaLine> lines;
  if (!area_file_read(fa, list_file.empty() ? "AREA.LST" : list_file, AREA_THIRD_LIST_MAX, lines)) {
    io_report(fa.io, "Can't open area file\n");
    return;
  }
  term_putc(fa.io, '\n');
  for (const AreaLine& l : lines) {
    if (!area_line_searched(l)) continue;
    term_puts(fa.io, l.rest.c_str());
    // The result is not looked at, so stopping the table of one area goes on to the next. The
    // description above is already out by then and stands alone when the area has no match or no
    // catalog.
    file_area_search(fa, l.second, kind, key);
  }
}

void file_new_since(FileAreas& fa, const std::string& list_file) {
  std::string date;
  if (prompt_yes_no(fa.io, "Display new files since last call <Y,n>? ", 1)) {
    // The last call goes through the same text form as a typed date. The comparison is by day and
    // includes the day itself, so files dated on the day of the last call are shown again.
    date = date_text(fa.last_call);
  } else {
    date = ask_field(fa, "\nEnter Search Date (MM/DD/YY): ", DATE_MASK);
    if (date.empty()) return;
  }
  area_list_scan(fa, list_file, SEARCH_DATE, date);
}

void file_search_name(FileAreas& fa, const std::string& list_file) {
  std::string mask = ask_field(fa, "\nEnter File Name Search Mask or <ENTER> to Exit: ", NAME_MASK);
  if (!mask.empty()) area_list_scan(fa, list_file, SEARCH_NAME, mask);
}

void file_search_word(FileAreas& fa, const std::string& list_file) {
  std::string word = ask_field(fa, "\nEnter Search Key Word or <ENTER> to Exit: ", NAME_MASK);
  if (!word.empty()) area_list_scan(fa, list_file, SEARCH_WORD, word);
}

void file_search_date(FileAreas& fa, const std::string& list_file) {
  std::string date = ask_field(fa, "\nEnter Search Date (MM/DD/YY): ", DATE_MASK);
  if (!date.empty()) area_list_scan(fa, list_file, SEARCH_DATE, date);
}

}  // namespace marlin
