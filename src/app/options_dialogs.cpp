#include "app/options_dialogs.h"

#include "app/log.h"
#include "app/settings.h"
#include "platform/platform.h"
#include "render/gl_state.h"
#include "render/load_options.h"
#include "resources/resource_ids.h"

namespace qe {

ExportOptions gExportOptions;

const char* const kTextureDetailEntries[4] = {"Low", "Medium (recommended)", "High", "Maximum"};

namespace {

constexpr const char* kLoadSection = "LoadLevelDlg";
constexpr const char* kExportSection = "Extract3dsDlg";
// The list's text is read into a 100-character buffer.
constexpr size_t kDetailTextChars = 99;

bool ReadFlag(const char* section, const char* key, int def) {
  return ReadSetting(section, key, def) != 0;
}

// --- Level Load Options (108) -------------------------------------------------

class LevelLoadOptionsProc : public DialogProc {
 public:
  void OnInit(Dialog& d) override {
    // Stored as 1..4; widen before subtracting so no stored value overflows.
    long long index = static_cast<long long>(ReadSetting(kLoadSection, "TextureDetail", 2)) - 1;
    if (index < 0) index = 0;
    if (index > 3) index = 3;
    d.ListClear(ctl::TextureDetail);
    for (const char* entry : kTextureDetailEntries) d.ListAdd(ctl::TextureDetail, entry);
    d.ListSelect(ctl::TextureDetail, static_cast<int>(index));
    d.Check(ctl::LoadAllInstances, ReadFlag(kLoadSection, "LoadAllInsts", 1));
    d.Check(ctl::HighTerrainTextures, ReadFlag(kLoadSection, "UseHighTerrainTexDetail", 0));
    // The compression box is disabled in the template; only a GL that offers
    // compressed textures makes it usable.
    if (gTextureCompressionSupported) {
      d.Enable(ctl::CompressedTextures, true);
      d.Check(ctl::CompressedTextures, ReadFlag(kLoadSection, "UseCompressedTextures", 0));
    }
    d.Check(ctl::LoadBumpmaps, ReadFlag(kLoadSection, "LoadBumpmaps", 0));
  }

  void OnCommand(Dialog& d, int id, int notify) override {
    (void)notify;
    if (id == IdCancel) {
      d.End(IdCancel);
      return;
    }
    if (id != IdOk) return;
    LogMessage("\n\nLoadLevelDlg:");

    const int selection = d.ListSelection(ctl::TextureDetail);
    std::string text = selection >= 0 ? d.ListText(ctl::TextureDetail, selection)
                                      : d.GetText(ctl::TextureDetail);
    if (text.size() > kDetailTextChars) text.resize(kDetailTextChars);
    const int detail = ClassifyTextureDetail(text);
    gLoadOptions.maxTexDim = MaxTexDimForDetail(detail);

    gLoadOptions.loadBumpmaps = d.IsChecked(ctl::LoadBumpmaps);
    gLoadOptions.loadAllInsts = d.IsChecked(ctl::LoadAllInstances);

    if (gTextureCompressionSupported) {
      gLoadOptions.useCompressedTextures = d.IsChecked(ctl::CompressedTextures);
      WriteSetting(kLoadSection, "UseCompressedTextures", gLoadOptions.useCompressedTextures);
    }
    LogMessage("\n  Using GL_TextureCompression: %s",
               gLoadOptions.useCompressedTextures ? "true" : "false");
    LogMessage("\n  MaxTexDim: %d", gLoadOptions.maxTexDim);

    const bool highTerrain = d.IsChecked(ctl::HighTerrainTextures);
    WriteSetting(kLoadSection, "UseHighTerrainTexDetail", highTerrain);
    gLoadOptions.terrainTexSize = highTerrain ? 256 : 128;

    WriteSetting(kLoadSection, "TextureDetail", detail);
    WriteSetting(kLoadSection, "LoadAllInsts", gLoadOptions.loadAllInsts);
    WriteSetting(kLoadSection, "LoadBumpmaps", gLoadOptions.loadBumpmaps);
    d.End(IdOk);
  }
};

// --- Export 3DS Options (111) -----------------------------------------------------

class Export3dsOptionsProc : public DialogProc {
 public:
  void OnInit(Dialog& d) override {
    d.Check(ctl::CenterObjects, ReadFlag(kExportSection, "CenterObjects", 1));
    d.Check(ctl::ShortNames, ReadFlag(kExportSection, "ShortNames", 1));
    d.Check(ctl::FullTextureNames, ReadFlag(kExportSection, "TextureNames", 1));
    d.Check(ctl::ExportValues, ReadFlag(kExportSection, "Values", 0));
    d.Check(ctl::ExtractBumpmaps, ReadFlag(kExportSection, "Bumpmaps", 0));
    UpdateTextureNamesBox(d);
  }

  void OnCommand(Dialog& d, int id, int notify) override {
    if (id == ctl::ShortNames) {
      if (notify == bn::Clicked) UpdateTextureNamesBox(d);
      return;
    }
    if (id == IdCancel) {
      d.End(IdCancel);
      return;
    }
    if (id != IdOk) return;
    // A greyed full-texture-names box keeps its tick, and that is stored.
    gExportOptions.centerObjects = d.IsChecked(ctl::CenterObjects);
    WriteSetting(kExportSection, "CenterObjects", gExportOptions.centerObjects);
    gExportOptions.shortNames = d.IsChecked(ctl::ShortNames);
    WriteSetting(kExportSection, "ShortNames", gExportOptions.shortNames);
    gExportOptions.fullTextureNames = d.IsChecked(ctl::FullTextureNames);
    WriteSetting(kExportSection, "TextureNames", gExportOptions.fullTextureNames);
    gExportOptions.exportValues = d.IsChecked(ctl::ExportValues);
    WriteSetting(kExportSection, "Values", gExportOptions.exportValues);
    gExportOptions.extractBumpmaps = d.IsChecked(ctl::ExtractBumpmaps);
    WriteSetting(kExportSection, "Bumpmaps", gExportOptions.extractBumpmaps);
    d.End(IdOk);
  }

 private:
  // Full texture names only matter when names are shortened.
  static void UpdateTextureNamesBox(Dialog& d) {
    d.Enable(ctl::FullTextureNames, d.IsChecked(ctl::ShortNames));
  }
};

// --- About (112) ---------------------------------------------------------------------

class AboutProc : public DialogProc {
 public:
  void OnInit(Dialog& d) override {
    d.SetControlFont(ctl::AboutTitle, "Arial", 14, 700);
    boldFont_ = true;
  }

  void OnCommand(Dialog& d, int id, int notify) override {
    (void)notify;
    if (id != IdOk && id != IdCancel) return;
    RestoreFont(d);
    d.End(id);
  }

  // The GL view under the dialog is not repainted by the window system, so
  // show the last frame again.
  void OnMoved(Dialog& d) override {
    (void)d;
    Plat().SwapBuffers();
  }

  // However the dialog goes, the title gets its own font back.
  void OnDestroy(Dialog& d) override { RestoreFont(d); }

 private:
  void RestoreFont(Dialog& d) {
    if (!boldFont_) return;
    d.SetControlFont(ctl::AboutTitle, "", 0, 0);
    boldFont_ = false;
  }
  bool boldFont_ = false;
};

}  // namespace

int ClassifyTextureDetail(const std::string& entry) {
  if (entry.size() < 2) return 0;
  switch (entry[1]) {
    case 'o': return 1;
    case 'e': return 2;
    case 'i': return 3;
    case 'a': return 4;
    default: return 0;
  }
}

int LevelLoadOptionsDialog() {
  LevelLoadOptionsProc proc;
  return Plat().RunModalDialog(res::LevelLoadDialog, proc) == IdOk ? IdOk : IdCancel;
}

int Export3dsOptionsDialog() {
  Export3dsOptionsProc proc;
  return Plat().RunModalDialog(res::Export3dsDialog, proc) == IdOk ? IdOk : IdCancel;
}

int AboutDialog() {
  AboutProc proc;
  return Plat().RunModalDialog(res::AboutDialog, proc);
}

}  // namespace qe
