#include "scene/material.h"

#include <mutex>
#include <unordered_set>

namespace qe {

namespace {

// The program's texture names, each once. A node set: its texts never move.
const std::string* Intern(std::string_view text) {
  static std::mutex mutex;
  static std::unordered_set<std::string> texts;
  std::lock_guard<std::mutex> lock(mutex);
  return &*texts.emplace(text).first;
}

}  // namespace

const std::string MaterialName::kNone;

MaterialName::MaterialName(std::string_view text) : text_(text.empty() ? &kNone : Intern(text)) {}
MaterialName::MaterialName(const char* text)
    : MaterialName(text != nullptr ? std::string_view(text) : std::string_view()) {}
MaterialName::MaterialName(const std::string& text) : MaterialName(std::string_view(text)) {}

}  // namespace qe
