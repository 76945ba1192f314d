#pragma once

#include <string>
#include <string_view>

#include "fileio/file_ops.h"

namespace korvelin {

// The name a failed upload with a long host name takes: its own name with the
// failure extension in place of its own (broken_upload_v2.zip becomes
// broken_upload_v2.BAD); attempt n above 0 puts n before the dot, for when
// that name is taken. Never longer than a host name may be.
std::string FailureHostName(std::string_view host_name, std::string_view extension, int attempt);

enum class LongNameRename { kNotLong, kRenamed, kFailed };

// Gives a failed upload that has a long host name its failure extension and
// keeps its long name, on the first of FailureHostName's names that is free;
// kFailed after "Unable to Rename File!" when none can be taken. kNotLong,
// with nothing done, for an upload whose host name fits 8.3: the DOS rename
// is for that.
LongNameRename RenameLongNamedUpload(FileOps& files, std::string_view dos_path, std::string_view extension);

}  // namespace korvelin
