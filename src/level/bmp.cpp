/*
 * Writes 8-bit BMP files. Both public functions build a full 256-entry colour table on the stack
 * and pass it to WriteBmp8, which writes header, table and rows in one pass. Bad sizes and missing
 * pixels or tables are refused before the file is opened, so an existing file of that name stays
 * untouched.
 */
#include "level/bmp.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "base/log.h"

namespace qe {

namespace {

// Stores the low byte first whatever the host's byte order, as BMP fields require.
void PutU16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

void PutU32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

// `palette` is the full 1024-byte colour table; `important` the header's
// important-colour count.
bool WriteBmp8(const std::string& path, int width, int height, const uint8_t* pixels,
               const uint8_t* palette, uint32_t important) {
  if (width < 0 || height < 0) {
    LogMessage("\nBMP %s: invalid size %d x %d\n", path.c_str(), width, height);
    return false;
  }
  // Computed in 64 bits so the limit check below sees the true total. A 5 x 3 image has 8-byte
  // rows, 24 image bytes and a 1102-byte file.
  const uint64_t rowSize = BmpRowSize(static_cast<uint32_t>(width));
  const uint64_t imageSize = rowSize * static_cast<uint64_t>(height);
  if (imageSize + kBmp8PixelOffset > 0xFFFFFFFFull) {
    LogMessage("\nBMP %s: %d x %d is too large for the format\n", path.c_str(), width, height);
    return false;
  }
  // An image with a zero side needs no pixels: its file ends after the colour table.
  if (!pixels && width > 0 && height > 0) {
    LogMessage("\nBMP %s: no pixels\n", path.c_str());
    return false;
  }

  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    std::printf("\nFailure opening file!");
    std::fflush(stdout);
    return false;
  }

  uint8_t head[kBmp8PixelOffset] = {};
  head[0] = 'B';
  head[1] = 'M';
  PutU32(head + 2, static_cast<uint32_t>(imageSize + kBmp8PixelOffset));
  PutU32(head + 10, kBmp8PixelOffset);
  PutU32(head + 14, 40);
  PutU32(head + 18, static_cast<uint32_t>(width));
  PutU32(head + 22, static_cast<uint32_t>(height));
  PutU16(head + 26, 1);
  PutU16(head + 28, 8);
  PutU32(head + 30, 0);
  PutU32(head + 34, static_cast<uint32_t>(imageSize));
  PutU32(head + 38, 2834);
  PutU32(head + 42, 2834);
  PutU32(head + 46, 256);
  PutU32(head + 50, important);
  std::memcpy(head + 54, palette, 1024);

  bool ok = std::fwrite(head, 1, sizeof head, f) == sizeof head;
  // Zeroed once; the loop overwrites only the first w bytes, so the padding stays zero in each
  // row.
  std::vector<uint8_t> row(static_cast<size_t>(rowSize), 0);
  const size_t w = static_cast<size_t>(width);
  for (int y = 0; ok && y < height; ++y) {
    if (w) std::memcpy(row.data(), pixels + size_t(y) * w, w);
    ok = std::fwrite(row.data(), 1, row.size(), f) == row.size();
  }
  // Closing flushes buffered data, so a full disk may show only here. It runs after a failed write
  // too, to release the handle.
  const bool closed = std::fclose(f) == 0;
  if (!ok || !closed) {
    LogMessage("\nBMP %s: writing the file failed\n", path.c_str());
    return false;
  }
  return true;
}

}  // namespace

bool WriteGreyBmp8(const std::string& path, int width, int height, const uint8_t* pixels) {
  uint8_t palette[1024];
  for (int i = 0; i < 256; ++i) {
    palette[i * 4 + 0] = uint8_t(i);
    palette[i * 4 + 1] = uint8_t(i);
    palette[i * 4 + 2] = uint8_t(i);
    palette[i * 4 + 3] = 0;
  }
  return WriteBmp8(path, width, height, pixels, palette, 256);
}

bool WritePalettedBmp8(const std::string& path, int width, int height, int colourCount,
                       const uint8_t* colourTable, const uint8_t* pixels) {
  uint8_t palette[1024] = {};
  // Clamps to 0..256, keeping the copy inside the palette: -3 gives 0, 300 gives 256. With 0, a
  // null table is accepted.
  const int n = colourCount < 1 ? 0 : (colourCount > 256 ? 256 : colourCount);
  if (n && !colourTable) {
    LogMessage("\nBMP %s: no colour table\n", path.c_str());
    return false;
  }
  if (n) std::memcpy(palette, colourTable, size_t(n) * 4);
  const uint32_t important = static_cast<uint32_t>(n);
  return WriteBmp8(path, width, height, pixels, palette, important);
}

}  // namespace qe
