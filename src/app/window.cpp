#include "app/window.h"

#include <cstdlib>
#include <memory>

#include "app/shell.h"
#include "base/log.h"
#include "base/settings.h"
#include "render/offscreen.h"
#include "render/overlay.h"
#include "render/render_context.h"
#include "resources/resource_ids.h"
#include "terrain/ground.h"

namespace qe {

namespace {

constexpr const char* kPlacementSection = "MainWindow";
constexpr const char* kPlacementKey = "WindowPlacement";
// Size of the stored placement record when the platform cannot tell.
constexpr size_t kWindowPlacementBytes = 44;

// Creation errors: titled "ERROR", exclamation icon, OK, no owner window.
void CreationError(const char* text) {
  Plat().MessageBox(text, "ERROR", mb::Ok | mb::IconExclamation, false);
}

void ShutdownError(const char* text) {
  Plat().MessageBox(text, "SHUTDOWN ERROR", mb::Ok | mb::IconInformation, false);
}

// Puts the overlay at the view's device pixel ratio, so that its text and
// boxes keep their size next to the menus on a high-DPI screen. Lists that
// exist already are rebuilt only when the ratio changed (a window re-made on
// a screen of another ratio); if that fails the old lists and scale stay.
void MatchOverlayToPixelRatio(RenderContext& render) {
  Platform& p = Plat();
  const double old = OverlayScale(render);
  SetOverlayScale(render, p.ViewPixelRatio());
  if (OverlayScale(render) == old || gShell.window.fontBase == 0) return;
  const unsigned base = p.BuildFontLists(OverlayFontSpec(render), 32, 96);
  if (base == 0) {
    SetOverlayScale(render, old);
    return;
  }
  p.DeleteFontLists(gShell.window.fontBase, 96);
  gShell.window.fontBase = base;
  SetOverlayFontBase(render, base);
}

}  // namespace

const FontSpec& OverlayFont() {
  return OverlayFontSpec(ShellRender());
}

bool CreateGLWindow(const char* title, int width, int height, int bitsPerPixel, bool fullScreen) {
  LogBanner("CreateGLWindow");
  Platform& p = Plat();

  // The pixel format is decided once, from the first call's depth and the
  // desktop depth at that time.
  PixelFormatRequest& pf = gShell.window.pixelFormat;
  if (!pf.filled) {
    pf.filled = true;
    pf.colourBits = bitsPerPixel;
    pf.alphaBits = p.ScreenDepth() >= 32 ? 8 : 0;
    pf.depthBits = 16;
    pf.stencilBits = 0;
    pf.doubleBuffered = true;
  }

  WindowSpec spec;
  spec.title = title ? title : "";
  spec.clientWidth = width;
  spec.clientHeight = height;
  spec.fullScreen = fullScreen;
  spec.menuId = res::MainMenu;

  if (!p.CreateMainWindow(spec)) {
    // Without a context the window was never made; with one, the window
    // itself (or its full-screen form) was refused.
    if (!spec.fullScreen || !p.HasGLContext()) {
      KillGLWindow();
      CreationError(p.HasGLContext() ? "Window Creation Error."
                                     : "Can't Create A GL Rendering Context.");
      return false;
    }
    // Full screen refused: offer the windowed mode instead.
    const int answer = p.MessageBox(
        "The Requested Fullscreen Mode Is Not Supported By\nYour Video Card. Use Windowed "
        "Mode Instead?",
        "Lorn GL", mb::YesNo | mb::IconExclamation, false);
    if (answer != IdYes) {
      p.MessageBox("Program Will Now Close.", "ERROR", mb::Ok | mb::IconStop, false);
      return false;
    }
    spec.fullScreen = false;
    if (!p.CreateMainWindow(spec)) {  // the context exists: the window failed
      KillGLWindow();
      CreationError("Window Creation Error.");
      return false;
    }
  }
  gShell.fullScreen = spec.fullScreen;

  const bool firstContext = !gShell.window.contextCreated;
  if (!p.HasGLContext()) {
    KillGLWindow();
    CreationError("Can't Create A GL Rendering Context.");
    return false;
  }
  gShell.window.contextCreated = true;
  // The renderer's state for this context (one that drawing before the
  // window made is kept).
  if (firstContext && !gShell.render) gShell.render = std::make_unique<RenderContext>();
  if (!p.MakeContextCurrent()) {
    KillGLWindow();
    CreationError("Can't Activate The GL Rendering Context.");
    return false;
  }

  LoadWindowPlacement();
  int cw = 0, ch = 0;
  p.GetClientSize(cw, ch);
  ResizeViewport(cw, ch);

  if (!InitGL()) {
    KillGLWindow();
    CreationError("Initialization Failed.");
    return false;
  }

  RenderContext& render = ShellRender();
  MatchOverlayToPixelRatio(render);
  if (firstContext) {
    gShell.window.fontBase = p.BuildFontLists(OverlayFontSpec(render), 32, 96);
    SetOverlayFontBase(render, gShell.window.fontBase);
  }
  return true;
}

void KillGLWindow() {
  LogBanner("KillGLWindow");
  Platform& p = Plat();
  if (p.HasGLContext()) p.DoneContextCurrent();
  if (p.HasMainWindow()) p.DestroyMainWindow();
  // The platform's full screen never changes the display mode, so there is
  // no mode to restore; the cursor comes back as it did.
  if (gShell.fullScreen) p.SetCursorVisible(true);
}

void ReleaseGLContext() {
  Platform& p = Plat();
  if (gShell.window.fontBase != 0) {
    p.DeleteFontLists(gShell.window.fontBase, 96);
    gShell.window.fontBase = 0;
    if (gShell.render) SetOverlayFontBase(*gShell.render, 0);
  }
  if (p.HasGLContext()) {
    RenderContext& render = ShellRender();
    if (gShell.ground) {
      gShell.ground->ReleaseGroundGL(render);
    } else {
      p.MakeContextCurrent();
      ReleasePBuffer(render);
    }
    p.DeleteGLContext();
    if (p.HasGLContext()) ShutdownError("Release Rendering Context Failed.");
  }
  gShell.render.reset();
  gShell.window.contextCreated = false;
  ReleaseExtensionCache();
}

void ResizeViewport(int width, int height) {
  if (height == 0) height = 1;
  gShell.window.clientWidth = width;
  gShell.window.clientHeight = height;
  gShell.window.aspect = static_cast<float>(width) / static_cast<float>(height);
  SetGLViewport(width, height);
}

void SetProjection() {
  LoadPerspective(gShell.window.fieldOfView, gShell.window.aspect, gShell.window.nearPlane,
                  gShell.window.farPlane);
}

void MultProjection() {
  MultPerspective(gShell.window.fieldOfView, gShell.window.aspect, gShell.window.nearPlane,
                  gShell.window.farPlane);
}

void MakeWindowCurrent() {
  if (Plat().MakeContextCurrent()) return;
  Plat().StdErr("PBuffer::MakeCurrent() failed.\n");
  std::exit(-1);
}

void ToggleMenuBar() {
  if (!gShell.fullScreen) return;
  Platform& p = Plat();
  gShell.input.ignoreNextMove = true;
  if (p.IsMenuBarVisible()) {
    p.SetMenuBarVisible(false);
    p.SetStatusBarVisible(false);
  } else {
    p.SetMenuBarVisible(true);
    p.SetStatusBarVisible(true);
  }
}

void LoadWindowPlacement() {
  Platform& p = Plat();
  if (gShell.fullScreen) return;
  size_t size = p.GetWindowPlacement().size();
  if (size == 0) size = kWindowPlacementBytes;
  std::vector<uint8_t> placement;
  if (ReadSettingStruct(kPlacementSection, kPlacementKey, placement, size))
    p.SetWindowPlacement(placement);
}

void SaveWindowPlacement() {
  if (gShell.fullScreen) return;
  const std::vector<uint8_t> placement = Plat().GetWindowPlacement();
  if (placement.empty()) return;
  WriteSettingStruct(kPlacementSection, kPlacementKey, placement);
}

}  // namespace qe
