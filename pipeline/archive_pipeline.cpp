#include "pipeline/archive_pipeline.h"

#include "fileio/directory_ops.h"
#include "fileio/dos_text.h"
#include "fileio/result_codes.h"
#include "fileio/text_tokens.h"
#include "pipeline/archive_comment.h"
#include "pipeline/failed_archive_name.h"
#include "pipeline/input_expansion.h"
#include "pipeline/long_name_rename.h"
#include "pipeline/long_name_specs.h"
#include "pipeline/nest_dirs.h"
#include "platform/stop_request.h"
#include "tools/tool_stages.h"

namespace korvelin {
namespace {

// The progress panel shows where in the nesting the tool runs.
void UpdatePanel(PipelineContext& context) {
  NestStack& nest = context.nest;
  PanelPosition& panel = context.tools.panel;
  const ArchivePath& path = nest.LevelPath(nest.Level);
  panel.level_pos = nest.LevelPos(nest.Level);
  panel.level_count = nest.LevelCount(nest.Level);
  panel.drive.assign(path.drive.data(), path.drive.size());
  panel.directory.assign(path.directory.data(), path.directory.size());
  panel.level = nest.Level;
  panel.swap_generation = nest.SwapGeneration;
  panel.nest_array_size = nest.nest_array_size();
}

// The bounds that keep one upload from holding a node for ever: an archive
// that is one of its own ancestors (a zip quine), too deep a nesting or too
// many nested archives. Checked before an archive is tested.
int16_t CheckDescentBounds(PipelineContext& context, std::string_view name, const std::string& full_name) {
  DescentTally& tally = context.tally;
  const DescentLimits& limits = context.limits;
  ErrorReporter& reporter = context.reporter();
  const int depth = context.nest.AbsoluteDepth();
  if (depth > 0) {
    if (depth > limits.max_depth) {
      reporter.ReportError("Archive Nesting Too Deep!", "Depth Limit: " + std::to_string(limits.max_depth), 0, 5);
      return result_code::kDescentLimit;
    }
    if (++tally.archives > limits.max_archives) {
      reporter.ReportError("Too Many Nested Archives!", "Archive Limit: " + std::to_string(limits.max_archives), 0,
                           5);
      return result_code::kDescentLimit;
    }
  }
  const std::optional<ContentDigest> digest = DigestFile(context.dos, full_name);
  // An archive that cannot be read is left to the test, which says why.
  if (!digest) return 0;
  const size_t ancestors = std::min(tally.ancestors.size(), static_cast<size_t>(depth));
  for (size_t d = 0; d < ancestors; ++d) {
    if (tally.ancestors[d] == *digest) {
      reporter.ReportError("Archive Nested Within Itself!", name, 0, 5);
      return result_code::kDescentLimit;
    }
  }
  tally.ancestors.resize(ancestors);
  tally.ancestors.push_back(*digest);
  return 0;
}

int16_t CheckExtractedBytes(PipelineContext& context, std::string_view nest_directory) {
  DescentTally& tally = context.tally;
  tally.extracted_bytes += DirectoryBytes(context.dos.host(), nest_directory);
  if (tally.extracted_bytes <= context.limits.max_extracted_bytes) return 0;
  context.reporter().ReportError("Extracted Size Limit Reached!",
                                 "Byte Limit: " + std::to_string(context.limits.max_extracted_bytes), 0, 5);
  return result_code::kDescentLimit;
}

// A failed archive that could not take its failure name would look passed to
// a board that goes by names: its result is kept for the end of the run. So
// is that of one whose failure extension is blank, which gives no new name.
void GiveFailureName(PipelineContext& context, const std::string& drive, const std::string& directory,
                     const std::string& archive_name, int result) {
  if (result == 0) return;
  const std::string extension = RemoveSpaces(FailureExtension(context.settings, result));
  if (extension.empty()) {
    context.unrenamed_failure = static_cast<int16_t>(result);
    return;
  }
  // The base name from the archive's own name: the path record holds it only
  // when this archive's name check ran (not for one a stop request held).
  const std::string base_name = archive_name.substr(0, archive_name.find('.'));
  const LongNameRename long_name =
      RenameLongNamedUpload(context.files(), drive + directory + archive_name, extension);
  const bool renamed = long_name == LongNameRename::kRenamed ||
                       (long_name == LongNameRename::kNotLong &&
                        RenameFailedArchive(context.files(), drive, directory, archive_name, base_name, extension));
  if (!renamed) context.unrenamed_failure = static_cast<int16_t>(result);
}

// A blank line in both logs before each archive of the top level, and before
// every tested one.
void SeparateInLogs(PipelineContext& context, bool top_level) {
  if (!top_level && !IsYes(context.settings.TestCrc)) return;
  LogHandles& logs = context.logs();
  context.files().FileWriteLine(0, logs.ExtLogHandle, "");
  context.files().FileWriteLine(0, logs.StdLogHandle, "");
}

// Each top-level archive starts its descent afresh, and its tagline history
// comes from its own comment alone.
void StartTopLevelArchive(PipelineContext& context, const std::string& full_name) {
  ReportHostName(context.files(), context.logs(), full_name);
  context.tally.Reset();
  context.tools.tagline_table.Clear();
}

// What an archive must pass before any tool sees it. Once the run is told to
// stop, the archives still to come are not checked; at the top level they
// are only held (renaming on).
int CheckArchive(PipelineContext& context, const std::string& drive, const std::string& directory,
                 const std::string& archive_name, int32_t archive_size) {
  RunSettings& settings = context.settings;
  if (StopRequested()) return result_code::kRunInterrupted;
  int result = CheckArchiveName(context.nest, context.reporter(), drive + directory + archive_name);
  if (result == 0) {
    result = CheckFreeSpace(context.nest, context.dos, context.reporter(), settings.UnzipDrive,
                            settings.ExtractSpacePercent, archive_size);
  }
  if (result == 0 && (IsYes(settings.TestCrc) || IsYes(settings.ScanArchives))) {
    result = CheckDescentBounds(context, archive_name, drive + directory + archive_name);
  }
  return result;
}

int TestArchive(PipelineContext& context, const std::string& archive_name, TaglineCapture capture) {
  RunSettings& settings = context.settings;
  UpdatePanel(context);
  std::string name = archive_name;
  return UnzipStage(context.tools, "Test", name, settings.UnzipTestParams, "", settings.TaglinesToKeep, capture);
}

// Extracts the archive into a new nest directory and runs the pipeline on
// what it holds, one level deeper. Afterwards the archive's name, drive and
// directory are those of the level again, and current.
int ExtractAndDescend(PipelineContext& context, std::string& drive, std::string& directory, std::string& archive_name,
                      TaglineCapture capture) {
  RunSettings& settings = context.settings;
  NestStack& nest = context.nest;
  const WorkArea& work = context.work();
  std::string nest_directory;
  int result = MakeNestDir(nest, context.dos, context.reporter(), work.WorkDirectory, nest_directory);
  if (result == 0) {
    UpdatePanel(context);
    std::string name = archive_name;
    result = UnzipStage(context.tools, "Extract", name, settings.UnzipExtractParams, nest_directory,
                        settings.TaglinesToKeep, capture);
  }
  if (result == 0) result = CheckExtractedBytes(context, nest_directory);
  // A nested archive is a copy its parent's extraction made; its content
  // now lies in its own nest directory.
  if (!nest.AtTopLevel()) context.files().FileDelete(drive + directory + archive_name);
  if (result != 0) return result;

  PushLevel(nest, context.files(), context.swap_notice, work.WildSwapFile, work.PosiSwapFile);
  result = ProcessArchiveSpec(context, nest_directory + "\\*.*");
  PopLevel(nest, context.files(), context.swap_notice, work.WildSwapFile, work.PosiSwapFile);
  archive_name = nest.LevelArchives(nest.Level, nest.LevelPos(nest.Level)).Name();
  const ArchivePath& path = nest.LevelPath(nest.Level);
  drive = path.Drive();
  directory = path.Directory();
  ChangeDriveAndDirectory(context.dos, context.reporter(), drive, directory);
  return result;
}

// The end of a top-level archive: the scan over everything extracted, the
// removal of the nest directories, and then either the changes to a passed
// archive or, with renaming on, the failure name of a failed one (whose
// result is absorbed).
int FinishTopLevelArchive(PipelineContext& context, const std::string& drive, const std::string& directory,
                          const std::string& archive_name, int result) {
  RunSettings& settings = context.settings;
  const WorkArea& work = context.work();
  ChangeDriveAndDirectory(context.dos, context.reporter(), settings.UnzipDrive, "\\");
  ChangeDriveAndDirectory(context.dos, context.reporter(), drive, directory);
  if (result == 0 && IsYes(settings.ScanArchives)) {
    UpdatePanel(context);
    result = ScanStage(context.tools, archive_name, work.WorkDirectory, settings.ScanParams, settings.ScanVersion);
  }
  RemoveNestDirs(context.nest, context.files(), work.WorkDirectory);
  if (result == 0) {
    UpdatePanel(context);
    result = PostProcessArchive(context, archive_name);
  }
  if (IsYes(settings.RenameBadArchives)) {
    GiveFailureName(context, drive, directory, archive_name, result);
    result = 0;
  }
  return result;
}

// The archive at the level's position, through the stages in their order;
// each runs only while the result is 0, except the top level's finish.
int16_t ProcessArchive(PipelineContext& context, std::string& drive, std::string& directory) {
  RunSettings& settings = context.settings;
  NestStack& nest = context.nest;
  const bool top_level = nest.AtTopLevel();
  const bool test = IsYes(settings.TestCrc);
  const bool scan = IsYes(settings.ScanArchives);
  SeparateInLogs(context, top_level);
  const ArchiveEntry& entry = nest.LevelArchives(nest.Level, nest.LevelPos(nest.Level));
  std::string archive_name = entry.Name();
  const int32_t archive_size = entry.size;
  if (top_level) StartTopLevelArchive(context, drive + directory + archive_name);
  const TaglineCapture capture = top_level ? TaglineCapture::kStore : TaglineCapture::kIgnore;

  int result = CheckArchive(context, drive, directory, archive_name, archive_size);
  if (result == 0 && test) result = TestArchive(context, archive_name, capture);
  if (result == 0 && (scan || test)) result = ExtractAndDescend(context, drive, directory, archive_name, capture);
  if (top_level) result = FinishTopLevelArchive(context, drive, directory, archive_name, result);
  return static_cast<int16_t>(result);
}

}  // namespace

std::string FailureExtension(const RunSettings& settings, int result) {
  if (IsVirus(result)) return settings.VirusExtension;
  if (IsCorrupt(result)) return settings.CorruptExtension;
  // A tool that could not run (-1) verified nothing: with renaming on, keeping
  // the name would let the board take the upload for a passed one.
  if (result != 0) return settings.HeldExtension;
  return {};
}

namespace {

LevelExpansion ExpandNames(PipelineContext& context, std::string_view spec, ListMode list_mode) {
  RunSettings& settings = context.settings;
  NestStack& nest = context.nest;
  LevelExpansion level;
  if (CheckSpecName(nest, context.dos, context.reporter(), spec, level.drive, level.directory) != 0) {
    level.ended = result_code::kNotChecked;
    return level;
  }
  int16_t count = 0;
  const ExpansionSettings expansion{settings.RenameBadArchives, settings.WildcardArraySize, settings.HeldExtension};
  const int result =
      ExpandSpec(nest, context.files(), spec, list_mode, level.drive, level.directory, expansion, count);
  nest.LevelCount(nest.Level) = count;
  if (result == result_code::kNothingAtNestedLevel) {
    level.ended = 0;
  } else if (result != 0) {
    level.ended = static_cast<int16_t>(result);
  }
  return level;
}

}  // namespace

LevelExpansion ExpandLevel(PipelineContext& context, std::string_view spec, ListMode list_mode) {
  LevelExpansion level = ExpandNames(context, spec, list_mode);
  // With renaming on, a top-level specification ends with a code only when
  // uploads it names stay unchecked under their own names (a refused name, a
  // full wildcard array, an upload that could not be held); one that matches
  // nothing ends with 0. The board goes by names: the run must not pass.
  if (level.ended && *level.ended != 0 && context.nest.AtTopLevel() && IsYes(context.settings.RenameBadArchives))
    context.unrenamed_failure = *level.ended;
  return level;
}

int16_t ProcessArchiveSpec(PipelineContext& context, std::string_view spec_text) {
  NestStack& nest = context.nest;
  // A board names its uploads by their long host names; the checks work on
  // the DOS form, pinned to the files the board named.
  const std::string spec = nest.AtTopLevel() ? SpecInDosForm(context.dos, spec_text) : std::string(spec_text);
  LevelExpansion level = ExpandLevel(context, spec, ListMode::kOff);
  if (level.ended) return *level.ended;

  nest.LevelPos(nest.Level) = 1;
  int16_t result = 0;
  while (nest.LevelPos(nest.Level) <= nest.LevelCount(nest.Level) && result == 0) {
    result = ProcessArchive(context, level.drive, level.directory);
    ++nest.LevelPos(nest.Level);
  }
  return result;
}

}  // namespace korvelin
