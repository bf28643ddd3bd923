// Loading a material's textures on first draw.
#include "scene/material.h"
#include "texture/texture.h"

namespace qe {

void LoadMaterialTextures(Material& material) {
  if (!material.textured || !material.texture) return;
  if (material.texture->glName != 0) return;
  Texture* bump = material.bumped ? material.bumpTexture : nullptr;
  LoadTextures(*material.texture, bump, material.descriptorIndex);
}

}  // namespace qe
