#pragma once
// One material of a mesh: which textures its faces use (or the flat colour
// they are drawn in when there is none) and the names the scene file gave it.
//
// Textures belong to the texture library's caches, which is above this
// library in the link order: materials only observe them through pointers to
// the incomplete type `Texture`. What the scene model needs to know about a
// texture (whether it has transparent texels) it asks through a query its
// caller hands it (Mesh::Finish).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qe {

class Texture;

// A texture name of a material. The same few names repeat over thousands of
// materials, so each distinct text is kept once for the whole program (the
// texts are never given back: there are only as many as the levels opened
// hold) and a name is a pointer to it. It reads as the std::string it holds
// and is set from any string.
class MaterialName {
 public:
  MaterialName() = default;
  MaterialName(const char* text);         // NOLINT: set from any string
  MaterialName(const std::string& text);  // NOLINT
  MaterialName(std::string_view text);    // NOLINT

  const std::string& str() const { return *text_; }
  operator const std::string&() const { return *text_; }  // NOLINT: reads as one
  const char* c_str() const { return text_->c_str(); }
  bool empty() const { return text_->empty(); }
  size_t size() const { return text_->size(); }

  // Equal texts are one text.
  friend bool operator==(const MaterialName& a, const MaterialName& b) {
    return a.text_ == b.text_;
  }
  friend bool operator!=(const MaterialName& a, const MaterialName& b) {
    return a.text_ != b.text_;
  }
  friend bool operator==(const MaterialName& a, const std::string& b) { return *a.text_ == b; }
  friend bool operator==(const std::string& a, const MaterialName& b) { return a == *b.text_; }
  friend bool operator!=(const MaterialName& a, const std::string& b) { return *a.text_ != b; }
  friend bool operator!=(const std::string& a, const MaterialName& b) { return a != *b.text_; }
  friend bool operator==(const MaterialName& a, const char* b) { return *a.text_ == b; }
  friend bool operator==(const char* a, const MaterialName& b) { return a == *b.text_; }
  friend bool operator!=(const MaterialName& a, const char* b) { return *a.text_ != b; }
  friend bool operator!=(const char* a, const MaterialName& b) { return a != *b.text_; }

 private:
  static const std::string kNone;
  const std::string* text_ = &kNone;
};

struct Material {
  // Laid out by alignment (pointers, names, colour, flags): no padding.
  Texture* texture = nullptr;      // colour texture when textured; not owned
  Texture* bumpTexture = nullptr;  // bump texture when bumped; not owned
  // Names as the scene container's symbols spell them. Kept apart from the
  // container so that a material never points into one that is edited or
  // cleared.
  MaterialName textureName;
  MaterialName bumpName;
  MaterialName opacityName;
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
