/*
 * Runs three modal dialogs, each driven by a handler object that lives on the stack for the length
 * of the modal call. Opening a dialog copies stored settings into its controls. OK in the two
 * option dialogs reads the controls back into the option structures and the settings before ending
 * the dialog, while Cancel ends it before anything is touched. The About box stores nothing and
 * only has a title font to give back.
 */
#include "app/options_dialogs.h"

#include "base/log.h"
#include "base/settings_keys.h"
#include "platform/platform.h"
#include "resources/resource_ids.h"
#include "texture/load_options.h"

namespace qe {

// The second letters (o, e, i, a) must stay distinct, because ClassifyTextureDetail tells the
// entries apart by them. The order matters too, since OnInit selects by stored detail minus one.
const char* const kTextureDetailEntries[4] = {"Low", "Medium (recommended)", "High", "Maximum"};

namespace {

// The list's text is read into a 100-character buffer.
constexpr size_t kDetailTextChars = 99;

// --- Level Load Options (108) -------------------------------------------------

class LevelLoadOptionsProc : public DialogProc {
 public:
  void OnInit(Dialog& d) override {
    // Stored as 1..4; widen before subtracting so no stored value overflows.
    long long index = static_cast<long long>(ReadSetting(setting::TextureDetail)) - 1;
    // A stored 3 gives index 2, "High"; a stored 0 ends up at "Low" and a stored 9 at "Maximum",
    // so the selection is always a valid entry.
    if (index < 0) index = 0;
    if (index > 3) index = 3;
    d.ListClear(ctl::TextureDetail);
    for (const char* entry : kTextureDetailEntries) d.ListAdd(ctl::TextureDetail, entry);
    d.ListSelect(ctl::TextureDetail, static_cast<int>(index));
    d.Check(ctl::LoadAllInstances, ReadSettingFlag(setting::LoadAllInsts));
    d.Check(ctl::HighTerrainTextures, ReadSettingFlag(setting::UseHighTerrainTexDetail));
    // The compression box is disabled in the template; only a GL that offers
    // compressed textures makes it usable.
    if (gTextureCompressionSupported) {
      d.Enable(ctl::CompressedTextures, true);
      d.Check(ctl::CompressedTextures, ReadSettingFlag(setting::UseCompressedTextures));
    }
    d.Check(ctl::LoadBumpmaps, ReadSettingFlag(setting::LoadBumpmaps));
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
    // With no entry selected (a negative index) the control's own text is classified instead.
    std::string text =
        selection >= 0 ? d.ListText(ctl::TextureDetail, selection) : d.GetText(ctl::TextureDetail);
    if (text.size() > kDetailTextChars) text.resize(kDetailTextChars);
    // The text decides, not the index. Text that matches no entry's second letter gives 0, which
    // is stored as it is and shows as "Low" the next time the dialog opens.
    const int detail = ClassifyTextureDetail(text);
    gLoadOptions.maxTexDim = MaxTexDimForDetail(detail);

    gLoadOptions.loadBumpmaps = d.IsChecked(ctl::LoadBumpmaps);
    gLoadOptions.loadAllInsts = d.IsChecked(ctl::LoadAllInstances);

    if (gTextureCompressionSupported) {
      // Without GL support the box is never filled from the settings, so its state is not read
      // here and the stored choice survives.
      gLoadOptions.useCompressedTextures = d.IsChecked(ctl::CompressedTextures);
      WriteSetting(setting::UseCompressedTextures, gLoadOptions.useCompressedTextures);
    }
    LogMessage("\n  Using GL_TextureCompression: %s",
               gLoadOptions.useCompressedTextures ? "true" : "false");
    LogMessage("\n  MaxTexDim: %d", gLoadOptions.maxTexDim);

    const bool highTerrain = d.IsChecked(ctl::HighTerrainTextures);
    WriteSetting(setting::UseHighTerrainTexDetail, highTerrain);
    gLoadOptions.terrainTexSize = highTerrain ? 256 : 128;

    WriteSetting(setting::TextureDetail, detail);
    WriteSetting(setting::LoadAllInsts, gLoadOptions.loadAllInsts);
    WriteSetting(setting::LoadBumpmaps, gLoadOptions.loadBumpmaps);
    d.End(IdOk);
  }
};

// --- Export 3DS Options (111) -----------------------------------------------------

class Export3dsOptionsProc : public DialogProc {
 public:
  // Keeps a reference, so the caller's options must outlive the modal call; they change only on
  // OK.
  explicit Export3dsOptionsProc(ExportOptions& options) : options_(options) {}
  void OnInit(Dialog& d) override {
    d.Check(ctl::CenterObjects, ReadSettingFlag(setting::CenterObjects));
    d.Check(ctl::ShortNames, ReadSettingFlag(setting::ShortNames));
    d.Check(ctl::FullTextureNames, ReadSettingFlag(setting::TextureNames));
    d.Check(ctl::ExportValues, ReadSettingFlag(setting::Values));
    d.Check(ctl::ExtractBumpmaps, ReadSettingFlag(setting::Bumpmaps));
    // Has to follow the ticks above, because it reads the short-names box to decide whether the
    // full-names box is usable.
    UpdateTextureNamesBox(d);
  }

  void OnCommand(Dialog& d, int id, int notify) override {
    // A click on this box only updates the greying; its new state is stored on OK with the rest.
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
    options_.centerObjects = d.IsChecked(ctl::CenterObjects);
    WriteSetting(setting::CenterObjects, options_.centerObjects);
    options_.shortNames = d.IsChecked(ctl::ShortNames);
    WriteSetting(setting::ShortNames, options_.shortNames);
    options_.fullTextureNames = d.IsChecked(ctl::FullTextureNames);
    WriteSetting(setting::TextureNames, options_.fullTextureNames);
    options_.exportValues = d.IsChecked(ctl::ExportValues);
    WriteSetting(setting::Values, options_.exportValues);
    options_.extractBumpmaps = d.IsChecked(ctl::ExtractBumpmaps);
    WriteSetting(setting::Bumpmaps, options_.extractBumpmaps);
    d.End(IdOk);
  }

 private:
  // Full texture names only matter when names are shortened.
  static void UpdateTextureNamesBox(Dialog& d) {
    d.Enable(ctl::FullTextureNames, d.IsChecked(ctl::ShortNames));
  }

  ExportOptions& options_;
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
    // The flag in RestoreFont makes the later call from OnDestroy do nothing, so the font is reset
    // once whichever path comes first.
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

// Case-sensitive: "Medium (recommended)" gives 'e' and so 2, while "LOW" gives 0. The length test
// keeps the read of the second character inside the string.
int ClassifyTextureDetail(const std::string& entry) {
  if (entry.size() < 2) return 0;
  switch (entry[1]) {
    case 'o':
      return 1;
    case 'e':
      return 2;
    case 'i':
      return 3;
    case 'a':
      return 4;
    default:
      return 0;
  }
}

int LevelLoadOptionsDialog() {
  LevelLoadOptionsProc proc;
  // Every result other than IdOk is reported as IdCancel, so a caller has just two outcomes to
  // handle.
  return Plat().RunModalDialog(res::LevelLoadDialog, proc) == IdOk ? IdOk : IdCancel;
}

int Export3dsOptionsDialog(ExportOptions& options) {
  Export3dsOptionsProc proc(options);
  return Plat().RunModalDialog(res::Export3dsDialog, proc) == IdOk ? IdOk : IdCancel;
}

int AboutDialog() {
  AboutProc proc;
  // Passes the dialog's result through unchanged, unlike the two option dialogs.
  return Plat().RunModalDialog(res::AboutDialog, proc);
}

}  // namespace qe
