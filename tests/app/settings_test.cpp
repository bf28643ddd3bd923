/*
 * Checks the settings store against a real ini file in a scratch directory. The store works on one
 * global path, which the fixture points at a fresh file for each test and puts back afterwards.
 * Tests write through the API and read the file's text, or write the text and read through the
 * API, so both the stored format and the values are fixed.
 */
#include "base/settings.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "base/settings_keys.h"
#include "support/scratch_dir.h"

namespace qe {
namespace {

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.Ok());
    SetSettingsPath(dir_.File("quored.ini"));
  }
  // Later tests must not keep using a path inside this test's scratch directory.
  void TearDown() override { SetSettingsPath("quored.ini"); }
  ScratchDir dir_;
};

TEST_F(SettingsTest, EveryKeyHasItsDefaultWithoutAFile) {
  struct Expected {
    const char* section;
    const char* key;
    int def;
  } table[] = {
      {"Options", "DisplayFPS", 0},
      {"Options", "DisplayLocation", 1},
      {"Options", "TerrainShadows", 1},
      {"Options", "ObjectShadows", 0},
      {"Options", "Fog", 1},
      {"Options", "DrawTerrainInsts", 0},
      {"Options", "AlternatePickingHack", 0},
      {"Console2Window", "X", 0},
      {"Console2Window", "Y", 0},
      {"LoadLevelDlg", "TextureDetail", 2},
      {"LoadLevelDlg", "LoadAllInsts", 1},
      {"LoadLevelDlg", "UseHighTerrainTexDetail", 0},
      {"LoadLevelDlg", "UseCompressedTextures", 0},
      {"LoadLevelDlg", "LoadBumpmaps", 0},
      {"Extract3dsDlg", "CenterObjects", 1},
      {"Extract3dsDlg", "ShortNames", 1},
      {"Extract3dsDlg", "TextureNames", 1},
      {"Extract3dsDlg", "Values", 0},
      {"Extract3dsDlg", "Bumpmaps", 0},
  };
  // Stops the test on a size mismatch, since the loop indexes both tables with the same i. Rows
  // are matched by position, so a key added to or moved in kAll needs the same change here.
  ASSERT_EQ(std::size(table), std::size(setting::kAll));
  for (size_t i = 0; i < std::size(table); ++i) {
    const SettingKey& k = setting::kAll[i];
    SCOPED_TRACE(k.key);
    EXPECT_STREQ(k.section, table[i].section);
    EXPECT_STREQ(k.key, table[i].key);
    EXPECT_EQ(k.def, table[i].def);
    EXPECT_EQ(ReadSetting(k), table[i].def);
  }
  // Reading defaults must not create the file.
  EXPECT_FALSE(dir_.Exists("quored.ini"));
}

TEST_F(SettingsTest, KeysAreUniquePerSection) {
  std::set<std::string> seen;
  for (const SettingKey& k : setting::kAll) {
    EXPECT_TRUE(seen.insert(std::string(k.section) + "/" + k.key).second) << k.key;
  }
}

TEST_F(SettingsTest, IntegersAreWrittenInDecimal) {
  WriteSetting("Console2Window", "X", -12);
  WriteSetting(setting::ConsoleY, 340);
  WriteSetting(setting::Fog, true);
  // The keys of a section stay together under one header, and a blank line separates the sections.
  EXPECT_EQ(dir_.Read("quored.ini"), "[Console2Window]\nX=-12\nY=340\n\n[Options]\nFog=1\n");
  EXPECT_EQ(ReadSetting(setting::ConsoleX), -12);
  // Section and key names are matched without regard to case.
  EXPECT_EQ(ReadSetting("console2window", "y", 0), 340);
  EXPECT_TRUE(ReadSettingFlag(setting::Fog));
}

TEST_F(SettingsTest, AnyNonZeroFlagIsTrue) {
  dir_.Write("quored.ini", "[Options]\nDisplayFPS=2\nFog=-1\nObjectShadows=0\n");
  EXPECT_TRUE(ReadSettingFlag(setting::DisplayFPS));
  EXPECT_TRUE(ReadSettingFlag(setting::Fog));
  EXPECT_FALSE(ReadSettingFlag(setting::ObjectShadows));
}

TEST_F(SettingsTest, StringsAndStructs) {
  EXPECT_EQ(ReadSettingString("Paths", "Recent3DS", setting::kRecent3DSDefault), "/");
  WriteSettingString("Paths", "Recent3DS", "/home/u/out.3ds");
  EXPECT_EQ(ReadSettingString("Paths", "Recent3DS", "/"), "/home/u/out.3ds");
  WriteSettingString("Paths", "Recent3DS", std::string(400, 'p'));
  // A string longer than 260 characters comes back cut to 260.
  EXPECT_EQ(ReadSettingString("Paths", "Recent3DS", "/").size(), 260u);

  std::vector<uint8_t> placement(44);
  // The values wrap at 256 (byte 37 is 259 - 256 = 3), so high and low bytes both make the round
  // trip.
  for (size_t i = 0; i < placement.size(); ++i) placement[i] = static_cast<uint8_t>(i * 7);
  WriteSettingStruct("MainWindow", "WindowPlacement", placement);
  std::vector<uint8_t> back;
  ASSERT_TRUE(ReadSettingStruct("MainWindow", "WindowPlacement", back, 44));
  EXPECT_EQ(back, placement);
  // The stored size must equal the requested one: 44 bytes read as 40 is a failure, not a
  // shortened result.
  EXPECT_FALSE(ReadSettingStruct("MainWindow", "WindowPlacement", back, 40));
}

TEST_F(SettingsTest, UnwritableFileLosesChangesSilently) {
  SetSettingsPath(dir_.File("no/such/dir/quored.ini"));
  // The directory does not exist, so the write is lost without an error and the read falls back to
  // the default, 1.
  WriteSetting(setting::Fog, 0);
  EXPECT_EQ(ReadSetting(setting::Fog), 1);
}

}  // namespace
}  // namespace qe
