#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "pipeline/input_expansion.h"
#include "pipeline/pipeline_context.h"

namespace korvelin {

// A specification's level: its drive ("X:") and directory ("\...\"), current
// now, with the archives it names in the level's list; or the code the
// specification ends with at once (0 for a nested level that holds no archive).
struct LevelExpansion {
  std::optional<int16_t> ended;
  std::string drive;
  std::string directory;
};

// Checks the specification's name and expands it into the current level's
// list, for the archive pipeline and the list files alike.
LevelExpansion ExpandLevel(PipelineContext& context, std::string_view spec, ListMode list_mode);

// Runs every archive the specification names at the current nesting level
// through the name check, the free-space check, the test, the extraction and
// the descent into the archives found inside; at the top level also the
// virus scan, the removal of the nest directories, the post-processing of a
// passed archive and the failure extension of a failed one. Returns the
// ResultCode.
int16_t ProcessArchiveSpec(PipelineContext& context, std::string_view spec);

// Runs the archives named in the list files of an "@" specification.
int16_t ProcessListSpec(PipelineContext& context, std::string_view spec);

// The extension a failed top-level archive gets for its result; empty when
// it passed (0). A result below 0 (a tool that could not run) is held.
std::string FailureExtension(const RunSettings& settings, int result);

// One line of a list file as it goes into the working list: an entry, a
// directory marker (the byte 15 hex and a directory), or nothing (empty).
std::string ConvertListLine(std::string_view line, std::string_view list_file_name);

}  // namespace korvelin
