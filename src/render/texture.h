#pragma once
// Texture objects: one per stored image some material uses (shared through
// the texture cache), plus the bump textures. A Texture holds no GL texture
// until the first draw of a face that uses it decodes its image
// (LoadMaterialTextures); the level load decodes no texels.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace qe {

struct Material;
struct TextureFile;
class ScratchPyramid;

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
};

// The GL side of texture objects, replaceable so that everything above it
// runs in tests without a context.
class TextureBackend {
 public:
  virtual ~TextureBackend() = default;
  // Returns the new texture name, 0 on failure.
  virtual unsigned CreateTexture(int width, int height, const uint8_t* rgba) = 0;
  virtual void DeleteTexture(unsigned name) = 0;
};
// The GL backend (the default): needs the platform's GL context.
TextureBackend& GlTextureBackend();
// Installs `backend` (observed, not owned); null restores the GL backend.
// Returns the previous one.
TextureBackend* SetTextureBackend(TextureBackend* backend);

// --- Texture cache -----------------------------------------------------------

// The shared Texture of descriptor `descriptorIndex` of gTextureFile, created
// on first request with hasAlpha = `transparent`; a newly cached image adds
// width x height to gRawRGBATexMem (transparent) or gRawRGBTexMem (opaque).
// Null for an index outside the directory.
Texture* CachedTexture(int descriptorIndex, bool transparent);
// The bump texture of descriptor `descriptorIndex`, created empty and
// non-transparent when absent. Null for an index outside the directory.
Texture* BumpTexture(int descriptorIndex);
// The cached texture / bump texture if one exists (no creation).
Texture* FindCachedTexture(int descriptorIndex);
Texture* FindBumpTexture(int descriptorIndex);
size_t CachedTextureCount();
size_t BumpTextureCount();
// Destroys every cached texture and every bump texture (deleting their GL
// textures) and empties both caches. Level close.
void DestroyCachedTextures();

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
// `makeNormals`. Texels past the end of the texel source read as index 0.
// False (with a trace line) for an index outside the directory or an image
// of unusable size.
bool DecodeTexture(const TextureFile& file, int descriptorIndex, bool makeNormals,
                   ScratchPyramid& scratch, DecodedTexture& out);
// The same on gTextureFile with its makeNormals flag and the program's
// scratch pyramid.
bool DecodeTexture(int descriptorIndex, DecodedTexture& out);
// The program's bleeding scratch pyramid, kept between textures.
ScratchPyramid& TextureScratch();

// --- Loading on first draw -------------------------------------------------------

// Makes the GL textures of one material on first use: nothing when it has
// no colour texture or that texture's glName is set. The first call in a
// frame shows the "Loading textures..." hint. With a bump texture the image
// is decoded with normals and the bump texture is made from them first.
void LoadMaterialTextures(Material& material);
// The material-independent core of it: decode descriptor `descriptorIndex`
// of gTextureFile and make `colour` (and `bump`, when not null) from it.
// True when the colour texture has a GL name afterwards.
bool LoadTextures(Texture& colour, Texture* bump, int descriptorIndex);
// Decodes the image at once and makes its GL texture (the sky texture, which
// is not cached). True when `texture` has a GL name afterwards.
bool LoadTextureNow(Texture& texture, int descriptorIndex);
// Called by the scene pass at the start of every frame: the next texture
// load shows the hint again.
void BeginTextureFrame();
// Whether a texture was loaded since the last BeginTextureFrame.
bool TexturesLoadedThisFrame();

}  // namespace qe
