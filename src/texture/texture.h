#pragma once
// Texture objects: one per stored image some material uses (shared through
// the texture cache), plus the bump textures. A Texture holds no GL texture
// until the first draw of a face that uses it decodes its image
// (LoadMaterialTextures); the level load decodes no texels.
//
// A level's textures live in its TextureStore: the texture directory and
// texel file, the caches, the bleeding scratch pyramid, the texture memory
// taken and the per-frame load hint. Textures a store makes count against
// its memory ceiling; a Texture made on its own counts nowhere.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "texture/texel_decoding.h"  // ScratchPyramid
#include "texture/texture_file.h"

namespace qe {

struct Material;
class TextureStore;

class Texture {
 public:
  Texture() = default;
  explicit Texture(bool alpha) : hasAlpha(alpha) {}
  // Deletes the GL texture when one was made.
  ~Texture();
  Texture(const Texture&) = delete;
  Texture& operator=(const Texture&) = delete;

  // Makes the GL texture from a width x height RGBA image: a new texture
  // name bound as 2D, linear magnification, linear-mipmap-nearest
  // minification and the full mipmap chain. Wrap modes are left to the
  // caller that binds it. False (glName stays 0) without a GL context, for
  // sizes outside 1 .. 4096 or a null image.
  bool Create(int width, int height, const uint8_t* rgba);

  unsigned glName = 0;    // GL texture name; 0 until created
  bool hasAlpha = false;  // drawn with transparency (the lookup's verdict)
  // Set when decoding or creating failed, so that drawing does not retry
  // every frame; the texture is then drawn as GL texture 0.
  bool loadFailed = false;
  // What the GL texture takes (TextureMemoryBytes of its size); counted in
  // its store's TextureMemoryInUse while glName is set.
  size_t memoryBytes = 0;
  // The store whose memory it counts against and whose backend makes it
  // (set by the store's caches and loads); null: none, and the default
  // backend. The store must outlive the texture.
  TextureStore* store = nullptr;

 private:
  void Release();
};

// Whether a texture is drawn with transparency: the query a mesh's Finish
// is handed (scene/material.h), and its form for a texture that may be
// missing (false for none).
bool TextureHasAlpha(const Texture& texture);
bool TextureHasAlpha(const Texture* texture);

// --- Texture memory ceiling ---------------------------------------------------

// The texture memory the program allows itself. The game's own levels need
// a fraction of it even at the highest detail with bump maps; a level that
// asks for more (many huge images without reduced copies) gets its further
// textures at reduced size or not at all instead of exhausting the machine.
constexpr size_t kTextureMemoryCeiling = size_t(1) << 30;

// Bytes a width x height GL texture takes with its full mipmap chain, sides
// rounded up to powers of two as the mipmap builder may scale them. 0 for
// sizes below 1.
size_t TextureMemoryBytes(int width, int height);
// Bytes taken by every Texture of the store that has a GL texture.
size_t TextureMemoryInUse(const TextureStore& store);
size_t TextureMemoryCeiling(const TextureStore& store);
// Replaces the ceiling (tests); returns the previous one.
size_t SetTextureMemoryCeiling(TextureStore& store, size_t bytes);
// How often a width x height image must be halved so that `copies` textures
// of it fit in what the store's ceiling leaves: 0 when the full size fits,
// -1 when not even a 1 x 1 image does.
int TextureReductionWithinCeiling(const TextureStore& store, uint32_t width, uint32_t height,
                                  int copies);

// The GL side of texture objects, replaceable so that everything above it
// runs in tests without a context.
class TextureBackend {
 public:
  virtual ~TextureBackend() = default;
  // Returns the new texture name, 0 on failure.
  virtual unsigned CreateTexture(int width, int height, const uint8_t* rgba) = 0;
  virtual void DeleteTexture(unsigned name) = 0;
};
// Makes `backend` (observed, not owned; it must outlive the textures it
// makes) the one the store's textures are made with; null restores the
// default backend. Returns the previous one.
TextureBackend* SetTextureBackend(TextureStore& store, TextureBackend* backend);
// The backend used while none is installed. The renderer makes its GL
// backend the default in every program that links it; without one, texture
// creation fails as it does without a GL context.
TextureBackend& DefaultTextureBackend();
// Makes `backend` (observed, not owned; null for none) the default.
void SetDefaultTextureBackend(TextureBackend* backend);

// --- Texture cache -----------------------------------------------------------

// One level's textures: its texture directory and texel file, the textures
// made from them and what they take.
class TextureStore {
 public:
  TextureStore() = default;
  // Destroys the cached textures (their GL textures go with them).
  ~TextureStore();
  TextureStore(const TextureStore&) = delete;
  TextureStore& operator=(const TextureStore&) = delete;

  TextureFile file;  // the texture directory and the open texel file
  std::map<int, std::unique_ptr<Texture>> colourCache;
  std::map<int, std::unique_ptr<Texture>> bumpCache;
  ScratchPyramid scratch;  // the bleeding scratch, kept between textures
  size_t memoryInUse = 0;
  size_t memoryCeiling = kTextureMemoryCeiling;
  // Whether the ceiling was reported since the caches were last emptied.
  bool ceilingReported = false;
  // A texture was loaded since the last BeginTextureFrame.
  bool loadedThisFrame = false;
  // What its textures are made with (SetTextureBackend); null: the default.
  TextureBackend* backend = nullptr;
};

// The shared Texture of descriptor `descriptorIndex` of the store's
// directory, created on first request with hasAlpha = `transparent`; a
// newly cached image adds width x height to gRawRGBATexMem (transparent) or
// gRawRGBTexMem (opaque). Null for an index outside the directory.
Texture* CachedTexture(TextureStore& store, int descriptorIndex, bool transparent);
// The bump texture of descriptor `descriptorIndex`, created empty and
// non-transparent when absent. Null for an index outside the directory.
Texture* BumpTexture(TextureStore& store, int descriptorIndex);
// The cached texture / bump texture if one exists (no creation).
Texture* FindCachedTexture(const TextureStore& store, int descriptorIndex);
Texture* FindBumpTexture(const TextureStore& store, int descriptorIndex);
size_t CachedTextureCount(const TextureStore& store);
size_t BumpTextureCount(const TextureStore& store);
// Destroys every cached texture and every bump texture (deleting their GL
// textures) and empties both caches. Level close; the next level may report
// the texture memory ceiling again.
void DestroyCachedTextures(TextureStore& store);

// --- Decoding ------------------------------------------------------------------

// A decoded image. `normals` is filled only when normals were asked for
// (16-bit texels give their surface direction, 8-bit ones straight up).
struct DecodedTexture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;     // width x height x 4, rows top to bottom
  std::vector<uint8_t> normals;  // same layout, or empty
};

// Decodes descriptor `descriptorIndex` of `file` from its texel source:
// palette colours (alpha 0 for index 0 of a transparent image), colour
// bleeding of transparent images in `scratch`, and the normal map when
// `makeNormals`. With `reduction` k > 0 the image is taken at 1/2^k of its
// size (every 2^k-th texel of every 2^k-th row, sides at least 1), so that
// nothing of full size is allocated. False (with a trace line) for an index
// outside the directory or an image of unusable size; false with a line in
// the debug log when the image's texels run past the end of the texel
// source (a damaged file) or there is no texel source. Nothing is allocated
// before these checks.
bool DecodeTexture(const TextureFile& file, int descriptorIndex, bool makeNormals,
                   ScratchPyramid& scratch, DecodedTexture& out, int reduction = 0);
// The same on the store's directory with its makeNormals flag and the
// store's scratch pyramid.
bool DecodeTexture(TextureStore& store, int descriptorIndex, DecodedTexture& out);

// --- Loading on first draw -------------------------------------------------------

// Makes the GL textures of one material on first use: nothing when it has
// no colour texture or that texture's glName is set. The first call in a
// frame shows the "Loading textures..." hint. With a bump texture the image
// is decoded with normals and the bump texture is made from them first.
void LoadMaterialTextures(Material& material);
// The material-independent core of it: decode descriptor `descriptorIndex`
// of the directory of `colour`'s store and make `colour` (and `bump`, when
// not null) from it; a texture without a store has nothing to decode from
// and fails.
// True when the colour texture has a GL name afterwards. Within the texture
// memory ceiling: when the image does not fit in what is left it is taken
// at the largest halved size that does, and when none does it is not made
// (loadFailed); the first time this happens after DestroyCachedTextures
// (once per level) it is reported in the debug log and the status bar.
bool LoadTextures(Texture& colour, Texture* bump, int descriptorIndex);
// Decodes the image of the store's directory at once and makes its GL
// texture (the sky texture, which is not cached), within the ceiling as
// above; the texture then counts against the store. True when `texture` has
// a GL name afterwards.
bool LoadTextureNow(TextureStore& store, Texture& texture, int descriptorIndex);
// The report of the texture memory ceiling, as the debug log and the status
// bar show it.
std::string TextureCeilingMessage(const TextureStore& store);
// Called by the scene pass at the start of every frame: the next texture
// load shows the hint again.
void BeginTextureFrame(TextureStore& store);
// Whether a texture was loaded since the last BeginTextureFrame.
bool TexturesLoadedThisFrame(const TextureStore& store);

}  // namespace qe
