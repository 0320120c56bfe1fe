// marlin-sysop catalog: a file area's FILES.CAT brought up to date with its
// directory, and one description set from the command line.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace marlin {

struct CatalogDirResult {
  size_t added = 0;     // files that had no record
  size_t missing = 0;   // records newly marked CAT_MISSING
  size_t skipped = 0;   // files the name rules keep out of a catalog
  std::vector<std::string> refusals;  // "NAME: why" for each skipped file
};

// Adds a record for every file of `dir` not yet in its catalog (the
// description from a FILE_ID.DIZ when the file is a ZIP that has one, else
// empty) and marks CAT_MISSING on records whose file is gone; nothing else
// changes. Files the name rules of uploads refuse (area_file_refusal, as for
// a caller: 8.3, printable, no leading '-', no system file) are skipped;
// FILES.CAT and FILES.BAK silently. The catalog is created when there is none and replaced as a whole.
bool catalog_directory(const std::string& dir, CatalogDirResult& result, std::string& error);

// Sets the description of NAME's record, adding the record when the file is
// there and not yet listed.
bool catalog_describe(const std::string& dir, const std::string& name, const std::string& text,
                      std::string& error);

}  // namespace marlin
