/*
 * Loads a level's texture directory into descriptors, palettes and an id map, then answers lookups
 * by texture id. ReadTextureDirectory reads the bytes and hands them to ParseTextureDirectory,
 * which checks counts and records against the data length and leaves the containers empty on
 * failure. A texture name becomes an id through TextureId or FindTextureVariant, FindTexture turns
 * the id into a descriptor index, and PaletteFor picks that descriptor's palette. The lookups rely
 * on the parser keeping descriptors in file order and putting the fallback palette last.
 */
#include "texture/texture_file.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>

#include "base/log.h"
#include "platform/files.h"

namespace qe {

// The bit pattern of each value goes into the hash, so a value that differs only in rounding gives
// another id. The order decides which variant wins when the directory holds several.
const float kTextureVariantValues[7] = {1.0f, 1.2f, 0.9f, 0.5f, 0.2f, 0.0f, 0.1f};

namespace {

// Builds the value low byte first, so unaligned offsets and the host's byte order do not matter:
// 30 01 00 00 gives 0x130. It checks no bounds; callers make sure four bytes exist at the offset.
uint32_t U32At(const uint8_t* data, size_t offset) {
  return uint32_t(data[offset]) | uint32_t(data[offset + 1]) << 8 |
         uint32_t(data[offset + 2]) << 16 | uint32_t(data[offset + 3]) << 24;
}

std::vector<uint8_t> FallbackPalette() {
  std::vector<uint8_t> entries(kFallbackPaletteSize * 4);
  for (size_t i = 0; i < kFallbackPaletteSize; ++i) {
    entries[i * 4 + 0] = 210;  // blue
    entries[i * 4 + 1] = 255;  // green
    entries[i * 4 + 2] = 0;    // red
    entries[i * 4 + 3] = 0;
  }
  return entries;
}

// Needs kTextureDescriptorSize readable bytes at p, which the table check in ParseTextureDirectory
// ensures. The words at 0, 24 and 44 are skipped.
TextureDescriptor ReadDescriptor(const uint8_t* p) {
  TextureDescriptor d;
  d.pixelOffset = U32At(p, 4);
  d.width = U32At(p, 8);
  d.height = U32At(p, 12);
  d.rowStride = U32At(p, 16);
  d.bitsPerTexel = U32At(p, 20);
  d.transparent = U32At(p, 28);
  d.bumpVariant = U32At(p, 32);
  d.kindFlags = U32At(p, 36);
  // The stored word is taken as signed: 0xFFFFFFFF becomes -1, which PaletteFor maps to the
  // fallback.
  d.paletteIndex = static_cast<int32_t>(U32At(p, 40));
  d.textureId = U32At(p, 48);
  d.reducedWidth = U32At(p, 52);
  return d;
}

// The smallest palette record: three words before and one after the entries.
constexpr size_t kPaletteRecordOverhead = 16;

}  // namespace

void TextureFile::Clear() {
  descriptors.clear();
  descriptors.shrink_to_fit();
  palettes.clear();
  palettes.shrink_to_fit();
  paletteSizes.clear();
  paletteSizes.shrink_to_fit();
  idIndex.clear();
  texelSource.reset();
}

size_t TextureFile::PaletteFor(const TextureDescriptor& descriptor) const {
  // The parser appends the fallback last, so with three palettes from the file the list holds
  // four, and -1, 3 and 9 all give 3. While the list is empty, the 0 returned indexes nothing.
  const size_t fallback = palettes.empty() ? 0 : palettes.size() - 1;
  if (descriptor.paletteIndex < 0) return fallback;
  const size_t index = static_cast<size_t>(descriptor.paletteIndex);
  return index < palettes.size() ? index : fallback;
}

bool ParseTextureDirectory(const uint8_t* data, size_t size, TextureFile& out, std::string& error) {
  out.descriptors.clear();
  out.palettes.clear();
  out.paletteSizes.clear();
  out.idIndex.clear();
  error.clear();

  if (!data || size < kTextureDirectoryHeaderSize) {
    error = FormatText("file of %zu bytes is shorter than its header", size);
    return false;
  }
  const uint32_t version = U32At(data, 0);
  if (version != kTextureDirectoryVersion) {
    error = FormatText("version tag 0x%X is not 0x130", version);
    return false;
  }
  // Tested below by dividing the remaining bytes rather than multiplying the count, so a huge
  // count cannot overflow the check. A 1000-byte file with its table at 800 has room for 200 / 56
  // = 3 descriptors.
  const uint64_t tableOffset = U32At(data, 8);
  const uint64_t descriptorCount = U32At(data, 12);
  const uint64_t paletteCount = U32At(data, 20);

  // Every count is checked against the bytes actually present before
  // anything is sized by it.
  if (tableOffset > size || descriptorCount > (size - tableOffset) / kTextureDescriptorSize) {
    error =
        FormatText("descriptor table of %llu entries at offset %llu runs past the end (%zu bytes)",
                   static_cast<unsigned long long>(descriptorCount),
                   static_cast<unsigned long long>(tableOffset), size);
    return false;
  }
  // Only a lower bound, since entries are not counted yet: 100 bytes admit at most (100 - 32) / 16
  // = 4 records. It limits the reserve calls below and ensures that size reaches
  // kTexturePalettesOffset before the loop subtracts.
  if (paletteCount > 0 &&
      (size < kTexturePalettesOffset ||
       paletteCount > (size - kTexturePalettesOffset) / kPaletteRecordOverhead)) {
    error = FormatText("%llu palette records do not fit in %zu bytes",
                       static_cast<unsigned long long>(paletteCount), size);
    return false;
  }

  out.descriptors.resize(static_cast<size_t>(descriptorCount));
  for (size_t i = 0; i < out.descriptors.size(); ++i) {
    const TextureDescriptor d =
        ReadDescriptor(data + static_cast<size_t>(tableOffset) + i * kTextureDescriptorSize);
    out.descriptors[i] = d;
    // Reduced copies stay out of the map; FindTexture reaches them by walking on from the
    // full-size descriptor.
    if (d.reducedWidth == 0) out.idIndex[d.textureId] = static_cast<int>(i);
  }

  out.palettes.reserve(static_cast<size_t>(paletteCount) + 1);
  out.paletteSizes.reserve(static_cast<size_t>(paletteCount) + 1);
  size_t pos = kTexturePalettesOffset;
  for (uint64_t p = 0; p < paletteCount; ++p) {
    // The subtraction cannot wrap: the check before the loop covers the first record, and each
    // pass leaves pos no larger than size.
    if (size - pos < 12) {
      error = FormatText("palette %llu at offset %zu runs past the end",
                         static_cast<unsigned long long>(p), pos);
      out.descriptors.clear();
      out.idIndex.clear();
      out.palettes.clear();
      out.paletteSizes.clear();
      return false;
    }
    const uint64_t entries = U32At(data, pos + 4);
    pos += 12;
    // The first test keeps entries * 4 within the remaining bytes, so the second cannot wrap. With
    // 40 bytes left, 9 entries pass (36 bytes plus the closing word) and 10 fail.
    if (entries > (size - pos) / 4 || size - pos - entries * 4 < 4) {
      error =
          FormatText("palette %llu of %llu entries runs past the end",
                     static_cast<unsigned long long>(p), static_cast<unsigned long long>(entries));
      out.descriptors.clear();
      out.idIndex.clear();
      out.palettes.clear();
      out.paletteSizes.clear();
      return false;
    }
    out.paletteSizes.push_back(static_cast<uint32_t>(entries));
    out.palettes.emplace_back(data + pos, data + pos + entries * 4);
    pos += static_cast<size_t>(entries) * 4 + 4;
  }
  out.palettes.push_back(FallbackPalette());
  out.paletteSizes.push_back(static_cast<uint32_t>(kFallbackPaletteSize));
  return true;
}

bool ReadTextureDirectory(TextureFile& file, const std::string& path) {
  file.descriptors.clear();
  file.palettes.clear();
  file.paletteSizes.clear();
  file.idIndex.clear();
  if (path.empty()) return false;
  // Only a regular file is a texture directory; a FIFO would block the read.
  const int fd = OpenRegularFile(path);
  if (fd < 0) {
    TraceMessage("\nTexture directory '%s' cannot be opened", path.c_str());
    return false;
  }
  // The directory is small (descriptors and palettes only), so it is read
  // whole and parsed from memory, where every offset can be checked. A file
  // far larger than any directory is refused rather than read into memory.
  struct stat st {};
  const bool sized = ::fstat(fd, &st) == 0 && st.st_size >= 0;
  if (!sized || static_cast<uint64_t>(st.st_size) > kMaxTextureDirectoryBytes) {
    TraceMessage("\nTexture directory '%s' is not a texture directory (%lld bytes)", path.c_str(),
                 static_cast<long long>(sized ? st.st_size : -1));
    ::close(fd);
    return false;
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(st.st_size));
  size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  // Without this, the unread zero-filled rest would pass for file content. The parser then judges
  // only the bytes that arrived.
  bytes.resize(got);
  std::string error;
  if (!ParseTextureDirectory(bytes.data(), bytes.size(), file, error)) {
    TraceMessage("\nTexture directory '%s': %s", path.c_str(), error.c_str());
    return false;
  }
  return true;
}

uint32_t TextureId(float value, const std::string& first, const std::string& second) {
  std::string text = first + second;
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
    else if (c == '\\')
      c = '/';
  }
  uint32_t bits = 0;
  static_assert(sizeof(bits) == sizeof(value), "float must be 32 bits");
  std::memcpy(&bits, &value, sizeof bits);
  // Low byte first whatever the host: 1.0f is 0x3F800000 and is hashed as 00 00 80 3F.
  const uint8_t tail[4] = {uint8_t(bits), uint8_t(bits >> 8), uint8_t(bits >> 16),
                           uint8_t(bits >> 24)};
  uLong crc = crc32(0L, Z_NULL, 0);
  // zlib takes the length as uInt; names are short, but feed long ones in
  // pieces rather than truncate the length.
  const auto* bytes = reinterpret_cast<const Bytef*>(text.data());
  size_t left = text.size();
  while (left > 0) {
    const uInt piece = static_cast<uInt>(left > 0x40000000u ? 0x40000000u : left);
    crc = crc32(crc, bytes, piece);
    bytes += piece;
    left -= piece;
  }
  crc = crc32(crc, tail, 4);
  return static_cast<uint32_t>(crc);
}

int FindTexture(const TextureFile& file, uint32_t id, int maxTexDim) {
  const auto found = file.idIndex.find(id);
  if (found == file.idIndex.end()) return -1;
  const int index = found->second;
  if (index < 0 || static_cast<size_t>(index) >= file.descriptors.size()) return -1;
  const TextureDescriptor& full = file.descriptors[static_cast<size_t>(index)];
  // A limit below 1 would never be reached by halving.
  const uint32_t limit = maxTexDim < 1 ? 1u : static_cast<uint32_t>(maxTexDim);
  uint32_t w = full.width, h = full.height;
  if (w <= limit && h <= limit) {
    if (full.UsableSize()) return index;
    TraceMessage("\nTexture %d (%ux%u) has an unusable size", index, full.width, full.height);
    return -1;
  }
  // Both sides are halved together until both fit, so the longer one decides: 256x128 at a limit
  // of 64 becomes 64x32, and a copy of width 64 is wanted.
  while (w > limit || h > limit) {
    w /= 2;
    h /= 2;
  }
  for (size_t i = static_cast<size_t>(index); i < file.descriptors.size(); ++i) {
    const TextureDescriptor& d = file.descriptors[i];
    // The copies must follow the full-size descriptor directly; the first other id ends the
    // search, and a copy stored beyond it is not found.
    if (d.textureId != id) break;
    if ((d.reducedWidth & 0xFFu) == w && d.UsableSize()) return static_cast<int>(i);
  }
  // No reduced copy fits: the full-size image is drawn larger than the limit.
  if (full.UsableSize()) return index;
  TraceMessage("\nTexture %d (%ux%u) has an unusable size and no reduced copy of width %u", index,
               full.width, full.height, w);
  return -1;
}

int FindTexture(const TextureFile& file, uint32_t id) {
  return FindTexture(file, id, file.MaxTexDim);
}

uint32_t FindTextureVariant(const TextureFile& file, const std::string& first,
                            const std::string& second) {
  uint32_t id = 0;
  // The first value that hits wins. An id stored only as reduced copies is not in idIndex, so it
  // counts as not held.
  for (float value : kTextureVariantValues) {
    id = TextureId(value, first, second);
    if (file.idIndex.count(id)) return id;
  }
  // The last id tried is not held, so the lookup that follows fails.
  return id;
}

}  // namespace qe
