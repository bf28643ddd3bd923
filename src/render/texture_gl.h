#pragma once
// The GL side of texture objects (see TextureBackend in texture/texture.h).

namespace qe {

class TextureBackend;

// The GL backend: needs the platform's GL context, and creates nothing
// without one. It is the default backend of every program that links the
// renderer (installed before main; see texture_gl.cpp).
TextureBackend& GlTextureBackend();

}  // namespace qe
