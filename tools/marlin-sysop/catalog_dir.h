// marlin-sysop catalog: a file area's FILES.CAT brought up to date with its
// directory, and one description set from the command line.
#pragma once

#include <cstddef>
#include <string>

namespace marlin {

struct CatalogDirResult {
  size_t added = 0;     // files that had no record
  size_t missing = 0;   // records newly marked CAT_MISSING
  size_t skipped = 0;   // files whose names no catalog can hold (not 8.3)
};

// Adds a record for every file of `dir` not yet in its catalog (the
// description from a FILE_ID.DIZ when the file is a ZIP that has one, else
// empty) and marks CAT_MISSING on records whose file is gone; nothing else
// changes. The catalog is created when there is none and replaced as a whole.
bool catalog_directory(const std::string& dir, CatalogDirResult& result, std::string& error);

// Sets the description of NAME's record, adding the record when the file is
// there and not yet listed.
bool catalog_describe(const std::string& dir, const std::string& name, const std::string& text,
                      std::string& error);

// Whether a file name fits a catalog record: 8.3, no blanks or controls.
bool catalog_name_fits(const std::string& name);

}  // namespace marlin
