#pragma once
// The level load options chosen in the Level Load Options dialog. They are
// read at the start of each level load, so a change takes effect on the
// next load.

namespace qe {

struct LoadOptions {
  // Largest texture side a lookup accepts (32, 64, 128 or 256) before it
  // falls back to a reduced copy; from the texture detail choice.
  int maxTexDim = 64;
  // Whether materials get bump textures (needs 16-bit texels).
  bool loadBumpmaps = false;
  // Whether hidden and non-visible objects are loaded too.
  bool loadAllInsts = true;
  // Offered by the dialog when the GL supports it; texture creation always
  // builds uncompressed RGBA mipmaps and does not consult it.
  bool useCompressedTextures = false;
  // Side of a baked terrain texture quad: 256 with high-detail terrain, else 128.
  int terrainTexSize = 128;
};

// The program-wide options.
extern LoadOptions gLoadOptions;

// Set by InitGL: the GL offers compressed textures. Kept here, beside the
// option it allows, so that the options dialog reads it without GL.
extern bool gTextureCompressionSupported;

// Maximum texture dimension for a texture detail number: 1 Low 32, 2 Medium
// 64, 3 High 128, 4 Maximum 256; anything else counts as 32.
int MaxTexDimForDetail(int detail);

// The limit used for bump-mapped variants and terrain objects: twice the
// given limit, capped at 256.
int DoubledTexDim(int maxTexDim);

}  // namespace qe
