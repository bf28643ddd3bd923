#pragma once
// Uncompressed 8-bit Windows BMP files: a 14-byte file header, a 40-byte
// information header, a 256-entry colour table and the pixel rows, each row
// padded with zero bytes to a multiple of 4. Rows are written in the order
// the caller passes them, which is their order in the file (the format keeps
// the bottom row first).

#include <cstdint>
#include <string>

namespace qe {

constexpr uint32_t kBmp8PixelOffset = 1078;  // 14 + 40 + 256 * 4

// Bytes per stored row: the width rounded up to a multiple of 4.
constexpr uint32_t BmpRowSize(uint32_t width) {
  return (width + 3u) & ~3u;
}

// `pixels` holds width x height bytes, rows without padding. The colour
// table is entry i = (i, i, i, 0). False, with "\nFailure opening file!" on
// the standard output, when the file cannot be created; false as well (debug
// log line) for negative sizes, an image too large for the format, missing
// pixels or a failed write.
bool WriteGreyBmp8(const std::string& path, int width, int height, const uint8_t* pixels);

// As WriteGreyBmp8 with a colour table: the first `colourCount` entries of
// `colourTable` (4 bytes each, written as passed in) and zero entries for
// the rest of the 256; with a count below 1 all 256 are zero. Counts above
// 256 are taken as 256. The header's important-colour count is the count
// used. A positive count with no table is refused (false, debug log line).
bool WritePalettedBmp8(const std::string& path, int width, int height, int colourCount,
                       const uint8_t* colourTable, const uint8_t* pixels);

}  // namespace qe
