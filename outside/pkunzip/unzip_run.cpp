#include "outside/pkunzip/unzip_run.h"

#include <algorithm>
#include <ctime>
#include <vector>

#include "outside/pkunzip/extract_target.h"
#include "outside/pkunzip/extraction_limit.h"
#include "outside/zipkit/archive_path.h"
#include "outside/zipkit/archive_reader.h"
#include "outside/zipkit/central_directory.h"
#include "outside/zipkit/second_reader.h"
#include "platform/comment_line.h"
#include "platform/dos_name.h"
#include "platform/host_disk.h"
#include "platform/host_file.h"
#include "platform/host_files.h"
#include "platform/host_io.h"

namespace korvelin::pkunzip {
namespace {

using zipkit::CentralEntry;
using zipkit::ZipFault;

int Code(UnzipExit exit) { return static_cast<int>(exit); }

int ReportArchiveFault(zipkit::DosLineWriter& out, const std::string& shown, ZipFault fault) {
  switch (fault) {
    case ZipFault::kNotZip:
      out.Line("PKUNZIP: " + shown + " is not a ZIP archive");
      return Code(UnzipExit::kDamaged);
    case ZipFault::kTruncated:
      out.Line("PKUNZIP: Unexpected end of file in " + shown);
      return Code(UnzipExit::kTruncated);
    case ZipFault::kTooLarge:
    case ZipFault::kNoMemory:
      out.Line("PKUNZIP: Not enough memory for the directory of " + shown);
      return Code(UnzipExit::kNoMemory);
    case ZipFault::kDamaged:
      out.Line("PKUNZIP: " + shown + " is damaged");
      return Code(UnzipExit::kDamaged);
    default:
      out.Line("PKUNZIP: " + shown + ": " + std::string(zipkit::FaultText(fault)));
      return Code(UnzipExit::kDamaged);
  }
}

int MemberExit(ZipFault fault) {
  switch (fault) {
    case ZipFault::kNone: return Code(UnzipExit::kOk);
    case ZipFault::kCrcMismatch:
    case ZipFault::kBadData:
    case ZipFault::kEncrypted: return Code(UnzipExit::kCrcError);
    case ZipFault::kTruncated: return Code(UnzipExit::kTruncated);
    case ZipFault::kNoMemory: return Code(UnzipExit::kNoMemory);
    default: return Code(UnzipExit::kDamaged);
  }
}

std::string MemberFailureText(ZipFault fault, const CentralEntry& entry) {
  switch (fault) {
    case ZipFault::kCrcMismatch: return "CRC ERROR";
    case ZipFault::kEncrypted: return "ENCRYPTED, CANNOT BE CHECKED";
    case ZipFault::kUnsupportedMethod: return "UNSUPPORTED METHOD " + std::to_string(entry.method);
    case ZipFault::kBadData: return "COMPRESSED DATA DAMAGED";
    case ZipFault::kSizeMismatch: return "SIZE DIFFERS FROM HEADER";
    case ZipFault::kTruncated: return "UNEXPECTED END OF FILE";
    default: {
      std::string text(zipkit::FaultText(fault));
      for (char& c : text) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
      return text;
    }
  }
}

const char* ExtractVerb(const CentralEntry& entry) {
  if (entry.method == zipkit::kMethodImploded) return "Exploding";
  if (entry.method == zipkit::kMethodShrunk) return "UnShrinking";
  return "Extracting";
}

std::string Shown(const CentralEntry& entry) { return zipkit::DisplayName(entry.name, entry.HasUtf8Name()); }

// Writes a member's bytes into its new file, within the extraction limit.
class FileSink final : public zipkit::ByteSink {
 public:
  enum class Stop { kNone, kLimit, kDisk };
  FileSink(int fd, ExtractionBudget& budget) : fd_(fd), budget_(budget) {}
  bool Write(const uint8_t* data, size_t n) override {
    if (!budget_.Take(n)) {
      stop_ = Stop::kLimit;
      return false;
    }
    if (!WriteFully(fd_, data, n)) {
      stop_ = Stop::kDisk;
      return false;
    }
    return true;
  }
  Stop stop() const { return stop_; }

 private:
  int fd_;
  ExtractionBudget& budget_;
  Stop stop_ = Stop::kNone;
};

// Counts a tested member's bytes against the test's bound and drops them.
class CountingSink final : public zipkit::ByteSink {
 public:
  explicit CountingSink(ExtractionBudget& budget) : budget_(budget) {}
  bool Write(const uint8_t*, size_t n) override { return budget_.Take(n); }

 private:
  ExtractionBudget& budget_;
};

// The most bytes one stage may produce: KORVELIN_EXTRACT_LIMIT, else 1 GB.
uint64_t MaximumBytes(const UnzipEnvironment& env, zipkit::DosLineWriter& out) {
  if (!env.extract_limit) return kDefaultMaximumBytes;
  if (auto parsed = ParseByteCount(*env.extract_limit)) return *parsed;
  out.Line(std::string("PKUNZIP: Warning! ") + kExtractLimitVariable + " is not a byte count; using 1G");
  return kDefaultMaximumBytes;
}

// The member's DOS date and time, as the host's local time.
void SetModified(int fd, const CentralEntry& entry) {
  std::tm tm{};
  tm.tm_year = ((entry.dos_date >> 9) & 0x7F) + 80;
  tm.tm_mon = ((entry.dos_date >> 5) & 0x0F) - 1;
  tm.tm_mday = entry.dos_date & 0x1F;
  tm.tm_hour = (entry.dos_time >> 11) & 0x1F;
  tm.tm_min = (entry.dos_time >> 5) & 0x3F;
  tm.tm_sec = (entry.dos_time & 0x1F) * 2;
  tm.tm_isdst = -1;
  if (tm.tm_mon < 0 || tm.tm_mon > 11 || tm.tm_mday == 0) return;  // no usable date stored
  const time_t when = mktime(&tm);
  if (when == static_cast<time_t>(-1)) return;
  (void)SetModifiedTime(fd, HostFileTime{when, 0});
}

int TestMembers(zipkit::ArchiveReader& reader, const zipkit::ArchiveLayout& layout, const UnzipEnvironment& env,
                zipkit::DosLineWriter& out) {
  // The test writes nothing, so only the byte bound applies, without the
  // free space; it stops a member that claims gigabytes before any is decoded.
  ExtractionBounds bounds;
  bounds.limit_bytes = MaximumBytes(env, out);
  bounds.max_files = UINT64_MAX;
  ExtractionBudget budget(bounds);
  auto limit_reached = [&](const std::string& name) {
    out.Line("PKUNZIP: Output limit of " + std::to_string(budget.limit_bytes()) + " bytes reached at " + name +
             "; stopped");
    return Code(UnzipExit::kDiskFull);
  };
  int worst = 0;
  CountingSink sink(budget);
  for (uint64_t i = 0; i < layout.entries.size(); ++i) {
    const CentralEntry& entry = layout.entries[i];
    if (entry.IsDirectory()) continue;
    if (budget.StartFile(entry.uncompressed_size) != ExtractionBudget::Exceeded::kNothing)
      return limit_reached(Shown(entry));
    const ZipFault fault = reader.ReadMember(entry, sink);
    if (fault == ZipFault::kStopped) return limit_reached(Shown(entry));
    if (fault == ZipFault::kNone) {
      out.Line("Testing: " + Shown(entry) + "  OK");
    } else {
      out.Line("Testing: " + Shown(entry) + "  " + MemberFailureText(fault, entry));
      worst = std::max(worst, MemberExit(fault));
    }
  }
  return worst;
}

// Copies bytes of the archive file into a sink. kStopped when the sink refused.
ZipFault CopyRange(const zipkit::RandomAccess& archive, uint64_t offset, uint64_t length, zipkit::ByteSink& sink) {
  std::vector<uint8_t> buffer(64 * 1024);
  while (length > 0) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(length, buffer.size()));
    if (!archive.ReadAt(offset, buffer.data(), n)) return ZipFault::kReadError;
    if (!sink.Write(buffer.data(), n)) return ZipFault::kStopped;
    offset += n;
    length -= n;
  }
  return ZipFault::kNone;
}

int ExtractMembers(zipkit::ArchiveReader& reader, const zipkit::RandomAccess& archive, const std::string& shown,
                   const zipkit::ArchiveLayout& layout, const std::string& target_host, const UnzipOptions& options,
                   const UnzipEnvironment& env, zipkit::DosLineWriter& out) {
  ExtractionBudget budget(BoundsFor(TargetDiskRoom(target_host), MaximumBytes(env, out)));
  using Exceeded = ExtractionBudget::Exceeded;
  auto limit_reached = [&](Exceeded what, const std::string& name) {
    const std::string bound = what == Exceeded::kFiles ? std::to_string(budget.max_files()) + " files"
                                                       : std::to_string(budget.limit_bytes()) + " bytes";
    out.Line("PKUNZIP: Extraction limit of " + bound + " reached at " + name + "; stopped");
    return Code(UnzipExit::kDiskFull);
  };

  ExtractTarget target(target_host, options.restore_directories);
  // The bytes in front of the first member (a self-extractor's program) are
  // what a downloader runs: they come out as a file of their own, so that the
  // scan reads them too. Made first, the name is never a member's.
  if (const uint64_t program_bytes = layout.PrefixBytes(); program_bytes > 0) {
    if (const Exceeded what = budget.StartFile(program_bytes); what != Exceeded::kNothing)
      return limit_reached(what, kProgramPartName);
    auto created = target.Create(kProgramPartName, false);
    if (!created) {
      out.Line("PKUNZIP: Cannot create " + std::string(kProgramPartName) + " in the target directory (" +
               std::string(zipkit::FaultText(created.error().fault)) + ")");
      return Code(UnzipExit::kDiskFull);
    }
    out.Line("Extracting: " + created->placement.shown + "  (program)");
    FileSink sink(created->fd.get(), budget);
    const ZipFault fault = CopyRange(archive, 0, program_bytes, sink);
    const bool closed = created->fd.Close().ok();
    if (fault != ZipFault::kNone || !closed) {
      (void)RemoveFile(created->placement.host_path);
      if (fault == ZipFault::kStopped && sink.stop() == FileSink::Stop::kLimit)
        return limit_reached(Exceeded::kBytes, created->placement.shown);
      if (fault == ZipFault::kReadError) return ReportArchiveFault(out, shown, fault);
      out.Line("PKUNZIP: Disk full writing " + created->placement.shown + "; stopped");
      return Code(UnzipExit::kDiskFull);
    }
  }

  int worst = 0;
  for (uint64_t i = 0; i < layout.entries.size(); ++i) {
    const CentralEntry& entry = layout.entries[i];
    if (entry.IsDirectory()) continue;
    if (entry.IsEncrypted()) {
      out.Line("PKUNZIP: " + Shown(entry) + " is encrypted and cannot be checked; not extracted");
      worst = std::max(worst, Code(UnzipExit::kCrcError));
      continue;
    }
    // A member that says it will not fit is not even begun.
    if (const Exceeded what = budget.Check(entry.uncompressed_size); what != Exceeded::kNothing)
      return limit_reached(what, Shown(entry));
    const size_t directories_before = target.DirectoriesMade();
    auto created = target.Create(entry.name, entry.HasUtf8Name());
    if (!created) {
      out.Line("PKUNZIP: Cannot create " + Shown(entry) + " in the target directory (" +
               std::string(zipkit::FaultText(created.error().fault)) + ")");
      return Code(UnzipExit::kDiskFull);
    }
    // The directories it needed cost a file and a block each, like the file itself.
    Exceeded charged = Exceeded::kNothing;
    for (size_t d = directories_before; d < target.DirectoriesMade() && charged == Exceeded::kNothing; ++d)
      charged = budget.StartFile(0);
    if (charged == Exceeded::kNothing) charged = budget.StartFile(entry.uncompressed_size);
    if (charged != Exceeded::kNothing) {
      created->fd.Reset();
      (void)RemoveFile(created->placement.host_path);
      return limit_reached(charged, created->placement.shown);
    }
    out.Line(std::string(ExtractVerb(entry)) + ": " + created->placement.shown);
    FileSink sink(created->fd.get(), budget);
    const ZipFault fault = reader.ReadMember(entry, sink);
    if (fault == ZipFault::kNone) SetModified(created->fd.get(), entry);
    const bool closed = created->fd.Close().ok();
    if (fault == ZipFault::kNone && closed) continue;
    // Nothing that failed stays behind half written.
    (void)RemoveFile(created->placement.host_path);
    if (fault == ZipFault::kStopped && sink.stop() == FileSink::Stop::kLimit) {
      return limit_reached(Exceeded::kBytes, created->placement.shown);
    }
    if (fault == ZipFault::kStopped || fault == ZipFault::kNone) {
      out.Line("PKUNZIP: Disk full writing " + created->placement.shown + "; stopped");
      return Code(UnzipExit::kDiskFull);
    }
    out.Line("PKUNZIP: " + Shown(entry) + ": " + MemberFailureText(fault, entry) + "; not extracted");
    worst = std::max(worst, MemberExit(fault));
  }
  return worst;
}

}  // namespace

int RunUnzip(const UnzipOptions& options, const DosHost& host, zipkit::DosLineWriter& out, const UnzipEnvironment& env) {
  auto located = zipkit::LocateArchive(host, options.archive);
  if (!located || !located->exists) {
    out.Line("PKUNZIP: Can't find " + (located ? located->shown : UpperDos(options.archive)));
    return Code(UnzipExit::kNotFound);
  }
  const std::string& shown = located->shown;

  std::string target_host;
  if (options.action == UnzipAction::kExtract) {
    if (options.target) {
      auto target = host.Resolve(*options.target);
      if (!target || !target->exists || !HostIsDirectory(target->host)) {
        out.Line("PKUNZIP: Target directory not found: " + UpperDos(*options.target));
        return Code(UnzipExit::kBadSwitch);
      }
      target_host = target->host;
    } else {
      target_host = host.CurrentHostDir();
    }
  }

  const auto opened = OpenForReading(located->resolved.host, FollowLinks::kYes);
  if (!opened || !opened->status.IsRegular()) {
    out.Line("PKUNZIP: Can't open " + shown);
    return Code(UnzipExit::kNotFound);
  }
  const int fd = opened->fd.get();
  const uint64_t size = opened->status.size_bytes;

  out.Line("Searching ZIP: " + shown);
  zipkit::FdRandomAccess file(fd, size);
  auto layout = zipkit::ReadArchiveLayout(file);
  if (!layout) return ReportArchiveFault(out, shown, layout.error().fault);
  for (std::string_view line : zipkit::CommentLines(layout->comment))
    out.Line(std::string{kCommentLineMark, ' '} + std::string(line));
  if (const zipkit::ZipRefusal refusal = zipkit::CheckLocalHeaders(file, *layout); !refusal.ok())
    return ReportArchiveFault(out, shown, refusal.fault);
  // An independent reader must find the same entries, should anything that
  // reads differently have slipped past our own checks.
  if (const zipkit::ZipRefusal refusal = zipkit::CheckWithSecondReader(file, *layout); !refusal.ok())
    return ReportArchiveFault(out, shown, refusal.fault);
  const bool any_file = std::any_of(layout->entries.begin(), layout->entries.end(),
                                    [](const CentralEntry& entry) { return !entry.IsDirectory(); });
  if (!any_file) {
    out.Line("PKUNZIP: No files in " + shown);
    return Code(UnzipExit::kNoMembers);
  }
  // Members are read where this one reading of the directory found them.
  zipkit::ArchiveReader reader(file);
  if (options.action == UnzipAction::kTest) return TestMembers(reader, *layout, env, out);
  return ExtractMembers(reader, file, shown, *layout, target_host, options, env, out);
}

}  // namespace korvelin::pkunzip
