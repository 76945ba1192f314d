#pragma once

namespace korvelin {

// PKUNZIP shows each line of an archive comment behind this byte (a vertical
// bar in code page 437) and a blank. The output filter tells the comment from
// the tool's own lines by it, so no comment can pass for a tool's report line,
// whatever it says; no line of the tool's own begins with it.
inline constexpr char kCommentLineMark = '\xB3';

}  // namespace korvelin
