// The GL window's logic: viewport, extension test, pixel format, creation
// failures, menu bar in full screen, window placement.
#include <string>
#include <vector>

#include "shell_fixture.h"
#include "texture/load_options.h"

namespace qe {
namespace {

using WindowTest = ShellTest;

TEST_F(WindowTest, ZeroHeightBecomesOne) {
  // A height of 0 would divide by zero in the aspect, so it is raised to 1 first: 800 / 1 = 800.
  ResizeViewport(800, 0);
  EXPECT_EQ(gShell.window.clientWidth, 800);
  EXPECT_EQ(gShell.window.clientHeight, 1);
  EXPECT_FLOAT_EQ(gShell.window.aspect, 800.0f);
  ResizeViewport(1024, 768);
  EXPECT_FLOAT_EQ(gShell.window.aspect, 1024.0f / 768.0f);
}

TEST_F(WindowTest, ProjectionConstants) {
  EXPECT_FLOAT_EQ(gShell.window.fieldOfView, 60.0f);
  EXPECT_FLOAT_EQ(gShell.window.nearPlane, 0.1f);
  EXPECT_FLOAT_EQ(gShell.window.farPlane, 1050.0f);
  EXPECT_FLOAT_EQ(gShell.window.aspect, 1.0f);
}

// A plain substring search would find the refused names in the table too, the empty one included.
// Only a whole word between spaces or the ends of the list counts, so a name that itself holds a
// space fails even where it matches the list's text.
TEST(ExtensionListTest, MatchesWholeWordsOnly) {
  const std::string list = "GL_ARB_multitexture GL_EXT_texture_compression_s3tc WGL_ARB_pbuffer";
  struct Case {
    const char* name;
    bool found;
  };
  const Case cases[] = {
      {"GL_ARB_multitexture", true},
      {"WGL_ARB_pbuffer", true},  // last word
      {"GL_EXT_texture_compression_s3tc", true},
      {"GL_EXT_texture_compression", false},  // a prefix of a word
      {"ARB_multitexture", false},            // a suffix of a word
      {"GL_ARB_multitexture GL_EXT", false},
      {"", false},
      {"GL_ARB", false},
  };
  for (const Case& c : cases) EXPECT_EQ(ExtensionListHas(list, c.name), c.found) << c.name;
  EXPECT_FALSE(ExtensionListHas("", "GL_ARB_multitexture"));
}

// The platform's list is read once and kept, so a change there goes unseen until
// ReleaseExtensionCache. The third query, a prefix of a listed word, shows that whole-word
// matching applies here too.
TEST_F(WindowTest, ExtensionStringIsCachedUntilReleased) {
  platform_.SetWindowSystemExtensions("WGL_ARB_pbuffer WGL_ARB_pixel_format");
  EXPECT_TRUE(IsExtensionSupported("WGL_ARB_pbuffer"));
  EXPECT_TRUE(IsExtensionSupported("WGL_ARB_pixel_format"));
  EXPECT_FALSE(IsExtensionSupported("WGL_ARB_pixel"));
  platform_.SetWindowSystemExtensions("WGL_EXT_swap_control");
  EXPECT_TRUE(IsExtensionSupported("WGL_ARB_pbuffer"));  // still the cached list
  ReleaseExtensionCache();
  EXPECT_FALSE(IsExtensionSupported("WGL_ARB_pbuffer"));
  EXPECT_TRUE(IsExtensionSupported("WGL_EXT_swap_control"));
}

// The first creation picks the format and the next reuses it. On a 16-bit screen alpha gets 0
// bits, and that stays when the screen turns 32-bit, as does the colour depth of 32 when 24 is
// asked for.
TEST_F(WindowTest, PixelFormatAlphaIsDecidedOnTheFirstCall) {
  platform_.SetScreenDepth(16);
  ASSERT_TRUE(CreateGLWindow("t", 800, 600, 32, false));
  EXPECT_EQ(gShell.window.pixelFormat.alphaBits, 0);
  EXPECT_EQ(gShell.window.pixelFormat.colourBits, 32);
  EXPECT_EQ(gShell.window.pixelFormat.depthBits, 16);
  KillGLWindow();
  platform_.SetScreenDepth(32);
  ASSERT_TRUE(CreateGLWindow("t", 800, 600, 24, false));
  EXPECT_EQ(gShell.window.pixelFormat.alphaBits, 0);  // reused unchanged
  EXPECT_EQ(gShell.window.pixelFormat.colourBits, 32);

  // A fresh window state forgets the chosen format, so the next creation decides again, now on a
  // 32-bit screen, and gets 8 alpha bits.
  gShell.window = GLWindowState();
  KillGLWindow();
  ASSERT_TRUE(CreateGLWindow("t", 800, 600, 32, false));
  EXPECT_EQ(gShell.window.pixelFormat.alphaBits, 8);
}

// KillGLWindow takes the window but leaves the context and its font lists for the next one, so
// going to full screen neither builds the font again nor makes a second context. ReleaseGLContext
// is the step that deletes the lists; after it the window and the render context both report base
// 0.
TEST_F(WindowTest, ContextAndFontListsOutliveTheWindow) {
  ASSERT_TRUE(CreateGLWindow("t", 800, 600, 32, false));
  const unsigned base = gShell.window.fontBase;
  EXPECT_NE(base, 0u);
  EXPECT_EQ(OverlayFontBase(ShellRender()), base);
  KillGLWindow();
  EXPECT_FALSE(platform_.HasMainWindow());
  EXPECT_TRUE(platform_.HasGLContext());
  ASSERT_TRUE(CreateGLWindow("t", 1024, 768, 32, true));
  EXPECT_TRUE(gShell.fullScreen);
  EXPECT_EQ(gShell.window.fontBase, base);
  EXPECT_EQ(platform_.FontsBuilt().size(), 1u);
  EXPECT_EQ(platform_.GLContextsCreated(), 1);
  KillGLWindow();
  ReleaseGLContext();
  EXPECT_FALSE(platform_.HasGLContext());
  EXPECT_EQ(gShell.window.fontBase, 0u);
  EXPECT_EQ(OverlayFontBase(ShellRender()), 0u);
  EXPECT_EQ(platform_.FontListsDeleted(), 1);
}

// Puts the overlay scale back when a test ends: other tests expect 1.
// The render context is made with the GL context, keeps its state while
// windows come and go (a full-screen switch), and goes with the context.
TEST_F(WindowTest, TheRenderContextLivesAsLongAsTheGLContext) {
  ASSERT_EQ(gShell.render, nullptr);
  ASSERT_TRUE(CreateGLWindow("t", 800, 600, 32, false));
  ASSERT_NE(gShell.render, nullptr);
  RenderContext* made = gShell.render.get();
  EXPECT_EQ(&ShellRender(), made);
  // A value other than the default 0 marks the object, so a context reset or remade at the same
  // address would be noticed.
  made->bumpMode = 2;
  KillGLWindow();
  ASSERT_TRUE(CreateGLWindow("t", 1024, 768, 32, true));
  EXPECT_EQ(gShell.render.get(), made);
  EXPECT_EQ(gShell.render->bumpMode, 2);
  ResetShellState();
  EXPECT_EQ(gShell.render.get(), made);
  KillGLWindow();
  ReleaseGLContext();
  EXPECT_EQ(gShell.render, nullptr);
  // Drawing without a window afterwards gets a fresh one.
  EXPECT_EQ(ShellRender().bumpMode, 0);
}

// The shell's render context always carries the hooks the wiring installed,
// also when the context was made before the wiring.
TEST_F(WindowTest, TheShellsRenderContextTakesTheInstalledHooks) {
  RenderContext& render = ShellRender();
  EXPECT_EQ(render.hooks.drawTerrain, nullptr);
  // The hook is set after the context was made, so it can only show up if ShellRender copies the
  // hooks in when called. The same copy takes a cleared hook back out, so no stale pointer stays
  // behind.
  gShell.hooks.render.drawTerrain = [](RenderContext&, const SceneView&) {};
  EXPECT_EQ(ShellRender().hooks.drawTerrain, gShell.hooks.render.drawTerrain);
  gShell.hooks.render = RenderHooks();
  EXPECT_EQ(ShellRender().hooks.drawTerrain, nullptr);
}

// Resets the scale in a destructor because a failed ASSERT returns from the test early and would
// skip a plain call at its end.
struct OverlayScaleGuard {
  ~OverlayScaleGuard() { SetOverlayScale(ShellRender(), 1.0); }
};

// On a high-DPI screen the window asks for its size in logical pixels and
// gets a view with the ratio's device pixels; the overlay font is built at
// the ratio, and rebuilt only when a new window comes at another ratio.
TEST_F(WindowTest, DevicePixelRatioSizesTheViewAndTheOverlayFont) {
  OverlayScaleGuard guard;
  platform_.SetViewPixelRatio(2.0);
  ASSERT_TRUE(CreateGLWindow("t", 800, 600, 32, false));
  ASSERT_EQ(platform_.WindowSpecs().size(), 1u);
  EXPECT_EQ(platform_.WindowSpecs()[0].clientWidth, 800);
  EXPECT_EQ(platform_.WindowSpecs()[0].clientHeight, 600);
  // The viewport covers the device pixels.
  EXPECT_EQ(gShell.window.clientWidth, 1600);
  EXPECT_EQ(gShell.window.clientHeight, 1200);
  EXPECT_FLOAT_EQ(gShell.window.aspect, 800.0f / 600.0f);
  EXPECT_DOUBLE_EQ(OverlayScale(ShellRender()), 2.0);
  ASSERT_EQ(platform_.FontsBuilt().size(), 1u);
  EXPECT_EQ(platform_.FontsBuilt()[0].pixelHeight, 28);
  EXPECT_EQ(OverlayFontSpec(ShellRender()).pixelHeight, 28);
  const unsigned first = gShell.window.fontBase;

  // The font is 14 pixels high times the ratio: 28 at 2, 14 at 1, 21 at 1.5. fontsBuilt includes
  // the first window's font. A rebuild deletes the lists it replaces, hence one deletion fewer
  // than fonts built.
  struct Step {
    double ratio;
    bool fullScreen;
    int fontsBuilt;  // after the new window
    int pixelHeight;
  } steps[] = {
      {2.0, true, 1, 28},   // same ratio: the lists stay
      {1.0, false, 2, 14},  // another screen: rebuilt at its ratio
      {1.5, false, 3, 21},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.ratio);
    KillGLWindow();
    platform_.SetViewPixelRatio(s.ratio);
    ASSERT_TRUE(CreateGLWindow("t", 1024, 768, 32, s.fullScreen));
    ASSERT_EQ(platform_.FontsBuilt().size(), static_cast<size_t>(s.fontsBuilt));
    EXPECT_EQ(platform_.FontsBuilt().back().pixelHeight, s.pixelHeight);
    EXPECT_EQ(OverlayFontSpec(ShellRender()).pixelHeight, s.pixelHeight);
    EXPECT_DOUBLE_EQ(OverlayScale(ShellRender()), s.ratio);
    EXPECT_EQ(OverlayFontBase(ShellRender()), gShell.window.fontBase);
    EXPECT_EQ(platform_.FontListsDeleted(), s.fontsBuilt - 1);
    if (s.fontsBuilt == 1) {
      EXPECT_EQ(gShell.window.fontBase, first);
    } else {
      EXPECT_NE(gShell.window.fontBase, first);
    }
  }
  EXPECT_EQ(platform_.GLContextsCreated(), 1);
}

TEST_F(WindowTest, RefusedFullScreenOffersWindowedOrCloses) {
  // Without a context the refusal would be reported as a context failure, with no question about
  // the mode. This window makes the context, and KillGLWindow leaves it in place.
  ASSERT_TRUE(CreateGLWindow("t", 800, 600, 32, false));  // the context exists
  KillGLWindow();
  const size_t before = platform_.WindowSpecs().size();
  platform_.FailCreateWindow(true);
  platform_.AnswerMessageBox(IdNo);
  EXPECT_FALSE(CreateGLWindow("t", 1024, 768, 32, true));
  ASSERT_EQ(platform_.MessageBoxes().size(), 2u);
  EXPECT_EQ(platform_.MessageBoxes()[0].text,
            "The Requested Fullscreen Mode Is Not Supported By\nYour Video Card. Use "
            "Windowed Mode Instead?");
  EXPECT_EQ(platform_.MessageBoxes()[0].title, "Lorn GL");
  EXPECT_EQ(platform_.MessageBoxes()[0].style, mb::YesNo | mb::IconExclamation);
  EXPECT_EQ(platform_.MessageBoxes()[1].text, "Program Will Now Close.");
  EXPECT_EQ(platform_.MessageBoxes()[1].title, "ERROR");
  EXPECT_EQ(platform_.MessageBoxes()[1].style, mb::Ok | mb::IconStop);
  // One more spec means the No was final: no windowed attempt followed the full-screen one.
  EXPECT_EQ(platform_.WindowSpecs().size(), before + 1);
}

TEST_F(WindowTest, YesToTheFallbackTriesWindowedAtTheSameSize) {
  ASSERT_TRUE(CreateGLWindow("t", 800, 600, 32, false));
  KillGLWindow();
  platform_.FailCreateWindow(true);  // refuses both attempts
  platform_.AnswerMessageBox(IdYes);
  EXPECT_FALSE(CreateGLWindow("t", 1024, 768, 32, true));
  // Spec 0 is the window that made the context, 1 the refused full-screen try, 2 the windowed one.
  // The second refusal ends in a plain error without another question, so the fallback cannot
  // loop.
  ASSERT_EQ(platform_.WindowSpecs().size(), 3u);
  EXPECT_TRUE(platform_.WindowSpecs()[1].fullScreen);
  EXPECT_FALSE(platform_.WindowSpecs()[2].fullScreen);
  EXPECT_EQ(platform_.WindowSpecs()[2].clientWidth, 1024);
  EXPECT_EQ(platform_.WindowSpecs()[2].clientHeight, 768);
  ASSERT_EQ(platform_.MessageBoxes().size(), 2u);
  EXPECT_EQ(platform_.MessageBoxes()[1].text, "Window Creation Error.");
}

TEST_F(WindowTest, ContextFailureInFullScreenIsNoModeQuestion) {
  platform_.FailCreateWindow(true);  // no context was ever made
  EXPECT_FALSE(CreateGLWindow("t", 1024, 768, 32, true));
  ASSERT_EQ(platform_.MessageBoxes().size(), 1u);
  EXPECT_EQ(platform_.MessageBoxes()[0].text, "Can't Create A GL Rendering Context.");
}

// Activation fails when the window has already been made, so returning false is not enough: the
// window must be taken down again too.
TEST_F(WindowTest, CreationFailuresShowTheirMessage) {
  platform_.FailMakeCurrent(true);
  EXPECT_FALSE(CreateGLWindow("t", 800, 600, 32, false));
  ASSERT_NE(platform_.LastMessageBox(), nullptr);
  EXPECT_EQ(platform_.LastMessageBox()->text, "Can't Activate The GL Rendering Context.");
  EXPECT_EQ(platform_.LastMessageBox()->title, "ERROR");
  EXPECT_FALSE(platform_.LastMessageBox()->owned);
  EXPECT_FALSE(platform_.HasMainWindow());  // undone
}

// In windowed mode the toggle does nothing. In full screen it hides or shows the menu bar and
// status bar together, and hiding them also sets ignoreNextMove.
TEST_F(WindowTest, MenuBarTogglesOnlyInFullScreen) {
  ASSERT_TRUE(CreateGLWindow("t", 800, 600, 32, false));
  ToggleMenuBar();
  EXPECT_TRUE(platform_.IsMenuBarVisible());
  EXPECT_FALSE(gShell.input.ignoreNextMove);
  KillGLWindow();
  ASSERT_TRUE(CreateGLWindow("t", 1024, 768, 32, true));
  ToggleMenuBar();
  EXPECT_FALSE(platform_.IsMenuBarVisible());
  EXPECT_FALSE(platform_.StatusBarVisible());
  EXPECT_TRUE(gShell.input.ignoreNextMove);
  ToggleMenuBar();
  EXPECT_TRUE(platform_.IsMenuBarVisible());
  EXPECT_TRUE(platform_.StatusBarVisible());
}

TEST_F(WindowTest, PlacementIsSavedWindowedAndRestoredOnTheNextWindow) {
  ASSERT_TRUE(CreateGLWindow("t", 800, 600, 32, false));
  std::vector<uint8_t> bytes(44);
  // A pattern that differs from byte to byte shows up a shifted or shortened copy. The cast wraps
  // the larger products: 37 x 7 = 259 becomes 3.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
  platform_.SetPlacement(bytes);
  SaveWindowPlacement();
  std::vector<uint8_t> stored;
  ASSERT_TRUE(ReadSettingStruct("MainWindow", "WindowPlacement", stored, 44));
  EXPECT_EQ(stored, bytes);

  KillGLWindow();
  // Zeros wipe the platform's own copy, so the pattern found after the next creation can only have
  // come from the saved setting.
  platform_.SetPlacement(std::vector<uint8_t>(44, 0));
  const int restores = platform_.PlacementRestores();
  ASSERT_TRUE(CreateGLWindow("t", 1024, 768, 32, false));
  EXPECT_EQ(platform_.PlacementRestores(), restores + 1);
  EXPECT_EQ(platform_.Placement(), bytes);

  // Full screen neither saves nor restores.
  KillGLWindow();
  ASSERT_TRUE(CreateGLWindow("t", 1024, 768, 32, true));
  EXPECT_EQ(platform_.PlacementRestores(), restores + 1);
  // If full screen did save, these nines would replace the stored pattern.
  platform_.SetPlacement(std::vector<uint8_t>(44, 9));
  SaveWindowPlacement();
  ASSERT_TRUE(ReadSettingStruct("MainWindow", "WindowPlacement", stored, 44));
  EXPECT_EQ(stored, bytes);
}

TEST_F(WindowTest, DamagedPlacementIsIgnored) {
  {
    // The inner block closes the stream, so the text is written out before the window code reads
    // the settings. Six characters cannot hold 44 bytes, and z is no hex digit; such a value
    // counts as absent and no restore is tried.
    std::ofstream ini(Path("quored.ini"));
    ini << "[MainWindow]\nWindowPlacement=2C00zz\n";
  }
  ASSERT_TRUE(CreateGLWindow("t", 800, 600, 32, false));
  EXPECT_EQ(platform_.PlacementRestores(), 0);
}

TEST_F(WindowTest, MakeWindowCurrentFailureEndsTheProcess) {
  ASSERT_TRUE(CreateGLWindow("t", 800, 600, 32, false));
  platform_.FailMakeCurrent(true);
  // EXPECT_EXIT runs the call in a child process, so the exit does not end the test program and
  // the good case can follow. The empty pattern accepts any error output.
  EXPECT_EXIT(MakeWindowCurrent(), ::testing::ExitedWithCode(255), "");
  platform_.FailMakeCurrent(false);
  MakeWindowCurrent();  // returns normally
  EXPECT_TRUE(platform_.ContextCurrent());
}

TEST_F(WindowTest, InitGLLogsAndClearsCompressedTextures) {
  // Turned on first, so that the false afterwards can only come from the set-up that
  // CreateGLWindow runs.
  gLoadOptions.useCompressedTextures = true;
  ASSERT_TRUE(CreateGLWindow("t", 800, 600, 32, false));
  EXPECT_FALSE(gLoadOptions.useCompressedTextures);
  EXPECT_FALSE(gBumpCapable);  // no GL here, so no extensions
}

}  // namespace
}  // namespace qe
