#pragma once
// Every integer key of the settings file with its section and default, so
// readers and writers cannot disagree about a name or a default.

#include <string>

#include "base/settings.h"

namespace qe {

struct SettingKey {
  const char* section;
  const char* key;
  int def;
};

namespace setting {
// "Options": the seven display flags, read at start-up, written at exit.
constexpr SettingKey DisplayFPS{"Options", "DisplayFPS", 0};
constexpr SettingKey DisplayLocation{"Options", "DisplayLocation", 1};
constexpr SettingKey TerrainShadows{"Options", "TerrainShadows", 1};
constexpr SettingKey ObjectShadows{"Options", "ObjectShadows", 0};
constexpr SettingKey Fog{"Options", "Fog", 1};
constexpr SettingKey DrawTerrainInsts{"Options", "DrawTerrainInsts", 0};
constexpr SettingKey AlternatePickingHack{"Options", "AlternatePickingHack", 0};
// "Console2Window": the console's top-left in screen pixels.
constexpr SettingKey ConsoleX{"Console2Window", "X", 0};
constexpr SettingKey ConsoleY{"Console2Window", "Y", 0};
// "LoadLevelDlg": dialog 108 (texture detail 1..4 Low..Maximum).
constexpr SettingKey TextureDetail{"LoadLevelDlg", "TextureDetail", 2};
constexpr SettingKey LoadAllInsts{"LoadLevelDlg", "LoadAllInsts", 1};
constexpr SettingKey UseHighTerrainTexDetail{"LoadLevelDlg", "UseHighTerrainTexDetail", 0};
constexpr SettingKey UseCompressedTextures{"LoadLevelDlg", "UseCompressedTextures", 0};
constexpr SettingKey LoadBumpmaps{"LoadLevelDlg", "LoadBumpmaps", 0};
// "Extract3dsDlg": dialog 111.
constexpr SettingKey CenterObjects{"Extract3dsDlg", "CenterObjects", 1};
constexpr SettingKey ShortNames{"Extract3dsDlg", "ShortNames", 1};
constexpr SettingKey TextureNames{"Extract3dsDlg", "TextureNames", 1};
constexpr SettingKey Values{"Extract3dsDlg", "Values", 0};
constexpr SettingKey Bumpmaps{"Extract3dsDlg", "Bumpmaps", 0};

// All of them, in the order above.
constexpr SettingKey kAll[] = {
    DisplayFPS,
    DisplayLocation,
    TerrainShadows,
    ObjectShadows,
    Fog,
    DrawTerrainInsts,
    AlternatePickingHack,
    ConsoleX,
    ConsoleY,
    TextureDetail,
    LoadAllInsts,
    UseHighTerrainTexDetail,
    UseCompressedTextures,
    LoadBumpmaps,
    CenterObjects,
    ShortNames,
    TextureNames,
    Values,
    Bumpmaps,
};

// String and struct keys (their defaults belong to their readers).
constexpr const char* kPathsSection = "Paths";
constexpr const char* kRecentSWP = "RecentSWP";
constexpr const char* kRecent3DS = "Recent3DS";
// The root directory (Linux spelling of the drive root "\").
constexpr const char* kRecent3DSDefault = "/";
constexpr size_t kRecent3DSChars = 260;
constexpr const char* kMainWindowSection = "MainWindow";
constexpr const char* kWindowPlacement = "WindowPlacement";
}  // namespace setting

inline int ReadSetting(const SettingKey& k) {
  return ReadSetting(k.section, k.key, k.def);
}
// Booleans: any non-zero value counts as true.
inline bool ReadSettingFlag(const SettingKey& k) {
  return ReadSetting(k) != 0;
}
inline void WriteSetting(const SettingKey& k, int value) {
  WriteSetting(k.section, k.key, value);
}

}  // namespace qe
