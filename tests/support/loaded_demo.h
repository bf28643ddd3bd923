#pragma once
// The demo level written into a scratch directory and loaded in this
// process with the editor's own load sequence, for tests of what a load,
// a save and a reload do to a whole level. The level state is reset before
// and after, and the current directory (which a load may change) is put
// back.

#include <filesystem>
#include <string>

#include "demo/demo_level.h"
#include "level/level_load.h"
#include "level/scene_state.h"
#include "support/current_level.h"
#include "support/level_hooks_stub.h"
#include "support/scratch_dir.h"
#include "texture/load_options.h"

namespace qe {

class LoadedDemo {
 public:
  explicit LoadedDemo(const DemoOptions& options = DemoOptions())
      : cwd_(std::filesystem::current_path()) {
    LevelHooks() = LevelLoadHooks();
    KillModels(Level());
    ResetLevelScene();
    gLoadOptions = LoadOptions();
    written_ = dir_.Ok() && MakeDemoLevel(dir_.File("level"), options, manifest_, &error_);
  }
  ~LoadedDemo() {
    KillModels(Level());
    ResetLevelScene();
    std::error_code ec;
    std::filesystem::current_path(cwd_, ec);
  }
  LoadedDemo(const LoadedDemo&) = delete;
  LoadedDemo& operator=(const LoadedDemo&) = delete;

  // Whether the files were written; `Error()` says why not.
  bool Written() const { return written_; }
  const std::string& Error() const { return error_; }
  const DemoManifest& Manifest() const { return manifest_; }

  // Releases any loaded level and loads the demo's files again (as saved
  // so far); true when the load succeeded.
  bool Load() {
    KillModels(Level());
    LevelInputs& in = Level().inputs;
    in.levelName = manifest_.name;
    in.grfPath = manifest_.grfPath;
    in.pidPath = manifest_.pidPath;
    in.swpPath = manifest_.swpPath;
    InitModels(Level());
    return LastLoadSucceeded();
  }

 private:
  std::filesystem::path cwd_;
  ScratchDir dir_;
  DemoManifest manifest_;
  std::string error_;
  bool written_ = false;
};

}  // namespace qe
