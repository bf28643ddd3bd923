#pragma once
// Helpers shared by the texture tests: a platform that records status texts
// and trace lines, a texture backend that hands out fake GL names, and the
// debug log captured in a scratch directory.

#include <cstring>
#include <string>
#include <vector>

#include "base/log.h"
#include "platform/platform.h"
#include "support/scratch_dir.h"
#include "texture/texture.h"

namespace qe {

class RecordingPlatform : public Platform {
 public:
  RecordingPlatform() { SetPlatform(this); }
  ~RecordingPlatform() override { SetPlatform(nullptr); }
  bool HasStatusBar() const override { return true; }
  void SetStatusText(const std::string& text) override {
    status = text;
    statusHistory.push_back(text);
  }
  std::string GetStatusText() const override { return status; }
  void Trace(const std::string& text) override { traces.push_back(text); }

  bool Traced(const std::string& part) const {
    for (const std::string& t : traces)
      if (t.find(part) != std::string::npos) return true;
    return false;
  }

  std::string status;
  std::vector<std::string> statusHistory;
  std::vector<std::string> traces;
};

// Records every texture made and deleted (those of `store`, for its
// lifetime); names count up from 1.
class FakeTextureBackend : public TextureBackend {
 public:
  struct Made {
    unsigned name;
    int width, height;
    std::vector<uint8_t> rgba;
  };
  explicit FakeTextureBackend(TextureStore& store) : store_(store) {
    previous_ = SetTextureBackend(store_, this);
  }
  ~FakeTextureBackend() override {
    SetTextureBackend(store_, previous_ == &DefaultTextureBackend() ? nullptr : previous_);
  }

  unsigned CreateTexture(int width, int height, const uint8_t* rgba) override {
    if (failCreates) return 0;
    Made m{nextName++, width, height,
           std::vector<uint8_t>(rgba, rgba + size_t(width) * size_t(height) * 4)};
    made.push_back(m);
    return m.name;
  }
  void DeleteTexture(unsigned name) override { deleted.push_back(name); }

  bool failCreates = false;
  unsigned nextName = 1;
  std::vector<Made> made;
  std::vector<unsigned> deleted;

 private:
  TextureStore& store_;
  TextureBackend* previous_ = nullptr;
};

// The debug log, opened in a scratch directory for one test and closed
// with it.
class CapturedDebugLog {
 public:
  CapturedDebugLog() { OpenDebugLog(dir_.File("debuglog.txt")); }
  ~CapturedDebugLog() { CloseDebugLog(); }
  bool Ok() const { return dir_.Ok() && DebugLogOpen(); }
  std::string Text() const { return dir_.Read("debuglog.txt"); }
  // How often `part` occurs in the log.
  size_t Count(const std::string& part) const {
    const std::string text = Text();
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  }

 private:
  ScratchDir dir_;
};

}  // namespace qe
