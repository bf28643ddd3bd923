// `quored LEVEL-130.swp`: the shell opens the level as if the file had been
// chosen in the first dialog of Load Level.
#include <gtest/gtest.h>

#include "app/shell_fixture.h"
#include "base/settings.h"
#include "base/settings_keys.h"
#include "demo/demo_level.h"
#include "resources/resource_ids.h"
#include "support/level_hooks_stub.h"
#include "support/scratch_dir.h"

namespace qe {
namespace {

class CommandLineOpen : public ShellTest {
 protected:
  DemoManifest MakeLevel() {
    DemoOptions options;
    options.objects = 0;
    DemoManifest m;
    EXPECT_TRUE(MakeDemoLevel(level_.Path(), options, m));
    return m;
  }
  int Run(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return WinMain(platform_, static_cast<int>(args.size()), argv.data());
  }
  ScratchDir level_;
};

TEST_F(CommandLineOpen, PathStandsForTheFirstDialogsChoice) {
  const DemoManifest m = MakeLevel();
  int optionsShown = 0;
  platform_.ScriptDialog(0, [&](ScriptedDialog&) {
    ++optionsShown;
    return IdOk;
  });
  std::vector<std::string> killed;
  LevelHooks().levelAboutToClose = [&] { killed.push_back(gShell.level.swpPath); };
  platform_.PostCommand(cmd::Exit);

  EXPECT_EQ(Run({"quored", m.swpPath}), 0);

  // No file dialog: the other two files were found beside the .swp; the
  // Level Load Options dialog ran as usual.
  EXPECT_TRUE(platform_.FileDialogs().empty());
  EXPECT_EQ(optionsShown, 1);
  EXPECT_EQ(gShell.level.levelName, "sample");
  EXPECT_EQ(gShell.level.swpPath, m.swpPath);
  EXPECT_EQ(gShell.level.grfPath, m.grfPath);
  EXPECT_EQ(gShell.level.pidPath, m.pidPath);
  EXPECT_EQ(ReadSettingString(setting::kPathsSection, setting::kRecentSWP, "", 256), m.swpPath);
  // The load was requested, so Exit had a level to close.
  ASSERT_FALSE(killed.empty());
  EXPECT_EQ(killed.front(), m.swpPath);
}

TEST_F(CommandLineOpen, CancellingTheOptionsDialogOpensNothing) {
  const DemoManifest m = MakeLevel();
  platform_.ScriptDialog(0, [](ScriptedDialog&) { return IdCancel; });
  platform_.PostCommand(cmd::Exit);
  EXPECT_EQ(Run({"quored", m.swpPath}), 0);
  EXPECT_EQ(gShell.level.swpPath, "");
  EXPECT_EQ(gShell.levelState, LevelState::NoLevel);
}

struct MissingPathCase {
  const char* what;
  bool choose;  // the user picks the real level in the dialog (else cancels)
};

TEST_F(CommandLineOpen, MissingPathIsReportedThenTheUserChooses) {
  const MissingPathCase cases[] = {{"then chooses the level", true}, {"then cancels", false}};
  for (const MissingPathCase& c : cases) {
    SCOPED_TRACE(c.what);
    const DemoManifest m = MakeLevel();
    const std::string missing = level_.Path() + "/nosuch-130.swp";
    ResetShellState();
    const size_t boxes = platform_.MessageBoxes().size();
    const size_t dialogs = platform_.FileDialogs().size();
    platform_.AnswerMessageBox(IdOk);
    platform_.AnswerOpenFile(c.choose ? m.swpPath : "");
    platform_.ScriptDialog(0, [](ScriptedDialog&) { return IdOk; });
    platform_.PostCommand(cmd::Exit);

    EXPECT_EQ(Run({"quored", missing}), 0);

    ASSERT_EQ(platform_.MessageBoxes().size(), boxes + 1);
    const MessageBoxRecord& box = platform_.MessageBoxes()[boxes];
    EXPECT_EQ(box.text,
              "Level file not found:\n'" + missing + "'\nPlease choose the level's .SWP file.");
    EXPECT_EQ(box.title, "ERROR");
    // Then the level's first dialog, as Load Level shows it; nothing else.
    ASSERT_EQ(platform_.FileDialogs().size(), dialogs + 1);
    EXPECT_EQ(platform_.FileDialogs()[dialogs].spec.title,
              "Load Quorvane Level (needs .SWP file created by Quorvane)");
    EXPECT_EQ(gShell.level.swpPath, c.choose ? m.swpPath : "");
    EXPECT_NE(ReadSettingString(setting::kPathsSection, setting::kRecentSWP, "", 256), missing);
  }
}

TEST_F(CommandLineOpen, WithoutAPathNothingIsSelected) {
  MakeLevel();
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"quored"}, std::vector<std::string>{"quored", ""},
        std::vector<std::string>{"quored", "--some-option"}}) {
    ResetShellState();
    platform_.PostCommand(cmd::Exit);
    EXPECT_EQ(Run(args), 0);
    EXPECT_TRUE(platform_.FileDialogs().empty());
    EXPECT_TRUE(platform_.ModalDialogs().empty());
    EXPECT_EQ(gShell.level.swpPath, "");
  }
}

}  // namespace
}  // namespace qe
