#include "scene/material.h"

namespace qe {

namespace {
TextureAlphaQuery gAlphaQuery = nullptr;
}  // namespace

void SetTextureAlphaQuery(TextureAlphaQuery query) {
  gAlphaQuery = query;
}

bool TextureHasAlpha(const Texture* texture) {
  return texture && gAlphaQuery && gAlphaQuery(*texture);
}

}  // namespace qe
