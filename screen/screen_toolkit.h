#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/console.h"
#include "platform/text_attribute.h"

namespace korvelin {

// The screen primitives. They write cells directly: they do not move the
// cursor and do not scroll. Rows and columns are 1-based. The page argument
// is accepted for the callers' sake; this screen has only page 0.

// TextAttribute, the colour rule of every attribute handed to these
// primitives, is in platform/text_attribute.h: the console uses it too.

// A frame on the outer rows and columns, the inside filled with blanks, all in
// the attribute. Styles: 1 single line, 2 double line, 3 single top and
// bottom with double sides, 4 double top and bottom with single sides; any
// other style paints the area blank without a frame.
void DrawBox(Console& console, int top, int left, int bottom, int right, int style, uint8_t attribute, int page);

// The size in bytes of the buffer for a rectangle: two bytes per cell.
size_t ScreenRectBytes(int top, int left, int bottom, int right);

// Copies the rectangle's cells, corners included, row by row into the
// caller's buffer, each cell as character then attribute; and back. A buffer
// smaller than ScreenRectBytes is a caller's bug: only what fits is copied.
void SaveScreenRect(const Console& console, int top, int left, int bottom, int right, int page,
                    std::span<uint8_t> buffer);
void RestoreScreenRect(Console& console, int top, int left, int bottom, int right, int page,
                       std::span<const uint8_t> buffer);

}  // namespace korvelin
