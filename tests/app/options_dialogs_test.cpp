/*
 * Tests the level load, 3DS export and About dialogs by scripting a user's actions and checking
 * what the dialogs leave behind. Opening a dialog fills its controls from the settings file; OK
 * copies the controls to the options and writes the keys, and Cancel must change neither. A script
 * is queued before the dialog function is called, because that function returns only after the
 * dialog has ended. The recorded dialog can be examined afterwards, including the state its
 * controls had on opening. Load options and the texture compression flag are globals, so the
 * fixture resets them around each test.
 */
#include "app/options_dialogs.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "base/log.h"
#include "base/settings.h"
#include "platform/console_platform.h"
#include "platform/profile.h"
#include "platform/scripted_platform.h"
#include "render/gl_state.h"
#include "resources/resource_ids.h"
#include "support/scratch_dir.h"
#include "texture/load_options.h"

namespace qe {
namespace {

// The dialogs run against the scripted platform, with the settings file and
// the debug log in a fresh directory and the options at their start values.
class OptionsDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.Ok());
    SetSettingsPath(dir_.File("quored.ini"));
    ASSERT_TRUE(OpenDebugLog(dir_.File("debuglog.txt")));
    gLoadOptions = LoadOptions();
    exportOptions_ = ExportOptions();
    // Compression counts as not offered unless a test turns it on, so results do not depend on a
    // real GL.
    gTextureCompressionSupported = false;
  }
  void TearDown() override {
    CloseDebugLog();
    SetSettingsPath("quored.ini");
    gTextureCompressionSupported = false;
    gLoadOptions = LoadOptions();
    exportOptions_ = ExportOptions();
  }

  // The whole file as text, for tests that also check the order of the keys and that no others
  // were written.
  std::string Ini() const { return dir_.Read("quored.ini"); }

  // The export options the dialog sets (the shell keeps the program's).
  ExportOptions exportOptions_;
  std::string Log() const { return dir_.Read("debuglog.txt"); }
  // Reads the file directly and not through the settings functions under test. The default -999 is
  // a value the dialogs never store here, so a missing key cannot pass for a real one.
  int Stored(const char* section, const char* key) const {
    return ProfileGetInt(dir_.File("quored.ini"), section, key, -999);
  }

  ScratchDir dir_;
  ScriptedPlatform p_;
};

// --- Level Load Options (108) --------------------------------------------------

TEST(TextureDetail, ClassifiedBySecondCharacter) {
  // The second letter decides: o gives 1, e gives 2, i gives 3 and a gives 4. "Xo" is therefore 1
  // and "Ultra", with an l, is 0. The comparison is case-sensitive, as "OO" shows, and a text
  // shorter than two characters gives 0.
  struct Case {
    const char* text;
    int detail;
  } cases[] = {
      {"Low", 1},   {"Medium (recommended)", 2},
      {"High", 3},  {"Maximum", 4},
      {"", 0},      {"L", 0},
      {"Xo", 1},    {"OO", 0},
      {"lower", 1}, {"Ultra", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ClassifyTextureDetail(c.text), c.detail) << c.text;
}

TEST_F(OptionsDialogTest, LevelLoadOpensWithDefaultsWithoutASettingsFile) {
  EXPECT_EQ(LevelLoadOptionsDialog(), IdCancel);  // no script: the user cancels
  const ModalDialogRecord* r = p_.LastModalDialog();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->templateId, res::LevelLoadDialog);
  // InitialState is the control as the dialog opened, before a script could change it.
  const ControlState& list = r->InitialState(ctl::TextureDetail);
  EXPECT_EQ(list.items,
            (std::vector<std::string>{"Low", "Medium (recommended)", "High", "Maximum"}));
  // Index 1 is the medium entry, the default when nothing is stored.
  EXPECT_EQ(list.selection, 1);
  EXPECT_TRUE(r->InitialState(ctl::LoadAllInstances).checked);
  EXPECT_FALSE(r->InitialState(ctl::HighTerrainTextures).checked);
  EXPECT_FALSE(r->InitialState(ctl::LoadBumpmaps).checked);
  EXPECT_FALSE(r->InitialState(ctl::CompressedTextures).checked);
  EXPECT_FALSE(r->InitialState(ctl::CompressedTextures).enabled);
  // Cancel writes nothing and changes nothing.
  EXPECT_FALSE(dir_.Exists("quored.ini"));
  // The log is open but empty, so the dialog logs its choices only on OK.
  EXPECT_EQ(Log(), "");
  EXPECT_EQ(gLoadOptions.maxTexDim, LoadOptions().maxTexDim);
}

// The file stores details 1 to 4 and the list counts from 0, so the value is clamped to 1..4 and
// lowered by one: 9 becomes 4 and selects index 3, and -3 becomes 1 and selects index 0. Text that
// is not a number acts like a missing key. The two extreme values check that the arithmetic does
// not overflow.
TEST_F(OptionsDialogTest, StoredTextureDetailIsClampedWhenRead) {
  struct Case {
    const char* stored;  // null: key absent
    int index;
  } cases[] = {
      {nullptr, 1}, {"1", 0},  {"2", 1},   {"3", 2},           {"4", 3},          {"9", 3},
      {"0", 0},     {"-3", 0}, {"abc", 1}, {"-2147483648", 0}, {"2147483647", 3},
  };
  for (const Case& c : cases) {
    // Removes the previous case's file, so that the null case really finds no key.
    std::remove(dir_.File("quored.ini").c_str());
    if (c.stored)
      ProfileWriteString(dir_.File("quored.ini"), "LoadLevelDlg", "TextureDetail", c.stored);
    LevelLoadOptionsDialog();
    EXPECT_EQ(p_.LastModalDialog()->InitialState(ctl::TextureDetail).selection, c.index)
        << (c.stored ? c.stored : "(absent)");
  }
}

TEST_F(OptionsDialogTest, StoredFlagsTickTheBoxes) {
  dir_.Write("quored.ini",
             "[LoadLevelDlg]\nLoadAllInsts=0\nUseHighTerrainTexDetail=5\n"
             "UseCompressedTextures=1\nLoadBumpmaps=1\n");
  LevelLoadOptionsDialog();
  const ModalDialogRecord* r = p_.LastModalDialog();
  EXPECT_FALSE(r->InitialState(ctl::LoadAllInstances).checked);
  EXPECT_TRUE(r->InitialState(ctl::HighTerrainTextures).checked);  // any non-zero
  EXPECT_TRUE(r->InitialState(ctl::LoadBumpmaps).checked);
  // Compression not offered by the GL: the stored tick is not even read.
  EXPECT_FALSE(r->InitialState(ctl::CompressedTextures).checked);
  EXPECT_FALSE(r->InitialState(ctl::CompressedTextures).enabled);

  // The first dialog was cancelled, so the file is unchanged. Only the support flag differs, and
  // now the stored tick is read.
  gTextureCompressionSupported = true;
  LevelLoadOptionsDialog();
  // Fetched again because the second dialog made a new record.
  r = p_.LastModalDialog();
  EXPECT_TRUE(r->InitialState(ctl::CompressedTextures).enabled);
  EXPECT_TRUE(r->InitialState(ctl::CompressedTextures).checked);
}

TEST_F(OptionsDialogTest, EachDetailChoiceSetsTheTextureLimitAndIsStored) {
  // The limit doubles with each step: 32 for index 0 up to 256 for index 3.
  const int dims[] = {32, 64, 128, 256};
  for (int index = 0; index < 4; ++index) {
    // One script is queued per round, and the index is captured by value so that the script keeps
    // its own round's choice.
    p_.ScriptDialog(res::LevelLoadDialog, [index](ScriptedDialog& d) {
      EXPECT_TRUE(d.ChooseListItem(ctl::TextureDetail, index));
      return IdOk;
    });
    ASSERT_EQ(LevelLoadOptionsDialog(), IdOk);
    EXPECT_EQ(gLoadOptions.maxTexDim, dims[index]);
    // The file counts from 1, so index 0 is stored as 1 and index 3 as 4.
    EXPECT_EQ(Stored("LoadLevelDlg", "TextureDetail"), index + 1);
  }
}

TEST_F(OptionsDialogTest, ChoosingHighStoresThreeAndLimits128) {
  p_.ScriptDialog(res::LevelLoadDialog, [](ScriptedDialog& d) {
    d.ChooseListItem(ctl::TextureDetail, 2);
    return IdOk;
  });
  ASSERT_EQ(LevelLoadOptionsDialog(), IdOk);
  EXPECT_EQ(Stored("LoadLevelDlg", "TextureDetail"), 3);
  EXPECT_EQ(gLoadOptions.maxTexDim, 128);
  // The log entry starts with two line ends to set it apart and has none after the last line.
  EXPECT_EQ(Log(), "\n\nLoadLevelDlg:\n  Using GL_TextureCompression: false\n  MaxTexDim: 128");
}

TEST_F(OptionsDialogTest, OkSetsTheOptionsAndWritesTheKeys) {
  gLoadOptions.useCompressedTextures = true;  // must not survive: not offered
  p_.ScriptDialog(res::LevelLoadDialog, [](ScriptedDialog& d) {
    EXPECT_TRUE(d.ClickCheck(ctl::HighTerrainTextures, true));
    EXPECT_TRUE(d.ClickCheck(ctl::LoadBumpmaps, true));
    EXPECT_TRUE(d.ClickCheck(ctl::LoadAllInstances, false));
    EXPECT_FALSE(d.ClickCheck(ctl::CompressedTextures, true));  // greyed
    return IdOk;
  });
  ASSERT_EQ(LevelLoadOptionsDialog(), IdOk);
  // The script leaves the list alone, so the default medium entry still sets its limit of 64.
  EXPECT_EQ(gLoadOptions.maxTexDim, 64);
  EXPECT_TRUE(gLoadOptions.loadBumpmaps);
  EXPECT_FALSE(gLoadOptions.loadAllInsts);
  // High terrain detail gives 256; the tests without that tick get 128.
  EXPECT_EQ(gLoadOptions.terrainTexSize, 256);
  // Without compression support the flag is left alone and not stored.
  EXPECT_TRUE(gLoadOptions.useCompressedTextures);
  // Comparing the whole text fixes the order of the keys and shows that UseCompressedTextures is
  // absent.
  EXPECT_EQ(Ini(),
            "[LoadLevelDlg]\n"
            "UseHighTerrainTexDetail=1\n"
            "TextureDetail=2\n"
            "LoadAllInsts=0\n"
            "LoadBumpmaps=1\n");
  // The log prints the option and not the GL support, so it says true here even though compression
  // is not offered.
  EXPECT_EQ(Log(), "\n\nLoadLevelDlg:\n  Using GL_TextureCompression: true\n  MaxTexDim: 64");
}

// Two openings in a row: the first ticks and stores compression, the second must find the tick in
// the file and then clear it again.
TEST_F(OptionsDialogTest, CompressionIsChosenAndStoredWhenOffered) {
  gTextureCompressionSupported = true;
  p_.ScriptDialog(res::LevelLoadDialog, [](ScriptedDialog& d) {
    EXPECT_TRUE(d.ClickCheck(ctl::CompressedTextures, true));
    return IdOk;
  });
  ASSERT_EQ(LevelLoadOptionsDialog(), IdOk);
  EXPECT_TRUE(gLoadOptions.useCompressedTextures);
  EXPECT_EQ(gLoadOptions.terrainTexSize, 128);
  EXPECT_EQ(Stored("LoadLevelDlg", "UseCompressedTextures"), 1);
  // An unticked box is written as 0 and not left out, so a later opening does not depend on the
  // default.
  EXPECT_EQ(Stored("LoadLevelDlg", "UseHighTerrainTexDetail"), 0);
  EXPECT_NE(Log().find("Using GL_TextureCompression: true"), std::string::npos);

  p_.ScriptDialog(res::LevelLoadDialog, [](ScriptedDialog& d) {
    EXPECT_TRUE(d.IsChecked(ctl::CompressedTextures));  // read back from the file
    d.ClickCheck(ctl::CompressedTextures, false);
    return IdOk;
  });
  ASSERT_EQ(LevelLoadOptionsDialog(), IdOk);
  EXPECT_FALSE(gLoadOptions.useCompressedTextures);
  EXPECT_EQ(Stored("LoadLevelDlg", "UseCompressedTextures"), 0);
}

TEST_F(OptionsDialogTest, UnknownDetailTextStoresZero) {
  // A list entry outside the four (say, a translated template) falls to
  // detail 0: the smallest textures, and it is stored as 0.
  p_.ScriptDialog(res::LevelLoadDialog, [](ScriptedDialog& d) {
    d.ListClear(ctl::TextureDetail);
    d.ListAdd(ctl::TextureDetail, "Ultra");
    // Clearing the list also loses its selection, so the new entry has to be selected for its text
    // to be read.
    d.ListSelect(ctl::TextureDetail, 0);
    return IdOk;
  });
  ASSERT_EQ(LevelLoadOptionsDialog(), IdOk);
  EXPECT_EQ(gLoadOptions.maxTexDim, 32);
  // The entry is at index 0, which would be stored as 1 if the position counted. The 0 shows that
  // the text decides.
  EXPECT_EQ(Stored("LoadLevelDlg", "TextureDetail"), 0);
}

TEST_F(OptionsDialogTest, CancelAfterChangesKeepsEverything) {
  // The stored detail differs from the default, so the test can tell whether opening the dialog
  // alone changes the options.
  dir_.Write("quored.ini", "[LoadLevelDlg]\nTextureDetail=4\n");
  const std::string before = Ini();
  p_.ScriptDialog(res::LevelLoadDialog, [](ScriptedDialog& d) {
    d.ChooseListItem(ctl::TextureDetail, 0);
    d.ClickCheck(ctl::LoadBumpmaps, true);
    d.ClickCheck(ctl::HighTerrainTextures, true);
    return IdCancel;
  });
  EXPECT_EQ(LevelLoadOptionsDialog(), IdCancel);
  EXPECT_EQ(Ini(), before);
  // The file says 4, which would mean 256, yet the limit keeps its start value: stored settings
  // reach the options only through OK.
  EXPECT_EQ(gLoadOptions.maxTexDim, LoadOptions().maxTexDim);
  EXPECT_FALSE(gLoadOptions.loadBumpmaps);
  EXPECT_EQ(gLoadOptions.terrainTexSize, 128);
  EXPECT_EQ(Log(), "");
}

// --- Export 3DS Options (111) --------------------------------------------------

TEST_F(OptionsDialogTest, ExportOpensWithDefaults) {
  EXPECT_EQ(Export3dsOptionsDialog(exportOptions_), IdCancel);
  const ModalDialogRecord* r = p_.LastModalDialog();
  EXPECT_EQ(r->templateId, res::Export3dsDialog);
  EXPECT_TRUE(r->InitialState(ctl::CenterObjects).checked);
  EXPECT_TRUE(r->InitialState(ctl::ShortNames).checked);
  EXPECT_TRUE(r->InitialState(ctl::FullTextureNames).checked);
  // The box for full texture names is enabled only while short names is ticked, as it is by
  // default.
  EXPECT_TRUE(r->InitialState(ctl::FullTextureNames).enabled);
  EXPECT_FALSE(r->InitialState(ctl::ExportValues).checked);
  EXPECT_FALSE(r->InitialState(ctl::ExtractBumpmaps).checked);
  EXPECT_FALSE(dir_.Exists("quored.ini"));
}

// The greying must already be right when the dialog opens, not only after a click on the short
// names box.
TEST_F(OptionsDialogTest, StoredShortNamesOffGreysTextureNamesOnOpening) {
  dir_.Write("quored.ini", "[Extract3dsDlg]\nShortNames=0\nTextureNames=0\nValues=1\n");
  Export3dsOptionsDialog(exportOptions_);
  const ModalDialogRecord* r = p_.LastModalDialog();
  EXPECT_FALSE(r->InitialState(ctl::ShortNames).checked);
  EXPECT_FALSE(r->InitialState(ctl::FullTextureNames).checked);
  EXPECT_FALSE(r->InitialState(ctl::FullTextureNames).enabled);
  EXPECT_TRUE(r->InitialState(ctl::ExportValues).checked);
}

// Each click updates the dependent box at once. Greying does not clear its tick, so ticking short
// names again brings back the earlier choice.
TEST_F(OptionsDialogTest, ShortNamesClickGreysTextureNamesAtOnce) {
  p_.ScriptDialog(res::Export3dsDialog, [](ScriptedDialog& d) {
    EXPECT_TRUE(d.ClickCheck(ctl::ShortNames, false));
    EXPECT_FALSE(d.IsEnabled(ctl::FullTextureNames));
    EXPECT_TRUE(d.IsChecked(ctl::FullTextureNames));  // keeps its tick
    EXPECT_TRUE(d.ClickCheck(ctl::ShortNames, true));
    EXPECT_TRUE(d.IsEnabled(ctl::FullTextureNames));
    return IdCancel;
  });
  EXPECT_EQ(Export3dsOptionsDialog(exportOptions_), IdCancel);
  EXPECT_FALSE(dir_.Exists("quored.ini"));
  // The script ended with Cancel, so the option keeps its start value.
  EXPECT_TRUE(exportOptions_.shortNames);
}

TEST_F(OptionsDialogTest, ExportOkWritesAllFiveInOrderIncludingAGreyedTick) {
  p_.ScriptDialog(res::Export3dsDialog, [](ScriptedDialog& d) {
    d.ClickCheck(ctl::CenterObjects, false);
    d.ClickCheck(ctl::ExportValues, true);
    d.ClickCheck(ctl::ExtractBumpmaps, true);
    d.ClickCheck(ctl::ShortNames, false);  // greys 1037, which stays ticked
    return IdOk;
  });
  ASSERT_EQ(Export3dsOptionsDialog(exportOptions_), IdOk);
  EXPECT_FALSE(exportOptions_.centerObjects);
  EXPECT_FALSE(exportOptions_.shortNames);
  // A greyed box is still read on OK, so its tick is kept in the options and in the file.
  EXPECT_TRUE(exportOptions_.fullTextureNames);
  EXPECT_TRUE(exportOptions_.exportValues);
  EXPECT_TRUE(exportOptions_.extractBumpmaps);
  EXPECT_EQ(Ini(),
            "[Extract3dsDlg]\n"
            "CenterObjects=0\n"
            "ShortNames=0\n"
            "TextureNames=1\n"
            "Values=1\n"
            "Bumpmaps=1\n");
  // The next opening reads them back.
  Export3dsOptionsDialog(exportOptions_);
  const ModalDialogRecord* r = p_.LastModalDialog();
  EXPECT_FALSE(r->InitialState(ctl::CenterObjects).checked);
  EXPECT_TRUE(r->InitialState(ctl::ExtractBumpmaps).checked);
  // ShortNames=0 was stored, so the box is greyed again on the next opening although
  // TextureNames=1 keeps it ticked.
  EXPECT_FALSE(r->InitialState(ctl::FullTextureNames).enabled);
}

TEST_F(OptionsDialogTest, UnwritableSettingsLoseTheChangesSilently) {
  // The parent directories do not exist, so the settings file cannot be created and the write on
  // OK fails.
  SetSettingsPath(dir_.File("missing/dir/quored.ini"));
  p_.ScriptDialog(res::Export3dsDialog, [](ScriptedDialog& d) {
    d.ClickCheck(ctl::CenterObjects, false);
    return IdOk;
  });
  EXPECT_EQ(Export3dsOptionsDialog(exportOptions_), IdOk);
  EXPECT_FALSE(exportOptions_.centerObjects);  // the run still uses the choice
  // The failure is not reported, so the user sees no message box.
  EXPECT_TRUE(p_.MessageBoxes().empty());
}

// --- About (112) -------------------------------------------------------------------

TEST_F(OptionsDialogTest, AboutSwapsTheTitleFontAndRestoresIt) {
  // Starts at -1 so that a script that never ran cannot pass for a count.
  int swapsDuringMove = -1;
  p_.ScriptDialog(res::AboutDialog, [&](ScriptedDialog& d) {
    const ControlState& title = d.State(ctl::AboutTitle);
    EXPECT_EQ(title.fontFace, "Arial");
    EXPECT_EQ(title.fontHeight, 14);
    EXPECT_EQ(title.fontWeight, 700);
    EXPECT_EQ(title.text, "QuorEd\nThe Quorvane Level Editor");
    // Only the difference is checked, because opening the dialog may already have swapped buffers.
    const int before = p_.Swaps();
    d.UserMove(30, 40);
    d.UserMove(35, 45);
    swapsDuringMove = p_.Swaps() - before;
    return IdOk;
  });
  EXPECT_EQ(AboutDialog(), IdOk);
  // Each of the two moves redraws the scene once, so the picture behind the dialog stays current
  // while it is dragged.
  EXPECT_EQ(swapsDuringMove, 2);
  const ControlState& title = p_.LastModalDialog()->State(ctl::AboutTitle);
  EXPECT_EQ(title.fontFace, "");  // the dialog's own font again
  // One change sets the title font and one restores the old font, so the count also shows that it
  // was not set twice.
  EXPECT_EQ(title.fontChanges, 2);
  EXPECT_EQ(p_.LastModalDialog()->caption, "About");
}

TEST_F(OptionsDialogTest, AboutClosedWithTheCloseButtonRestoresTheFontToo) {
  EXPECT_EQ(AboutDialog(), IdCancel);  // no script: closed
  const ControlState& title = p_.LastModalDialog()->State(ctl::AboutTitle);
  EXPECT_EQ(title.fontFace, "");
  // Closing by Cancel must go through the same two font changes as OK.
  EXPECT_EQ(title.fontChanges, 2);
  EXPECT_FALSE(dir_.Exists("quored.ini"));
}

// Without a display the dialogs take their defaults: OK with what the file
// (here: nothing) says.
TEST_F(OptionsDialogTest, ConsolePlatformAcceptsTheDefaults) {
  ConsolePlatform console;
  // Replaces the scripted platform for the two calls. The console platform is a local object, so
  // p_ is put back before it goes out of scope, and the results are kept in variables to be
  // checked after that.
  SetPlatform(&console);
  const int load = LevelLoadOptionsDialog();
  const int exp = Export3dsOptionsDialog(exportOptions_);
  SetPlatform(&p_);
  EXPECT_EQ(load, IdOk);
  EXPECT_EQ(exp, IdOk);
  EXPECT_EQ(gLoadOptions.maxTexDim, 64);
  EXPECT_TRUE(gLoadOptions.loadAllInsts);
  // On this platform the dialogs end with OK, so the defaults are written: the medium entry at
  // index 1 is stored as 2, short names as 1 and values as 0.
  EXPECT_EQ(Stored("LoadLevelDlg", "TextureDetail"), 2);
  EXPECT_EQ(Stored("Extract3dsDlg", "ShortNames"), 1);
  EXPECT_EQ(Stored("Extract3dsDlg", "Values"), 0);
}

}  // namespace
}  // namespace qe
