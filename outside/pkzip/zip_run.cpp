#include "outside/pkzip/zip_run.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

#include "outside/pkzip/name_list.h"
#include "outside/zipkit/archive_path.h"
#include "outside/zipkit/archive_writer.h"
#include "outside/zipkit/central_directory.h"
#include "outside/zipkit/eocd_comment.h"
#include "outside/zipkit/replacement_file.h"
#include "outside/zipkit/second_reader.h"
#include "platform/dos_name.h"
#include "platform/dos_search.h"
#include "platform/host_disk.h"
#include "platform/file_lock.h"
#include "platform/file_status.h"
#include "platform/host_file.h"
#include "platform/host_files.h"
#include "platform/host_io.h"
#include "platform/unique_fd.h"

namespace korvelin::pkzip {
namespace {

using zipkit::ZipFault;

constexpr uint64_t kMaxMembers = 65535;

int Code(ZipExit exit) { return static_cast<int>(exit); }

// A file to add, open for reading.
struct Addition {
  std::string member_name;  // upper-case 8.3
  std::string host_path;
  UniqueFd fd;
  uint64_t size_bytes = 0;
  int64_t modified_seconds = 0;
  std::optional<uint64_t> replaces;
};

// Draws "Adding: NAME  Deflating ( 25%)" with the counter redrawn by backspaces.
class AddLine final : public zipkit::AddProgress {
 public:
  AddLine(zipkit::DosLineWriter& out, std::string head) : out_(out), head_(std::move(head)) {}
  void Started() override {
    out_.Write(head_ + "(  0%)");
    started_ = true;
  }
  void Advanced(uint64_t done_bytes, uint64_t total_bytes) override {
    const uint64_t percent = total_bytes == 0 ? 100 : std::min<uint64_t>(100, done_bytes * 100 / total_bytes);
    // A few steps only: the system reads at most 8 KB of this output.
    const uint64_t step = percent / 25 * 25;
    if (step > shown_) Show(step);
  }
  void Finished() override {
    if (shown_ < 100) Show(100);
    out_.Line(", done.");
    finished_ = true;
  }
  // A line the writer never finished (it failed on the way) still ends.
  void EndIfOpen() {
    if (started_ && !finished_) out_.EndLine();
  }

 private:
  void Show(uint64_t percent) {
    char counter[8];
    std::snprintf(counter, sizeof counter, "%3u%%)", static_cast<unsigned>(percent));
    out_.Write("\b\b\b\b\b");
    out_.Write(counter);
    shown_ = percent;
  }
  zipkit::DosLineWriter& out_;
  std::string head_;
  uint64_t shown_ = 0;
  bool started_ = false;
  bool finished_ = false;
};

int ReportArchiveFault(zipkit::DosLineWriter& out, const std::string& shown, ZipFault fault) {
  if (fault == ZipFault::kTooLarge || fault == ZipFault::kNoMemory) {
    out.Line("PKZIP: Not enough memory for the directory of " + shown);
    return Code(ZipExit::kNoMemory);
  }
  if (fault == ZipFault::kNotZip) {
    out.Line("PKZIP: " + shown + " is not a ZIP archive; not changed");
  } else if (fault == ZipFault::kDamaged || fault == ZipFault::kTruncated) {
    out.Line("PKZIP: " + shown + " is damaged; not changed");
  } else {
    out.Line("PKZIP: " + shown + ": " + std::string(zipkit::FaultText(fault)) + "; not changed");
  }
  return Code(ZipExit::kDamaged);
}

// A failure while the new archive is written: the old one is untouched.
int ReportWriteFault(zipkit::DosLineWriter& out, const std::string& shown, ZipFault fault) {
  switch (fault) {
    case ZipFault::kDiskFull:
    case ZipFault::kWriteError:
      out.Line("PKZIP: Disk full; " + shown + " not changed");
      return Code(ZipExit::kDiskFull);
    case ZipFault::kAccessDenied:
      out.Line("PKZIP: Access denied writing beside " + shown + "; not changed");
      return Code(ZipExit::kReadOnly);
    case ZipFault::kNotFound:
      out.Line("PKZIP: A file to add has gone; " + shown + " not changed");
      return Code(ZipExit::kFileNotFound);
    default:
      return ReportArchiveFault(out, shown, fault);
  }
}

bool SameFile(const std::string& a, const std::string& b) {
  const auto first = StatPath(a, FollowLinks::kYes);
  const auto second = StatPath(b, FollowLinks::kYes);
  return first && second && first->SameFileAs(*second);
}

bool IsExcluded(const std::vector<std::string>& excluded, std::string_view member_name) {
  for (const std::string& pattern : excluded)
    if (MemberMatches(pattern, member_name)) return true;
  return false;
}

// Reads the comment to its end. nullopt when it is longer than an end record holds.
std::optional<std::string> ReadComment(int fd) {
  std::string text;
  char buffer[8192];
  for (;;) {
    const HostResult<size_t> got = ReadSome(fd, buffer, sizeof buffer);
    if (!got || *got == 0) break;  // end, or no standard input at all
    text.append(buffer, *got);
    if (text.size() > zipkit::kMaxCommentBytes) return std::nullopt;
  }
  return text;
}

// The files to add: wildcards through a DOS search, plain names resolved.
int CollectAdditions(const DosHost& host, const std::vector<std::string>& names, const std::vector<std::string>& excluded,
                     const std::string& archive_host, zipkit::DosLineWriter& out, std::vector<Addition>& additions) {
  for (const std::string& name : names) {
    std::vector<FoundEntry> found;
    if (HasWildcards(name)) {
      auto matches = FindEntries(host, name, 0);
      if (!matches) {
        out.Line("PKZIP: File not found: " + UpperDos(name));
        return Code(ZipExit::kFileNotFound);
      }
      found = std::move(matches).value();
    } else {
      auto resolved = host.Resolve(name);
      if (!resolved || !resolved->exists || !HostIsRegularFile(resolved->host)) {
        out.Line("PKZIP: File not found: " + UpperDos(name));
        return Code(ZipExit::kFileNotFound);
      }
      const std::string& leaf = resolved->components.empty() ? std::string() : resolved->components.back();
      if (!FitsEightThree(leaf)) {
        out.Line("PKZIP: Bad file name: " + UpperDos(name));
        return Code(ZipExit::kBadName);
      }
      FoundEntry entry;
      entry.name = UpperDos(leaf);
      entry.host_path = resolved->host;
      found.push_back(std::move(entry));
    }
    for (FoundEntry& entry : found) {
      if (IsExcluded(excluded, entry.name) || SameFile(entry.host_path, archive_host)) continue;
      bool already = false;
      for (const Addition& a : additions) already = already || a.member_name == entry.name;
      if (already) continue;
      auto opened = OpenForReading(entry.host_path, FollowLinks::kYes);
      if (!opened || !opened->status.IsRegular()) {
        out.Line("PKZIP: Can't open " + entry.name);
        return Code(ZipExit::kFileNotFound);
      }
      Addition addition;
      addition.member_name = entry.name;
      addition.host_path = entry.host_path;
      addition.size_bytes = opened->status.size_bytes;
      addition.modified_seconds = opened->status.modified.seconds;
      addition.fd = std::move(opened->fd);
      additions.push_back(std::move(addition));
    }
  }
  return Code(ZipExit::kOk);
}

// Reads the new file back before it replaces the old one, the way PKUNZIP
// reads it: one view that passes every check, the second reader's included,
// the same prefix, and exactly the entries that were written (the old ones
// when only the comment changed).
bool CheckNewArchive(int fd, int original_fd, uint64_t prefix_bytes,
                     const std::vector<zipkit::CentralEntry>* written) {
  const auto status = StatOpenFile(fd);
  if (!status) return false;
  zipkit::FdRandomAccess file(fd, status->size_bytes);
  auto layout = zipkit::ReadArchiveLayout(file);
  if (!layout || !zipkit::CheckLocalHeaders(file, *layout).ok()) return false;
  if (!zipkit::CheckWithSecondReader(file, *layout).ok()) return false;
  if (written && !zipkit::ListsWhatWasWritten(*layout, *written)) return false;
  if (layout->PrefixBytes() != prefix_bytes) return false;  // no byte in front that was never scanned
  if (prefix_bytes == 0 || original_fd < 0) return true;
  zipkit::FdRandomAccess original(original_fd, prefix_bytes);
  std::string before(4096, '\0'), after(4096, '\0');
  for (uint64_t pos = 0; pos < prefix_bytes; pos += before.size()) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(before.size(), prefix_bytes - pos));
    if (!original.ReadAt(pos, before.data(), n) || !file.ReadAt(pos, after.data(), n)) return false;
    if (before.compare(0, n, after, 0, n) != 0) return false;
  }
  return true;
}

// The archive as it is now, when there is one: open, locked against another
// node's change, and read the way PKUNZIP reads it.
struct CurrentArchive {
  UniqueFd fd;
  FileStatus status;
  std::optional<zipkit::ArchiveLayout> layout;
};

int OpenLockAndRead(const std::string& archive_host, const std::string& shown, zipkit::DosLineWriter& out,
                    CurrentArchive& archive) {
  auto opened = OpenForReading(archive_host, FollowLinks::kYes);
  if (!opened || !opened->status.IsRegular()) {
    out.Line("PKZIP: Can't open " + shown);
    return Code(ZipExit::kReadOnly);
  }
  archive.fd = std::move(opened->fd);
  archive.status = opened->status;
  if (archive.status.IsReadOnly()) {
    out.Line("PKZIP: " + shown + " is read-only; not changed");
    return Code(ZipExit::kReadOnly);
  }
  // Another node changing the same archive must wait its turn.
  if (!TryLockFile(archive.fd.get())) {
    out.Line("PKZIP: " + shown + " is in use; not changed");
    return Code(ZipExit::kReadOnly);
  }
  zipkit::FdRandomAccess file(archive.fd.get(), archive.status.size_bytes);
  auto read = zipkit::ReadArchiveLayout(file);
  if (!read) return ReportArchiveFault(out, shown, read.error().fault);
  // The same reading and the same checks as PKUNZIP's: what the test would
  // refuse is never rewritten, so no other view of it can be written back.
  if (const zipkit::ZipRefusal refusal = zipkit::CheckLocalHeaders(file, *read); !refusal.ok())
    return ReportArchiveFault(out, shown, refusal.fault);
  if (const zipkit::ZipRefusal refusal = zipkit::CheckWithSecondReader(file, *read); !refusal.ok())
    return ReportArchiveFault(out, shown, refusal.fault);
  archive.layout = std::move(read).value();
  return Code(ZipExit::kOk);
}

// The names of the command line and its list files, to act on and to leave out.
int GatherNames(const DosHost& host, const ZipOptions& options, zipkit::DosLineWriter& out,
                std::vector<std::string>& names, std::vector<std::string>& excluded) {
  std::string failed_list;
  for (const auto& [words, into] : {std::pair{&options.names, &names}, std::pair{&options.excluded, &excluded}}) {
    const ListStatus status = ExpandNames(host, *words, *into, failed_list);
    if (status == ListStatus::kNotFound) {
      out.Line("PKZIP: List file not found: " + UpperDos(failed_list));
      return Code(ZipExit::kFileNotFound);
    }
    if (status == ListStatus::kTooLarge) {
      out.Line("PKZIP: Too many names in " + UpperDos(failed_list));
      return Code(ZipExit::kTooManyMembers);
    }
  }
  if (options.action == ZipAction::kDelete && names.empty()) {
    out.Line("PKZIP: No files to delete were named");
    return Code(ZipExit::kNothingToDelete);
  }
  if (options.action == ZipAction::kAdd && names.empty() && !options.set_comment) {
    out.Line("PKZIP: Nothing to do");
    return Code(ZipExit::kNothingToDelete);
  }
  return Code(ZipExit::kOk);
}

// What the run changes: members that go, files that come, and the comment.
struct PlannedChange {
  std::vector<uint64_t> deletions;
  std::vector<Addition> additions;
  std::optional<std::string> new_comment;
};

int PlanMembers(const DosHost& host, const ZipOptions& options, const std::vector<std::string>& names,
                const std::vector<std::string>& excluded, const std::string& archive_host, const std::string& shown,
                const std::vector<zipkit::CentralEntry>& entries, zipkit::DosLineWriter& out, PlannedChange& plan) {
  if (options.action == ZipAction::kDelete) {
    for (uint64_t i = 0; i < entries.size(); ++i) {
      bool named = false;
      for (const std::string& pattern : names) named = named || MemberMatches(pattern, entries[i].name);
      if (named && !IsExcluded(excluded, entries[i].name)) plan.deletions.push_back(i);
    }
    if (!entries.empty() && plan.deletions.size() == entries.size()) {
      out.Line("PKZIP: Deleting every member would leave " + shown + " empty; not changed");
      return Code(ZipExit::kNothingToDelete);
    }
  } else {
    if (const int code = CollectAdditions(host, names, excluded, archive_host, out, plan.additions); code != 0)
      return code;
    for (Addition& addition : plan.additions) {
      for (uint64_t i = 0; i < entries.size() && !addition.replaces; ++i)
        if (UpperDos(entries[i].name) == addition.member_name) addition.replaces = i;
    }
  }
  uint64_t survivors = entries.size() - plan.deletions.size();
  for (const Addition& addition : plan.additions) survivors += addition.replaces ? 0 : 1;
  if (survivors > kMaxMembers) {
    out.Line("PKZIP: Too many members (at most 65535); " + shown + " not changed");
    return Code(ZipExit::kTooManyMembers);
  }
  if (survivors == 0) {
    out.Line("PKZIP: Nothing to add to " + shown);
    return Code(ZipExit::kFileNotFound);
  }
  return Code(ZipExit::kOk);
}

// Writes the changed members into the new file, each addition on its own
// progress line; gives the entries written.
zipkit::ZipResult<std::vector<zipkit::CentralEntry>> WriteMembers(const ZipOptions& options,
                                                                  const CurrentArchive& archive,
                                                                  const PlannedChange& plan,
                                                                  const std::string& comment, int out_fd,
                                                                  zipkit::DosLineWriter& out) {
  for (uint64_t index : plan.deletions) {
    const zipkit::CentralEntry& entry = archive.layout->entries[index];  // only an archive that exists loses members
    out.Line("Deleting: " + zipkit::DisplayName(entry.name, entry.HasUtf8Name()));
  }
  // The data in front of the first member (a self-extractor's program) is
  // copied first and the offsets count from where the old ones did, so the
  // program still finds its members.
  zipkit::ArchiveChange change;
  change.layout = archive.layout ? &*archive.layout : nullptr;
  change.original_fd = archive.fd.get();
  change.deletions = plan.deletions;
  change.comment = comment;
  std::vector<std::unique_ptr<AddLine>> lines;
  for (const Addition& addition : plan.additions) {
    const std::string verb = addition.replaces ? "Updating: " : "Adding: ";
    const std::string how = options.compression_level == 0 ? "  Storing " : "  Deflating ";
    lines.push_back(std::make_unique<AddLine>(out, verb + addition.member_name + how));
    zipkit::AddRequest request;
    request.member_name = addition.member_name;
    request.fd = addition.fd.get();
    request.size_bytes = addition.size_bytes;
    request.modified_seconds = addition.modified_seconds;
    request.compression_level = options.compression_level;
    request.replaces = addition.replaces;
    request.progress = lines.back().get();
    change.additions.push_back(request);
  }
  auto result = zipkit::WriteChangedArchive(change, out_fd);
  for (auto& line : lines) line->EndIfOpen();
  if (!result) return result.error();
  return std::move(result->entries);
}

}  // namespace

int RunZip(const ZipOptions& options, const DosHost& host, zipkit::DosLineWriter& out, int comment_fd) {
  // Locate: everything needed is gathered before anything is written.
  auto located = zipkit::LocateArchive(host, options.archive);
  if (!located) {
    out.Line("PKZIP: Bad archive name: " + UpperDos(options.archive));
    return Code(ZipExit::kBadName);
  }
  const std::string shown = located->shown;
  const std::string archive_host = located->resolved.host;
  const bool exists = located->exists;
  if (!exists && (options.action == ZipAction::kDelete || options.names.empty())) {
    out.Line("PKZIP: Can't find " + shown);
    return Code(ZipExit::kFileNotFound);
  }
  std::vector<std::string> names, excluded;
  if (const int code = GatherNames(host, options, out, names, excluded); code != 0) return code;

  // Lock and read the archive as it is.
  CurrentArchive archive;
  if (exists) {
    if (const int code = OpenLockAndRead(archive_host, shown, out, archive); code != 0) return code;
  }
  const std::vector<zipkit::CentralEntry> no_entries;
  const std::vector<zipkit::CentralEntry>& entries = archive.layout ? archive.layout->entries : no_entries;

  // Build the change.
  out.Line((exists ? "Updating ZIP: " : "Creating ZIP: ") + shown);
  PlannedChange plan;
  if (options.set_comment) {
    out.Line("Zip comment?  ");
    plan.new_comment = ReadComment(comment_fd);
    if (!plan.new_comment) {
      out.Line("PKZIP: The comment is longer than 65535 bytes; " + shown + " not changed");
      return Code(ZipExit::kBadSwitch);
    }
  }
  if (const int code = PlanMembers(host, options, names, excluded, archive_host, shown, entries, out, plan); code != 0)
    return code;
  const bool members_change = !plan.deletions.empty() || !plan.additions.empty();
  const bool comment_changes = plan.new_comment && (!archive.layout || *plan.new_comment != archive.layout->comment);
  if (!members_change && !comment_changes) return Code(ZipExit::kOk);  // nothing to do: the file stays as it was

  // Write the new file beside the old one.
  auto replacement = zipkit::ReplacementFile::CreateBeside(archive_host);
  if (!replacement) return ReportWriteFault(out, shown, replacement.error().fault);
  // A new archive without /Z gets no comment.
  const std::string comment = plan.new_comment ? *plan.new_comment : archive.layout ? archive.layout->comment : "";
  std::optional<std::vector<zipkit::CentralEntry>> written;
  if (members_change) {
    auto result = WriteMembers(options, archive, plan, comment, replacement->fd(), out);
    if (!result) return ReportWriteFault(out, shown, result.error().fault);
    written = std::move(result).value();
  } else if (const ZipFault fault = zipkit::CopyWithComment(archive.fd.get(), *archive.layout, replacement->fd(), comment);
             fault != ZipFault::kNone) {
    return ReportWriteFault(out, shown, fault);
  } else {
    written = archive.layout->entries;
  }

  // Verify it, then commit it in one rename.
  const uint64_t prefix_bytes = archive.layout ? archive.layout->PrefixBytes() : 0;
  const int original_fd = archive.fd.valid() ? archive.fd.get() : -1;
  if (!CheckNewArchive(replacement->fd(), original_fd, prefix_bytes, written ? &*written : nullptr)) {
    out.Line("PKZIP: The new archive did not check out; " + shown + " not changed");
    return Code(ZipExit::kDamaged);
  }
  const uint32_t mode = exists ? archive.status.mode : NewFileMode();
  std::optional<HostFileTime> modified;
  if (options.keep_date && exists) modified = archive.status.modified;
  if (const ZipFault fault = replacement->Commit(mode, modified); fault != ZipFault::kNone)
    return ReportWriteFault(out, shown, fault);
  return Code(ZipExit::kOk);
}

}  // namespace korvelin::pkzip
