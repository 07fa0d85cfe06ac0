// What a structural bag declares when its tag directory cannot be trusted: the
// directory cannot be read, or names no tag while the file holds tag headers
// (a damaged root pointer can leave it standing on an empty page). Tag headers
// hold each tag's key and FOR texts but not its name; a directory page that
// still lies in the file names them.
#pragma once

#include <string>
#include <vector>

#include "engine_access.h"

namespace dbfcheck {

struct BagSurvey {
  bool readable = false;  // the directory could be read
  ace::Status why;        // why not, when it could not
  // The directory names no tag while the file holds tag headers: its tags
  // have been lost from it.
  bool emptied = false;
  // Only when the directory cannot be read or was emptied: the tags a
  // directory page found in the file names, each with its header's definition
  // (none when no such page is there), and how many tag headers besides lie in
  // the file that nothing names (a program that drops a tag may leave its
  // header, so these are not all lost tags).
  std::vector<TagDefinition> found;
  size_t unnamed = 0;
  bool needs_recovery() const { return !readable || emptied; }
};

// Reads the bag at `path` only.
ace::Status survey_bag(const std::string& path, BagSurvey* out);

// "A, B" or "none".
std::string tag_names(const std::vector<TagDefinition>& tags);

}  // namespace dbfcheck
