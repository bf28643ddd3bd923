/*
 * Lays out a texture set as two byte buffers, one for the directory and one for the texels. Each
 * image's rows go into the texel buffer first, and the offset where they start goes into that
 * image's descriptor, which ties the two together. The table offset and descriptor count are not
 * known when the header is written, so they are patched in later. Writing to disk reuses the
 * in-memory build.
 */
#include "demo/texture_files.h"

#include "demo/byte_writer.h"
#include "texture/texture_file.h"

namespace qe {
namespace fixture {

uint32_t TextureSpec::Id() const {
  return hasId ? id : TextureId(value, first, second);
}

namespace {

// Appends one image's rows to the .swp image and returns where they start.
uint32_t PutImage(ByteWriter& swp, const ImageSpec& image, uint32_t bits, uint32_t padding) {
  const uint32_t start = static_cast<uint32_t>(swp.Size());
  const size_t texels = size_t(image.width) * image.height;
  for (uint32_t y = 0; y < image.height; ++y) {
    for (uint32_t x = 0; x < image.width; ++x) {
      const size_t i = size_t(y) * image.width + x;
      // Missing texels are written as zero, so an image may give fewer than width times height, or
      // none.
      const uint16_t v = i < image.texels.size() && i < texels ? image.texels[i] : 0;
      // Other bit depths store no texel bytes, in line with the zero bytes per texel in the
      // descriptor; the row padding is still written.
      if (bits == 16)
        swp.PutU16(v);
      else if (bits == 8)
        swp.PutU8(static_cast<uint8_t>(v));
    }
    swp.PutZeros(padding, 0xEE);  // padding must never be read as texels
  }
  return start;
}

// Writes fourteen 32-bit fields, 56 bytes, whose order must agree with the kDesc offsets in the
// header.
void PutDescriptor(ByteWriter& pid, const TextureSpec& t, const ImageSpec& image,
                   uint32_t pixelOffset, uint32_t reducedWidth) {
  const uint32_t bytesPerTexel = t.bitsPerTexel == 16 ? 2 : t.bitsPerTexel == 8 ? 1 : 0;
  pid.PutU32(0xD0D0D0D0);  // not interpreted
  pid.PutU32(pixelOffset);
  pid.PutU32(image.width);
  pid.PutU32(image.height);
  // Distance between row starts, padding included: 5 texels of 16 bits with 3 padding bytes give
  // 13.
  pid.PutU32(image.width * bytesPerTexel + t.rowPadding);
  pid.PutU32(t.bitsPerTexel);
  pid.PutU32(0);
  pid.PutU32(t.transparent ? 1 : 0);
  pid.PutU32(t.bumpVariant ? 1 : 0);
  pid.PutU32(t.kindFlags);
  pid.PutI32(t.paletteIndex);
  pid.PutU32(0);
  pid.PutU32(t.Id());
  pid.PutU32(reducedWidth);
}

}  // namespace

TextureFileBytes BuildTextureFiles(const TextureSetSpec& spec) {
  TextureFileBytes out;
  ByteWriter pid, swp;
  pid.PutU32(kTextureDirectoryVersion);
  pid.PutU32(0);
  const size_t tableField = pid.PutU32(0);
  const size_t countField = pid.PutU32(0);
  pid.PutU32(0);
  pid.PutU32(static_cast<uint32_t>(spec.palettes.size()));
  pid.PutZeros(8);
  for (const PaletteSpec& palette : spec.palettes) {
    pid.PutU32(0);
    pid.PutU32(static_cast<uint32_t>(palette.colours.size()));
    pid.PutU32(0);
    for (const Rgb& c : palette.colours) {
      pid.PutU8(c.b);
      pid.PutU8(c.g);
      pid.PutU8(c.r);
      pid.PutU8(0x77);  // the fourth byte is not read
    }
    pid.PutU32(0);
  }
  pid.PadTo(4);
  // One palette of two colours takes 24 bytes after the 32-byte header, so the table then starts
  // at 56.
  pid.PatchU32(tableField, static_cast<uint32_t>(pid.Size()));
  uint32_t count = 0;
  for (const TextureSpec& t : spec.textures) {
    // Reduced copies take indices too: after a texture with two of them, the next texture starts
    // at index 3.
    out.firstDescriptor.push_back(static_cast<int>(count));
    PutDescriptor(pid, t, t.image, PutImage(swp, t.image, t.bitsPerTexel, t.rowPadding), 0);
    ++count;
    for (const ImageSpec& reduced : t.reduced) {
      PutDescriptor(pid, t, reduced, PutImage(swp, reduced, t.bitsPerTexel, t.rowPadding),
                    reduced.width);
      ++count;
    }
  }
  pid.PatchU32(countField, count);
  out.pid = pid.Take();
  out.swp = swp.Take();
  return out;
}

bool WriteTextureFiles(const TextureSetSpec& spec, const std::string& pidPath,
                       const std::string& swpPath) {
  const TextureFileBytes files = BuildTextureFiles(spec);
  ByteWriter pid, swp;
  pid.PutBytes(files.pid);
  swp.PutBytes(files.swp);
  // The texel file is not attempted when the directory fails to write, so false can leave one file
  // without the other.
  return pid.WriteFile(pidPath) && swp.WriteFile(swpPath);
}

TextureSpec SolidTexture(const std::string& first, const std::string& second, uint32_t width,
                         uint32_t height, uint16_t index) {
  TextureSpec t;
  t.first = first;
  t.second = second;
  t.image.width = width;
  t.image.height = height;
  t.image.texels.assign(size_t(width) * height, index);
  return t;
}

size_t DescriptorOffset(const TextureFileBytes& files, int index) {
  // Reads the table offset from the bytes themselves, so overwriting that field first changes the
  // result.
  return GetU32(files.pid, kPidDescriptorTableOffsetField) + size_t(index) * kTextureDescriptorSize;
}

void SetU32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace fixture
}  // namespace qe
