#pragma once
// One material of a mesh: which textures its faces use (or the flat colour
// they are drawn in when there is none) and the names the scene file gave it.
//
// Textures belong to the texture library's caches, which is above this
// library in the link order: materials only observe them through pointers to
// the incomplete type `Texture`. What the scene model needs to know about a
// texture (whether it has transparent texels) it asks through a query its
// caller hands it (Mesh::Finish).

#include <cstdint>
#include <string>

namespace qe {

class Texture;

struct Material {
  // Laid out by alignment (pointers, names, colour, flags): no padding.
  Texture* texture = nullptr;      // colour texture when textured; not owned
  Texture* bumpTexture = nullptr;  // bump texture when bumped; not owned
  // Names as the scene container's symbols spell them. Kept as copies so that
  // a material never points into a container that is edited or cleared.
  std::string textureName;
  std::string bumpName;
  std::string opacityName;
  float colour[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // RGBA for untextured drawing
  int32_t descriptorIndex = 0;                 // texture directory index of its image
  bool textured = false;                       // a colour texture was found
  bool bumped = false;                         // a bump texture was found
  // The texture's descriptor marks a hidden surface.
  bool hidden = false;
  // Every texture coordinate of its faces lies in -0.01 ... 1.01.
  bool clampUV = false;
};

// Answers whether a texture has transparent texels (the texture library's
// TextureHasAlpha, which defines Texture).
using TextureAlphaQuery = bool (*)(const Texture& texture);

}  // namespace qe
