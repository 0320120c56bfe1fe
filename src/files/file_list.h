// What callers see of the file areas: the listing of one area's catalog and
// the three searches over the areas of an area list (by file-name mask, by
// key word in the description, by date, which also gives the new files since
// the last call). All print the same table, newest records first, with page
// pauses, the pause key P and the stop key S.
#pragma once

#include <string>
#include <string_view>

#include "data/catalog_record.h"
#include "files/file_areas.h"

namespace marlin {

constexpr int SEARCH_NAME = 1;  // file-name mask
constexpr int SEARCH_WORD = 2;  // key word in the description
constexpr int SEARCH_DATE = 3;  // on or after a date

// One line of the table for a record, with its line end.
std::string catalog_listing_line(const CatalogView& r);
std::string catalog_listing_line(const CatalogRecord& r);
// A file-name mask against a name: without ? or * the names must be equal;
// with them, * matches the rest, ? any one character, and the walk matches
// once either side is used up (GAME? matches GAME and GAME1).
bool file_mask_match(std::string_view name, std::string_view mask);
// Whether a record matches a search of the kind for `key` (mask, word or
// MM/DD/YY date).
bool catalog_matches(const CatalogView& r, int kind, const std::string& key);

// Code 1: the whole catalog of an area (asked for when `area` is empty).
void file_list(FileAreas& fa, const std::string& area);
// The matching records of one area; the number of matches.
int file_area_search(FileAreas& fa, const std::string& area, int kind, const std::string& key);
// Runs the search on every area of the list file (AREA.LST when empty) whose
// third word is P, each after its description.
void area_list_scan(FileAreas& fa, const std::string& list_file, int kind, const std::string& key);

// Codes 2 to 5; `list_file` is the entry's first argument.
void file_new_since(FileAreas& fa, const std::string& list_file);
void file_search_name(FileAreas& fa, const std::string& list_file);
void file_search_word(FileAreas& fa, const std::string& list_file);
void file_search_date(FileAreas& fa, const std::string& list_file);

// The area question of code 1 and of maintenance: shows `prompt`, reads a
// line of up to 79 characters in upper case; empty when nothing was typed.
std::string ask_area(FileAreas& fa, const char* prompt);

}  // namespace marlin
