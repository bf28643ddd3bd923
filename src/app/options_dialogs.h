#pragma once
// The option dialogs: Level Load Options (dialog 108, shown before every
// level load), Export 3DS Options (dialog 111, before a 3DS export) and the
// About box (dialog 112). Each reads its keys from the settings file when it
// opens and, on OK only, sets the program's options and writes the keys back.

#include <string>

namespace qe {

// The export options chosen in dialog 111 (read by the selection export).
// Initial values are the settings file's defaults.
struct ExportOptions {
  bool centerObjects = true;     // around (0,0,0) instead of game coordinates
  bool shortNames = true;        // 12-character names plus a .names.txt file
  bool fullTextureNames = true;  // .bmp files keep the full texture names
  bool exportValues = false;     // a .values.txt file
  bool extractBumpmaps = false;  // bump maps as images too
};

// Texture detail of a list entry, classified by its second character:
// 'o' Low 1, 'e' Medium 2, 'i' High 3, 'a' Maximum 4, anything else 0.
int ClassifyTextureDetail(const std::string& entry);

// The entries of list 1007, in order (index = texture detail - 1).
extern const char* const kTextureDetailEntries[4];

// Modal dialog 108. On OK sets gLoadOptions (maximum texture dimension, bump
// maps, non-visible objects, compressed textures when the GL offers them,
// terrain texture size), logs the choice and writes "LoadLevelDlg". Returns
// IdOk or IdCancel; Cancel changes nothing.
int LevelLoadOptionsDialog();

// Modal dialog 111. On OK sets `options` (the shell keeps the run's in
// gShell.exportOptions) and writes "Extract3dsDlg". Returns IdOk or IdCancel.
int Export3dsOptionsDialog(ExportOptions& options);

// Modal dialog 112.
int AboutDialog();

}  // namespace qe
