/*
 * Finishes a built archive. It may first strip disclaimer files through the zip tool's delete
 * stage. It then writes a comment file holding the sysop's comment, an identification line, an
 * optional scan line and the distinct taglines, and hands that file to the add stage.
 * PostProcessArchive runs these steps in that order; the other functions build single lines or
 * choose taglines from their arguments alone.
 */
#include "pipeline/archive_comment.h"

#include <unordered_map>

#include "fileio/dos_text.h"
#include "fileio/text_tokens.h"
#include "platform/text_toolkit.h"
#include "platform/version.h"
#include "tools/tool_stages.h"

namespace korvelin {
namespace {

constexpr size_t kCommentWidth = 79;
// No capture of 8192 bytes can fill more slots than this; those above are
// always empty.
constexpr int32_t kMostFilledSlots = 8192;

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

}  // namespace

std::string IdentificationLine(std::string_view tagline) {
  std::string line = "\xFF\x08\x2A\xFF";
  line += "Korvelin";
  line += ' ';
  line += kProgramVersion;
  if (!tagline.empty()) {
    line += ": ";
    line += tagline.substr(0, 63);
  }
  return line;
}

std::string ScanLine(const LocalDateTime& today, std::string_view scan_version) {
  std::string line = "\xFE Virus Checked ";
  line += DateText("N", today);
  line += " by SCAN ";
  if (!scan_version.empty()) {
    line += scan_version;
    line += ' ';
  }
  line += "from McAfee Associates \xFE";
  // A line wider than 79 columns is returned uncentred; otherwise it is padded on the left by half
  // the spare width, so a 41-byte line gets 19 spaces.
  if (line.size() > kCommentWidth) return line;
  line = std::string((kCommentWidth - line.size()) / 2, ' ') + line;
  return line;
}

std::string HistoryHeading() { return "  \xF3 Tagline History \xF2"; }

std::string HistoryDisplayForm(std::string_view entry) {
  // An entry that starts like an IdentificationLine loses its four leading bytes; any other entry
  // loses its first two bytes and is trimmed at its start. Both kinds then get two spaces in
  // front.
  if (entry.size() >= 2 && entry[0] == '\xFF' && entry[1] == '\x08') {
    return "  " + std::string(entry.size() > 4 ? entry.substr(4) : std::string_view{});
  }
  const std::string_view rest = entry.size() > 2 ? entry.substr(2) : std::string_view{};
  return "  " + std::string(Trim(rest, TrimEnds::kLeading));
}

// Keeps only ASCII digits and letters, upper-cased, so lines that differ in case, spacing or
// punctuation compare equal. A form beginning with KORVELIN loses its first eleven characters, so
// "korvelin abc: x" becomes "X".
std::string NormalizeTagline(std::string_view line) {
  std::string form;
  for (char c : Upper(line)) {
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')) form += c;
  }
  if (form.rfind("KORVELIN", 0) == 0) form.erase(0, std::min<size_t>(11, form.size()));
  return form;
}

// Keeps, in slot order, each non-empty slot whose normalized form differs from the identification
// line's and occurs in no other slot. With slots holding "Hi!", "hi" and "Yo", only "Yo" is kept.
std::vector<std::string> QualifyingTaglines(const TaglineTable& table, int32_t taglines_to_keep,
                                            std::string_view identification_line) {
  std::vector<std::string> out;
  if (taglines_to_keep <= 0) return out;
  const std::string reference = NormalizeTagline(identification_line);
  const int32_t slots = std::min(taglines_to_keep, kMostFilledSlots);
  std::vector<std::string> forms(static_cast<size_t>(slots) + 1);
  std::unordered_map<std::string, int64_t> seen;
  for (int32_t slot = 1; slot <= slots; ++slot) {
    forms[static_cast<size_t>(slot)] = NormalizeTagline(table.Slot(slot));
    ++seen[forms[static_cast<size_t>(slot)]];
  }
  // The slots past the ones looked at are empty, and count as such.
  seen[std::string()] += taglines_to_keep - slots;
  // Because the empty slots beyond 8192 are counted, an entry that normalizes to nothing, such as
  // "!!!", repeats the empty form and is dropped.
  for (int32_t slot = 1; slot <= slots; ++slot) {
    const std::string& entry = table.Slot(slot);
    const std::string& form = forms[static_cast<size_t>(slot)];
    if (entry.empty() || form == reference || seen[form] != 1) continue;
    out.push_back(entry);
  }
  return out;
}

// Matches names like PKZ110.EXE: at least ten characters, beginning with PKZ, then a
// three-character number of at least 110, then .EXE, all compared case-sensitively.
bool IsDistributionArchive(std::string_view archive_name) {
  if (archive_name.size() < 10) return false;
  return archive_name.substr(0, 3) == "PKZ" && NumericValue(archive_name.substr(3, 3)) >= 110 &&
         archive_name.substr(6, 4) == ".EXE";
}

// Returns the delete stage's result when it is non-zero, else the add stage's result.
int16_t PostProcessArchive(PipelineContext& context, std::string_view archive_name) {
  RunSettings& settings = context.settings;
  FileOps& files = context.files();
  LogHandles& logs = context.logs();
  const WorkArea& work = context.work();
  ToolContext& tools = context.tools;

  if (IsYes(settings.DeleteDisclaimers)) {
    std::string name(archive_name);
    int16_t result = 0;
    // For a distribution archive, a keep list naming two executables is written and handed to the
    // delete stage after /x@, then removed once the stage returns.
    if (IsDistributionArchive(archive_name)) {
      int16_t keep = 0;
      files.FileCreate(work.KeepListFile, 0, keep);
      files.FileWriteLine(0, keep, "Pkzip.Exe");
      files.FileWriteLine(0, keep, "Pkunzip.Exe");
      files.FileClose(keep);
      result = ZipStage(tools, "Delete", name, settings.ZipDeleteParams + " /x@" + work.KeepListFile,
                        settings.DisclaimerList, settings.TaglinesToKeep, TaglineCapture::kIgnore);
      files.FileDelete(work.KeepListFile);
    } else {
      result = ZipStage(tools, "Delete", name, settings.ZipDeleteParams, settings.DisclaimerList,
                        settings.TaglinesToKeep, TaglineCapture::kIgnore);
    }
    // A failed delete ends the run here, before any comment is written.
    if (result != 0) return result;
  }

  if (IsYes(settings.InsertComment)) {
    // A non-zero answer from DosPathExists is taken to mean the file is missing: the error is
    // reported and the comment goes out without the sysop's text.
    if (context.dos.DosPathExists(settings.CommentFile) != 0) {
      context.reporter().ReportError("Archive Comment File Missing!", settings.CommentFile, 0, 10);
    } else {
      // The comment's lines end in CR LF like the lines added below, also when
      // the sysop wrote the file with a Unix editor.
      files.FileCopy(settings.CommentFile, work.CommentTempFile, CopyMode::kText);
    }
  }
  const std::string identification = IdentificationLine(settings.IdentificationTagline);
  const std::string scan = IsYes(settings.ScanArchives) ? ScanLine(context.clock.Now(), settings.ScanVersion) : "";

  int16_t comment = 0;
  // A missing temp file means no sysop comment was copied, so a new file is created and starts
  // with two blank lines; otherwise the copy is opened and written at its end.
  if (context.dos.DosPathExists(work.CommentTempFile) != 0) {
    files.FileCreate(work.CommentTempFile, 0, comment);
    files.FileWriteLine(0, comment, "");
    files.FileWriteLine(0, comment, "");
  } else {
    files.FileOpen(work.CommentTempFile, 1, comment);
    files.FileSeekEnd(comment);
  }
  files.FileWriteLine(0, comment, identification);
  if (!scan.empty()) files.FileWriteLine(0, comment, scan);

  const int32_t taglines_to_keep = NumericValue(settings.TaglinesToKeep);
  const std::vector<std::string> history =
      QualifyingTaglines(tools.tagline_table, taglines_to_keep, identification);
  if (!history.empty()) {
    // The history goes to both logs and to the comment under the same heading; the closing blank
    // line goes to the standard log only.
    files.FileWriteLine(0, logs.StdLogHandle, "");
    files.FileWriteLine(0, logs.ExtLogHandle, "");
    files.FileWriteLine(0, comment, "");
    files.FileWriteLine(0, logs.StdLogHandle, HistoryHeading());
    files.FileWriteLine(0, logs.ExtLogHandle, HistoryHeading());
    files.FileWriteLine(0, comment, HistoryHeading());
    for (const std::string& entry : history) {
      // The entry goes into the comment as it was; the logs get it shown safely.
      const std::string shown = LogSafeText(HistoryDisplayForm(entry));
      files.FileWriteLine(0, logs.StdLogHandle, shown);
      files.FileWriteLine(0, logs.ExtLogHandle, shown);
      files.FileWriteLine(0, comment, entry);
    }
    files.FileWriteLine(0, logs.StdLogHandle, "");
  }
  files.FileWriteLine(0, comment, "");
  files.FileClose(comment);

  std::string name(archive_name);
  std::string extra = IsYes(settings.AddFiles) ? settings.AddList + " " : std::string();
  // The comment file is passed to the add stage after a '<', following any add list; it is deleted
  // once that stage returns, whatever its result.
  extra += "<" + work.CommentTempFile;
  const int16_t result =
      ZipStage(tools, "Add", name, settings.ZipAddParams, extra, settings.TaglinesToKeep, TaglineCapture::kIgnore);
  files.FileDelete(work.CommentTempFile);
  return result;
}

}  // namespace korvelin
