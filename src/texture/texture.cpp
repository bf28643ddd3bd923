/*
 * Turns the images of a level's texel file into GL textures on demand and keeps their memory under
 * a ceiling. The caches hand out empty Texture objects; a later load works out how often the image
 * must be halved to fit, decodes it at that size into RGBA and, if wanted, normals, and passes the
 * pixels to the backend through Create. The TextureStore is the shared state: Create adds to its
 * memoryInUse, Release takes the bytes off again, and the next load's reduction depends on what is
 * left. A texture therefore needs its store set before Create, or its bytes are not counted.
 */
#include "texture/texture.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "base/counters.h"
#include "base/log.h"
#include "scene/material.h"
#include "texture/texel_decoding.h"
#include "texture/texture_file.h"

namespace qe {

namespace {

// Creates nothing: what a program without GL textures gets.
class NoTextureBackend : public TextureBackend {
 public:
  unsigned CreateTexture(int, int, const uint8_t*) override { return 0; }
  void DeleteTexture(unsigned) override {}
};

TextureBackend* gDefaultBackend = nullptr;

// Resolved afresh at each call, so a GL name is deleted through whichever backend is current then,
// not necessarily the one that made it. Switch backends only while the store has no live GL
// textures.
TextureBackend& BackendOf(const TextureStore* store) {
  return store && store->backend ? *store->backend : DefaultTextureBackend();
}

using TextureCache = std::map<int, std::unique_ptr<Texture>>;

}  // namespace

bool TextureHasAlpha(const Texture& texture) {
  return texture.hasAlpha;
}

bool TextureHasAlpha(const Texture* texture) {
  return texture != nullptr && texture->hasAlpha;
}

namespace {

bool ValidIndex(const TextureFile& file, int index) {
  return index >= 0 && static_cast<size_t>(index) < file.descriptors.size();
}

Texture* Find(const TextureCache& cache, int index) {
  const auto it = cache.find(index);
  return it == cache.end() ? nullptr : it->second.get();
}

}  // namespace

// --- Texture -------------------------------------------------------------------

Texture::~Texture() {
  Release();
}

// Runs from the destructor and from Create. A second call does nothing, because the name and the
// byte count are zeroed. The subtraction is clamped to memoryInUse, since an unsigned total going
// below zero would wrap to a huge value and leave no room for later textures.
void Texture::Release() {
  if (glName != 0) BackendOf(store).DeleteTexture(glName);
  glName = 0;
  if (store) store->memoryInUse -= std::min(memoryBytes, store->memoryInUse);
  memoryBytes = 0;
}

bool Texture::Create(int width, int height, const uint8_t* rgba) {
  if (!rgba || width < 1 || height < 1 || width > static_cast<int>(kMaxTextureSide) ||
      height > static_cast<int>(kMaxTextureSide))
    return false;
  // Comes after the argument checks, so a rejected call leaves an existing texture alone, and
  // before creation, so the old GL name is not lost and its bytes leave the total. If the backend
  // then fails, the texture is empty and counts nothing.
  Release();
  glName = BackendOf(store).CreateTexture(width, height, rgba);
  if (glName == 0) return false;
  memoryBytes = TextureMemoryBytes(width, height);
  if (store) store->memoryInUse += memoryBytes;
  return true;
}

// --- Texture memory ceiling --------------------------------------------------------

size_t TextureMemoryBytes(int width, int height) {
  if (width < 1 || height < 1) return 0;
  // For example, 100 x 30 rounds up to 128 x 32, whose levels take 16384 + 4096 + 1024 + 256 + 64
  // + 16 + 8 + 4 = 21852 bytes.
  uint64_t w = 1, h = 1;
  while (w < static_cast<uint64_t>(width)) w <<= 1;
  while (h < static_cast<uint64_t>(height)) h <<= 1;
  // Every level of the chain down to 1 x 1, four bytes per texel.
  uint64_t bytes = 0;
  for (;;) {
    bytes += w * h * 4;
    if (w == 1 && h == 1) break;
    // A side that reaches 1 stays there while the other goes on halving; if it fell to 0, the exit
    // test would never hold.
    w = w > 1 ? w / 2 : 1;
    h = h > 1 ? h / 2 : 1;
  }
  return static_cast<size_t>(bytes);
}

size_t TextureMemoryInUse(const TextureStore& store) {
  return store.memoryInUse;
}
size_t TextureMemoryCeiling(const TextureStore& store) {
  return store.memoryCeiling;
}

size_t SetTextureMemoryCeiling(TextureStore& store, size_t bytes) {
  const size_t previous = store.memoryCeiling;
  store.memoryCeiling = bytes;
  return previous;
}

// Tries k = 0, 1, 2 and so on until the copies fit. With 1048576 bytes left, a 512 x 512 image
// needs 1398100 and is refused at k = 0, while 256 x 256 needs 349524, so one or two copies give
// 1; four copies need 1398096 there and give 2.
int TextureReductionWithinCeiling(const TextureStore& store, uint32_t width, uint32_t height,
                                  int copies) {
  const size_t inUse = store.memoryInUse, ceiling = store.memoryCeiling;
  // The ceiling may be set below what is already in use; the unsigned difference would then wrap,
  // so the room left counts as 0.
  const size_t left = inUse < ceiling ? ceiling - inUse : 0;
  const uint64_t n = copies < 1 ? 1u : static_cast<uint64_t>(copies);
  // Shifting a 32-bit value by 32 is undefined, so k ends at 31.
  for (int k = 0; k < 32; ++k) {
    const uint32_t w = std::max<uint32_t>(width >> k, 1u);
    const uint32_t h = std::max<uint32_t>(height >> k, 1u);
    if (n * TextureMemoryBytes(static_cast<int>(w), static_cast<int>(h)) <= left) return k;
    if (w == 1 && h == 1) break;
  }
  return -1;
}

std::string TextureCeilingMessage(const TextureStore& store) {
  return FormatText(
      "Texture memory limit of %zu MB reached: further textures are reduced or left out",
      store.memoryCeiling >> 20);
}

TextureBackend* SetTextureBackend(TextureStore& store, TextureBackend* backend) {
  // Not null even when no backend was installed: it is then the default one. Handing it back later
  // fixes that backend in the store, which no longer follows a change of default.
  TextureBackend* previous = &BackendOf(&store);
  store.backend = backend;
  return previous;
}

TextureBackend& DefaultTextureBackend() {
  static NoTextureBackend none;
  return gDefaultBackend ? *gDefaultBackend : none;
}

void SetDefaultTextureBackend(TextureBackend* backend) {
  gDefaultBackend = backend;
}

// --- Caches ----------------------------------------------------------------------

TextureStore::~TextureStore() {
  // Emptied in the destructor body because each texture's Release still uses the store's backend
  // and memoryInUse. Both are declared after the caches, so their lifetime would be over by the
  // time the maps were destroyed as members.
  colourCache.clear();
  bumpCache.clear();
}

Texture* CachedTexture(TextureStore& store, int descriptorIndex, bool transparent) {
  if (!ValidIndex(store.file, descriptorIndex)) return nullptr;
  TextureCache& cache = store.colourCache;
  // The first request fixes hasAlpha: a later call with another value of transparent gets the same
  // object unchanged, and the texel counters do not grow again.
  if (Texture* existing = Find(cache, descriptorIndex)) return existing;
  const TextureDescriptor& d = store.file.descriptors[static_cast<size_t>(descriptorIndex)];
  auto texture = std::make_unique<Texture>(transparent);
  texture->store = &store;
  // Taken before the move empties the unique_ptr. The address stays valid as the map grows, until
  // the cache entry is destroyed.
  Texture* result = texture.get();
  cache.emplace(descriptorIndex, std::move(texture));
  // Texel count of the raw image; the counter wraps rather than overflows.
  const int64_t texels = static_cast<int64_t>(static_cast<uint32_t>(d.width * d.height));
  (transparent ? gRawRGBATexMem : gRawRGBTexMem).Add(texels);
  return result;
}

Texture* BumpTexture(TextureStore& store, int descriptorIndex) {
  if (!ValidIndex(store.file, descriptorIndex)) return nullptr;
  TextureCache& cache = store.bumpCache;
  if (Texture* existing = Find(cache, descriptorIndex)) return existing;
  auto texture = std::make_unique<Texture>(false);
  texture->store = &store;
  Texture* result = texture.get();
  cache.emplace(descriptorIndex, std::move(texture));
  return result;
}

Texture* FindCachedTexture(const TextureStore& store, int descriptorIndex) {
  return Find(store.colourCache, descriptorIndex);
}
Texture* FindBumpTexture(const TextureStore& store, int descriptorIndex) {
  return Find(store.bumpCache, descriptorIndex);
}
size_t CachedTextureCount(const TextureStore& store) {
  return store.colourCache.size();
}
size_t BumpTextureCount(const TextureStore& store) {
  return store.bumpCache.size();
}

void DestroyCachedTextures(TextureStore& store) {
  // memoryInUse is not zeroed here: each destroyed texture takes off its own bytes, and one made
  // by LoadTextureNow lies outside the caches and goes on counting.
  store.colourCache.clear();
  store.bumpCache.clear();
  store.ceilingReported = false;
}

// --- Decoding ----------------------------------------------------------------------

bool DecodeTexture(const TextureFile& file, int descriptorIndex, bool makeNormals,
                   ScratchPyramid& scratch, DecodedTexture& out, int reduction) {
  out = DecodedTexture();
  if (!ValidIndex(file, descriptorIndex)) {
    TraceMessage("\nTexture %d is not in the texture directory", descriptorIndex);
    return false;
  }
  const TextureDescriptor& d = file.descriptors[static_cast<size_t>(descriptorIndex)];
  if (!d.UsableSize()) {
    TraceMessage("\nTexture %d has an unusable size %ux%u", descriptorIndex, d.width, d.height);
    return false;
  }
  // A value of 0 marks a depth with no known layout; such an image skips both the bounds check and
  // the row reads.
  const size_t bytesPerTexel = d.bitsPerTexel == 8 ? 1 : d.bitsPerTexel == 16 ? 2 : 0;
  const size_t rowBytes = size_t(d.width) * bytesPerTexel;
  if (bytesPerTexel != 0) {
    // Every texel of the image must lie in the texel file; one that does not
    // means the file is damaged, and nothing is allocated for the image.
    const uint64_t end =
        uint64_t(d.pixelOffset) + uint64_t(d.height - 1) * d.rowStride + uint64_t(rowBytes);
    // A missing source counts as 0 bytes, so an image that needs texels is refused below and the
    // row loop can use the pointer unchecked.
    const uint64_t available = file.texelSource ? file.texelSource->Size() : 0;
    if (end > available) {
      LogMessage(
          "\nTexture %d: its texels end at byte %llu of a %llu-byte texel file; the file "
          "is damaged, texture not created",
          descriptorIndex, static_cast<unsigned long long>(end),
          static_cast<unsigned long long>(available));
      return false;
    }
  }
  // Sizes are cut with the same shift and minimum of 1 as in TextureReductionWithinCeiling, so the
  // image made is the one that was budgeted. With reduction 2, a 100 x 30 image becomes 25 x 7,
  // taken from columns 0, 4 .. 96 and rows 0, 4 .. 24.
  const int shift = reduction < 0 ? 0 : reduction > 31 ? 31 : reduction;
  const size_t width = std::max<size_t>(d.width >> shift, 1);
  const size_t height = std::max<size_t>(d.height >> shift, 1);
  const size_t texels = width * height;
  out.width = static_cast<int>(width);
  out.height = static_cast<int>(height);
  std::vector<uint8_t> indices(texels, 0);
  out.rgba.resize(texels * 4);
  if (makeNormals) out.normals.resize(texels * 4);

  bool normalsWritten = false;
  if (bytesPerTexel == 0) {
    // No known texel layout: the rows are skipped and every index stays 0.
    TraceMessage("\nTexture %d has %u bits per texel; drawn in palette colour 0", descriptorIndex,
                 d.bitsPerTexel);
  } else {
    std::vector<uint8_t> row(rowBytes);
    for (size_t y = 0; y < height; ++y) {
      // Rows are addressed from the image's start, so a stride smaller than
      // a row simply overlaps rows instead of running backwards.
      const uint64_t offset = uint64_t(d.pixelOffset) + (uint64_t(y) << shift) * d.rowStride;
      if (file.texelSource->ReadAt(offset, row.data(), rowBytes) < rowBytes) {
        // The file was cut short after it was opened.
        LogMessage(
            "\nTexture %d: its texels cannot be read from the texel file; the file is "
            "damaged, texture not created",
            descriptorIndex);
        // Drops the rows decoded so far, so the caller does not see half an image.
        out = DecodedTexture();
        return false;
      }
      uint8_t* rowIndices = indices.data() + y * width;
      if (bytesPerTexel == 1) {
        for (size_t x = 0; x < width; ++x) rowIndices[x] = row[x << shift];
      } else {
        uint8_t* normals = makeNormals ? out.normals.data() + y * width * 4 : nullptr;
        for (size_t x = 0; x < width; ++x) {
          const size_t at = 2 * (x << shift);
          // The low byte comes first whatever the host's byte order. Bytes 0x35 0x0A give 0x0A35:
          // palette index 2, azimuth step 35, elevation step 5.
          const uint16_t v = static_cast<uint16_t>(row[at] | row[at + 1] << 8);
          rowIndices[x] = static_cast<uint8_t>(TexelPaletteIndex16(v));
          if (normals) std::memcpy(normals + x * 4, TexelNormalFromTable(v), 4);
        }
        normalsWritten = makeNormals;
      }
    }
  }
  if (makeNormals && !normalsWritten) {
    // 8-bit texels carry no direction: the surface faces straight out.
    for (size_t i = 0; i < texels; ++i) std::memcpy(&out.normals[i * 4], kFlatNormal, 4);
  }

  if (d.paletteIndex < -1 ||
      (d.paletteIndex >= 0 && static_cast<size_t>(d.paletteIndex) >= file.palettes.size()))
    TraceMessage("\nTexture %d names palette %d of %zu; drawn with the fallback palette",
                 descriptorIndex, d.paletteIndex,
                 file.palettes.empty() ? size_t(0) : file.palettes.size() - 1);
  PaletteView palette;
  // Without palettes the view stays empty, and PaletteTexel gives each index the fallback colour:
  // red 0, green 255, blue 210.
  if (!file.palettes.empty()) {
    const std::vector<uint8_t>& entries = file.palettes[file.PaletteFor(d)];
    palette.entries = entries.data();
    palette.count = entries.size() / 4;
  }
  const bool transparent = d.transparent != 0;
  uint8_t colours[256][4];
  // Working out the 256 possible colours once reduces the work per texel to a four-byte copy.
  for (unsigned i = 0; i < 256; ++i) PaletteTexel(palette, i, transparent, colours[i]);
  for (size_t i = 0; i < texels; ++i) std::memcpy(&out.rgba[i * 4], colours[indices[i]], 4);

  if (transparent) BleedTransparentColours(out.rgba.data(), out.width, out.height, scratch);
  return true;
}

// Decodes at full size without consulting the memory ceiling.
bool DecodeTexture(TextureStore& store, int descriptorIndex, DecodedTexture& out) {
  return DecodeTexture(store.file, descriptorIndex, store.file.makeNormals, store.scratch, out);
}

// --- Loading ---------------------------------------------------------------------------

void BeginTextureFrame(TextureStore& store) {
  store.loadedThisFrame = false;
}
bool TexturesLoadedThisFrame(const TextureStore& store) {
  return store.loadedThisFrame;
}

namespace {

// How often the image of `descriptorIndex` is halved to fit the ceiling with
// `copies` textures of it; -1 when it is left out. Reports the ceiling once
// per level the first time it makes a difference.
int ReductionFor(TextureStore& store, int descriptorIndex, int copies) {
  if (!ValidIndex(store.file, descriptorIndex)) return 0;  // DecodeTexture reports it
  const TextureDescriptor& d = store.file.descriptors[static_cast<size_t>(descriptorIndex)];
  // Returning 0 lets DecodeTexture refuse the image with its own trace line, instead of blaming
  // the ceiling.
  if (!d.UsableSize()) return 0;
  const int k = TextureReductionWithinCeiling(store, d.width, d.height, copies);
  if (k == 0) return 0;
  if (!store.ceilingReported) {
    store.ceilingReported = true;
    const std::string text = TextureCeilingMessage(store);
    LogMessage("\n%s", text.c_str());
    SetStatus(text.c_str());
  }
  if (k < 0) {
    TraceMessage("\nTexture %d (%ux%u) left out: texture memory limit", descriptorIndex, d.width,
                 d.height);
  } else {
    TraceMessage("\nTexture %d (%ux%u) taken at %ux%u: texture memory limit", descriptorIndex,
                 d.width, d.height, std::max(d.width >> k, 1u), std::max(d.height >> k, 1u));
  }
  return k;
}

}  // namespace

bool LoadTextures(Texture& colour, Texture* bump, int descriptorIndex) {
  if (colour.glName != 0) return true;
  if (colour.loadFailed) return false;
  if (colour.store == nullptr) {
    // Not a texture of any level's directory: there is nothing to decode.
    colour.loadFailed = true;
    return false;
  }
  TextureStore& store = *colour.store;
  if (!store.loadedThisFrame) {
    ShowStatus("Loading textures...");
    store.loadedThisFrame = true;
  }
  // A bump texture that exists or has failed is left out, so normals are decoded and two copies
  // budgeted only when both textures are to come from this image. Any reduction then applies to
  // both alike.
  const bool withBump = bump && bump->glName == 0 && !bump->loadFailed;
  if (withBump && bump->store == nullptr) bump->store = &store;
  const int reduction = ReductionFor(store, descriptorIndex, withBump ? 2 : 1);
  DecodedTexture image;
  if (reduction < 0 ||
      !DecodeTexture(store.file, descriptorIndex, withBump, store.scratch, image, reduction)) {
    colour.loadFailed = true;
    if (withBump) bump->loadFailed = true;
    return false;
  }
  // A bump failure marks only the bump texture; the colour texture is still made, and it alone
  // decides the result.
  if (withBump && !bump->Create(image.width, image.height, image.normals.data()))
    bump->loadFailed = true;
  if (!colour.Create(image.width, image.height, image.rgba.data())) colour.loadFailed = true;
  // The image buffers go with `image`; the scratch pyramid stays.
  return colour.glName != 0;
}

bool LoadTextureNow(TextureStore& store, Texture& texture, int descriptorIndex) {
  if (texture.glName != 0) return true;
  // Must precede Create, which takes the backend from the store and adds the bytes to its total.
  // Unlike LoadTextures, this function does not consult loadFailed, so a call after a failure
  // tries again.
  texture.store = &store;
  const int reduction = ReductionFor(store, descriptorIndex, 1);
  DecodedTexture image;
  if (reduction < 0 ||
      !DecodeTexture(store.file, descriptorIndex, false, store.scratch, image, reduction)) {
    texture.loadFailed = true;
    return false;
  }
  if (!texture.Create(image.width, image.height, image.rgba.data())) texture.loadFailed = true;
  return texture.glName != 0;
}

}  // namespace qe
