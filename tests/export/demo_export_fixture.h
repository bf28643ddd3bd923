#pragma once
// The generated demo level loaded through the editor's own load sequence on a
// scripted platform, for end-to-end export tests. GL textures are stood in
// for by a backend that only hands out names.

#include <gtest/gtest.h>

#include <string>

#include "base/log.h"
#include "demo/demo_level.h"
#include "level/level_load.h"
#include "level/scene_state.h"
#include "platform/scripted_platform.h"
#include "support/current_level.h"
#include "support/level_hooks_stub.h"
#include "support/scratch_dir.h"
#include "texture/load_options.h"
#include "texture/texture.h"

namespace qe {

class NamingTextureBackend : public TextureBackend {
 public:
  unsigned CreateTexture(int width, int height, const uint8_t* rgba) override {
    return (width > 0 && height > 0 && rgba) ? ++next_ : 0;
  }
  void DeleteTexture(unsigned) override {}

 private:
  unsigned next_ = 0;
};

class DemoExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(levelDir.Ok());
    ASSERT_TRUE(outDir.Ok());
    previousBackend_ = SetTextureBackend(Level().textures, &backend_);
    LevelHooks() = LevelLoadHooks();
    KillModels(Level());
    ResetLevelScene();
    savedOptions_ = gLoadOptions;
    gLoadOptions = LoadOptions();
    platform.SetHasStatusBar(true);
    DemoOptions options;
    options.name = "isle";
    options.objects = 120;
    options.models = 8;
    std::string error;
    ASSERT_TRUE(MakeDemoLevel(levelDir.Path(), options, manifest, &error)) << error;
    LevelInputs& in = Level().inputs;
    in.levelName = manifest.name;
    in.grfPath = manifest.grfPath;
    in.pidPath = manifest.pidPath;
    in.swpPath = manifest.swpPath;
    in.dataDirectory.clear();  // stay in the test's directory
    InitModels(Level());
    ASSERT_TRUE(LastLoadSucceeded());
  }
  void TearDown() override {
    KillModels(Level());
    ResetLevelScene();
    gLoadOptions = savedOptions_;
    SetTextureBackend(Level().textures, previousBackend_);
  }

  ScriptedPlatform platform;
  ScratchDir levelDir;
  ScratchDir outDir;
  DemoManifest manifest;

 private:
  NamingTextureBackend backend_;
  TextureBackend* previousBackend_ = nullptr;
  LoadOptions savedOptions_;
};

}  // namespace qe
