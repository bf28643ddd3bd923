/*
 * Checks the scripted platform, which answers message boxes, file dialogs and modal dialogs from
 * queues the test fills beforehand, and the console platform, which answers by itself and prints
 * what it was asked. A test queues its answers or scripts first, then makes the platform calls,
 * then reads back what was recorded. RecordingProc serves both halves: its counters and command
 * list show which events got through to a dialog procedure. A platform destroys modeless dialogs
 * that are still open and calls their procedures while doing so, which decides the order in which
 * those tests declare their objects.
 */
#include "platform/scripted_platform.h"

#include <gtest/gtest.h>

#include "platform/console_platform.h"
#include "resources/resource_ids.h"

namespace qe {
namespace {

// A small dialog procedure that records what reached it and ends on OK only
// when check box 10 is ticked (to exercise a refused OK).
class RecordingProc : public DialogProc {
 public:
  // Fills controls 20 and 30 before a script runs, so a script can check that it sees this state.
  // Check box 10 is left clear, so OK is refused until something ticks it.
  void OnInit(Dialog& d) override {
    inits++;
    d.SetText(20, "hello");
    d.ListAdd(30, "one");
    d.ListAdd(30, "two");
    d.ListSelect(30, 0);
  }
  void OnCommand(Dialog& d, int id, int notify) override {
    // Recorded ahead of the refusal check, so a refused OK still appears in the list.
    commands.push_back({id, notify});
    if (id == IdOk && !d.IsChecked(10)) return;  // refuses OK
    // Cancel is accepted whatever the state of box 10, which leaves a way out after a refused OK.
    if (id == IdOk || id == IdCancel) d.End(id);
  }
  void OnMoved(Dialog&) override { moves++; }
  void OnDestroy(Dialog&) override { destroys++; }

  int inits = 0, moves = 0, destroys = 0;
  std::vector<std::pair<int, int>> commands;
};

TEST(ScriptedPlatform, InstallsItselfAndRestoresTheDefault) {
  {
    ScriptedPlatform p;
    EXPECT_EQ(&Plat(), &p);
  }
  // Tests the type rather than the address, because p has already been destroyed here.
  EXPECT_EQ(dynamic_cast<ScriptedPlatform*>(&Plat()), nullptr);
  // Constructed with false, the platform does not install itself, so Plat() keeps referring to
  // another object.
  ScriptedPlatform q(false);
  EXPECT_NE(&Plat(), &q);
}

TEST(ScriptedPlatform, MessagesComeOutOldestFirst) {
  ScriptedPlatform p;
  p.PostCommand(40002);
  p.PostKeyDown(vk::F1);
  p.PostQuitMessage(3);
  // The key counts as held as soon as the press is posted, before its message is taken out.
  EXPECT_TRUE(p.IsKeyHeld(vk::F1));
  Message m;
  ASSERT_TRUE(p.PeekMessage(m));
  EXPECT_EQ(m.type, MsgType::Command);
  EXPECT_EQ(m.id, 40002);
  ASSERT_TRUE(p.PeekMessage(m));
  EXPECT_EQ(m.type, MsgType::KeyDown);
  EXPECT_EQ(m.key, vk::F1);
  ASSERT_TRUE(p.PeekMessage(m));
  EXPECT_EQ(m.type, MsgType::Quit);
  EXPECT_EQ(m.exitCode, 3);
  EXPECT_FALSE(p.PeekMessage(m));
  // Posted() is a history, not the queue: it still holds all 3 messages after the queue has been
  // drained.
  EXPECT_EQ(p.Posted().size(), 3u);
}

TEST(ScriptedPlatform, KeyPressPostsDownCharUp) {
  ScriptedPlatform p;
  p.PostKeyPress('W');
  ASSERT_EQ(p.Queue().size(), 3u);
  EXPECT_EQ(p.Queue()[0].type, MsgType::KeyDown);
  EXPECT_EQ(p.Queue()[1].type, MsgType::Char);
  // The key messages use the code 'W', but the character that comes with them is the lower-case
  // 'w'.
  EXPECT_EQ(p.Queue()[1].ch, static_cast<unsigned>('w'));
  EXPECT_EQ(p.Queue()[2].type, MsgType::KeyUp);
  EXPECT_FALSE(p.IsKeyHeld('W'));
  // -1 and 256 lie just outside the key range 0 to 255 and must simply read as not held.
  EXPECT_FALSE(p.IsKeyHeld(-1));
  EXPECT_FALSE(p.IsKeyHeld(256));
}

TEST(ScriptedPlatform, APressIsLatchedUntilPolled) {
  ScriptedPlatform p;
  p.PostKeyPress('W');  // down and up again before any poll
  EXPECT_FALSE(p.IsKeyHeld('W'));
  // The first poll returns the latched press and uses it up. The key is already up, so the second
  // poll has nothing to report.
  EXPECT_TRUE(p.PollKey('W'));
  EXPECT_FALSE(p.PollKey('W'));
  // Held: polls as held every time; only going down again latches anew.
  p.SetKeyHeld(vk::Menu, true);
  // The repeated call finds the key already down and adds no second press, so WasKeyPressed is
  // true just once below.
  p.SetKeyHeld(vk::Menu, true);
  EXPECT_TRUE(p.WasKeyPressed(vk::Menu));
  EXPECT_FALSE(p.WasKeyPressed(vk::Menu));
  // The latch is used up by now; this is true only because the key is still held.
  EXPECT_TRUE(p.PollKey(vk::Menu));
  p.ReleaseAllKeys();
  EXPECT_FALSE(p.PollKey(vk::Menu));
  EXPECT_FALSE(p.WasKeyPressed(-1));
  EXPECT_FALSE(p.WasKeyPressed(256));
}

TEST(ScriptedPlatform, MessageBoxesAnswerFromTheQueueThenByDefault) {
  ScriptedPlatform p;
  // Only one answer is queued. The first box takes it, and the next two fall back on their
  // defaults: Yes for YesNoCancel and Retry for RetryCancel.
  p.AnswerMessageBox(IdNo);
  EXPECT_EQ(p.MessageBox("Save?", "QuorEd", mb::YesNoCancel | mb::IconQuestion), IdNo);
  EXPECT_EQ(p.MessageBox("Again?", "QuorEd", mb::YesNoCancel), IdYes);
  EXPECT_EQ(p.MessageBox("Retry?", "ERROR", mb::RetryCancel, false), IdRetry);
  ASSERT_EQ(p.MessageBoxes().size(), 3u);
  EXPECT_EQ(p.MessageBoxes()[0].text, "Save?");
  // The style holds button and icon bits together, so the icon has to be masked out before it is
  // compared.
  EXPECT_EQ(p.MessageBoxes()[0].style & mb::IconMask, mb::IconQuestion);
  EXPECT_EQ(p.LastMessageBox()->title, "ERROR");
  EXPECT_FALSE(p.LastMessageBox()->owned);
}

TEST(ScriptedPlatform, FileDialogsAnswerFromTheirQueues) {
  ScriptedPlatform p;
  p.AnswerOpenFile("/x/a.swp");
  p.AnswerSaveFile("/x/b.3ds");
  FileDialogSpec spec;
  spec.title = "Open";
  EXPECT_EQ(p.OpenFileDialog(spec), "/x/a.swp");
  // The single open answer is used up, so the result is an empty path. The waiting save answer is
  // not taken in its place.
  EXPECT_EQ(p.OpenFileDialog(spec), "");
  EXPECT_EQ(p.SaveFileDialog(spec), "/x/b.3ds");
  ASSERT_EQ(p.FileDialogs().size(), 3u);
  // Open and save calls share one record in call order, so index 2 is the save after two opens.
  EXPECT_TRUE(p.FileDialogs()[2].save);
  EXPECT_EQ(p.FileDialogs()[0].spec.title, "Open");
}

TEST(ScriptedPlatform, ModalScriptSeesInitStateAndPressesThroughTheProc) {
  ScriptedPlatform p;
  RecordingProc proc;
  // The script runs once OnInit has filled the controls. The id it returns is pressed as a button
  // and goes through OnCommand, which accepts OK here only because the script ticked box 10 first.
  p.ScriptDialog(500, [](ScriptedDialog& d) {
    EXPECT_EQ(d.GetText(20), "hello");
    EXPECT_EQ(d.ListSelection(30), 0);
    EXPECT_TRUE(d.ChooseListItem(30, 1));
    EXPECT_TRUE(d.Click(10, true));
    return IdOk;
  });
  EXPECT_EQ(p.RunModalDialog(500, proc), IdOk);
  EXPECT_EQ(proc.inits, 1);
  EXPECT_EQ(proc.destroys, 1);
  // The list choice, the tick and the final OK send one command each, in that order. ListSelect in
  // OnInit sends none, or there would be a fourth.
  ASSERT_EQ(proc.commands.size(), 3u);
  EXPECT_EQ(proc.commands[0], std::make_pair(30, bn::ListSelChange));
  EXPECT_EQ(proc.commands[1], std::make_pair(10, bn::Clicked));
  EXPECT_EQ(proc.commands[2], std::make_pair(IdOk, bn::Clicked));
  const ModalDialogRecord* r = p.LastModalDialog();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->result, IdOk);
  EXPECT_FALSE(r->forced);
  // The record keeps the controls as they were at the start and at the end, so both can be read
  // after the dialog is gone.
  EXPECT_TRUE(r->State(10).checked);
  EXPECT_FALSE(r->InitialState(10).checked);
  EXPECT_EQ(r->State(30).selection, 1);
  EXPECT_EQ(p.UnusedDialogScripts(), 0u);
}

TEST(ScriptedPlatform, RefusedOkRunsTheNextScriptAndMissingScriptsCancel) {
  ScriptedPlatform p;
  RecordingProc proc;
  p.ScriptDialog(500, [](ScriptedDialog&) { return IdOk; });  // refused: 10 clear
  // OK is refused and no second script is waiting, so the platform presses Cancel. The procedure
  // ends the dialog on that itself, which is why forced stays false.
  EXPECT_EQ(p.RunModalDialog(500, proc), IdCancel);
  EXPECT_FALSE(p.LastModalDialog()->forced);
  ASSERT_EQ(proc.commands.size(), 2u);
  EXPECT_EQ(proc.commands[1].first, IdCancel);
}

TEST(ScriptedPlatform, DisabledControlsCannotBeUsed) {
  ScriptedPlatform p;
  RecordingProc proc;
  // A script registered under 0 is not tied to that id: dialog 501 picks it up below.
  p.ScriptDialog(0, [](ScriptedDialog& d) {
    d.Enable(10, false);
    EXPECT_FALSE(d.Click(10, true));
    EXPECT_FALSE(d.ClickCheck(10, true));
    EXPECT_FALSE(d.IsChecked(10));
    return IdCancel;
  });
  EXPECT_EQ(p.RunModalDialog(501, proc), IdCancel);
  // The blocked clicks sent no command, so the Cancel returned by the script is the only one
  // recorded.
  EXPECT_EQ(proc.commands.size(), 1u);
}

TEST(ScriptedPlatform, TemplatesGiveTheInitialControlState) {
  ScriptedPlatform p;
  // The base class procedure is used so that no test code sets up the controls; the caption and
  // enabled states checked below come with the dialog id.
  DialogProc plain;
  p.ScriptDialog(res::LevelLoadDialog, [](ScriptedDialog& d) {
    EXPECT_EQ(d.Caption(), "Level Load Options");
    EXPECT_FALSE(d.IsEnabled(ctl::CompressedTextures));
    EXPECT_TRUE(d.IsEnabled(ctl::LoadBumpmaps));
    return IdOk;
  });
  EXPECT_EQ(p.RunModalDialog(res::LevelLoadDialog, plain), IdOk);
  EXPECT_EQ(p.UnusedDialogScripts(), 0u);
}

TEST(ScriptedPlatform, EditSelectionAndReplace) {
  ScriptedDialog d(1, nullptr, true);
  d.SetText(5, "abcdef");
  // The end is exclusive: 2 to 4 selects "cd".
  d.SetSelection(5, 2, 4);
  d.ReplaceSelection(5, "XY Z");
  EXPECT_EQ(d.GetText(5), "abXY Zef");
  int s, e;
  d.GetSelection(5, s, e);
  // The selection collapses behind the inserted text: start 2 plus 4 characters gives 6. The next
  // replacement therefore inserts at 6 and removes nothing.
  EXPECT_EQ(s, 6);
  EXPECT_EQ(e, 6);
  d.ReplaceSelection(5, "!");
  EXPECT_EQ(d.GetText(5), "abXY Z!ef");
  // An end of -1 reaches to the end of the text, which is now 9 characters long.
  d.SetSelection(5, 0, -1);
  d.GetSelection(5, s, e);
  EXPECT_EQ(s, 0);
  EXPECT_EQ(e, 9);
  d.SetSelection(5, 50, 60);  // beyond the text: clamped
  d.GetSelection(5, s, e);
  EXPECT_EQ(s, 9);
  EXPECT_EQ(e, 9);
}

TEST(ScriptedPlatform, ModelessDialogsLiveUntilClosed) {
  ScriptedPlatform p;
  RecordingProc proc;
  Dialog* d = p.CreateModelessDialog(102, proc);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(p.ModelessDialog(102), d);
  // A move by the user changes the rectangle and also tells the procedure through OnMoved.
  p.ModelessDialog(102)->UserMove(40, 50);
  EXPECT_EQ(proc.moves, 1);
  int l, t, r, b;
  d->GetRect(l, t, r, b);
  EXPECT_EQ(l, 40);
  EXPECT_EQ(t, 50);
  d->ReplaceSelection(ctl::ConsoleText, "text\r\n");
  EXPECT_EQ(p.ConsoleText(), "text\r\n");
  // Closing destroys the dialog and drops it from the lookup, so d is not used after this. A
  // second close finds nothing and returns false.
  EXPECT_TRUE(p.CloseModeless(102));
  EXPECT_EQ(proc.destroys, 1);
  EXPECT_EQ(p.ModelessDialog(102), nullptr);
  EXPECT_FALSE(p.CloseModeless(102));
  // Counts creations, so closing the dialog does not lower it.
  EXPECT_EQ(p.ModelessCreated(102), 1);
}

TEST(ScriptedPlatform, OpenModelessDialogsAreDestroyedWithThePlatform) {
  // Declared outside the block because the destructor of p still calls OnDestroy on it.
  RecordingProc proc;
  {
    ScriptedPlatform p;
    p.CreateModelessDialog(102, proc);
  }
  EXPECT_EQ(proc.destroys, 1);
}

TEST(ScriptedPlatform, WindowLifecycleKeepsTheContext) {
  ScriptedPlatform p;
  WindowSpec spec;
  spec.title = "T";
  ASSERT_TRUE(p.CreateMainWindow(spec));
  EXPECT_TRUE(p.HasStatusBar());
  EXPECT_EQ(p.StatusText(), "Ready");
  int w, h;
  p.GetClientSize(w, h);
  // The spec sets only a title, so 800 by 600 comes from its defaults.
  EXPECT_EQ(w, 800);
  EXPECT_EQ(h, 600);
  p.DestroyMainWindow();
  EXPECT_FALSE(p.HasStatusBar());
  EXPECT_TRUE(p.HasGLContext());
  spec.clientWidth = 1024;
  ASSERT_TRUE(p.CreateMainWindow(spec));
  // The context outlived the first window and serves the second, so the count stays at 1.
  EXPECT_EQ(p.GLContextsCreated(), 1);
  p.FailCreateWindow(true);
  EXPECT_FALSE(p.CreateMainWindow(spec));
  // The failed attempt counts too: its spec is stored, and its call is the last entry in the list
  // below.
  EXPECT_EQ(p.WindowSpecs().size(), 3u);
  const std::vector<std::string> expected = {"CreateMainWindow", "DestroyMainWindow",
                                             "CreateMainWindow", "CreateMainWindow"};
  EXPECT_EQ(p.Calls(), expected);
}

TEST(ScriptedPlatform, ClockMovesOnlyWhenAdvanced) {
  ScriptedPlatform p;
  // Starts at -1 so that reading 0 proves the call wrote the value.
  int64_t f = 0, c = -1;
  ASSERT_TRUE(p.QueryCounterFrequency(f));
  EXPECT_EQ(f, 1000000);
  ASSERT_TRUE(p.QueryCounter(c));
  EXPECT_EQ(c, 0);
  // At 1000000 counts a second, 1.25 seconds is 1250000 counts, and the millisecond clock moves
  // along to 1250.
  p.AdvanceSeconds(1.25);
  ASSERT_TRUE(p.QueryCounter(c));
  EXPECT_EQ(c, 1250000);
  EXPECT_EQ(p.TickCountMs(), 1250u);
  p.SetCounterAvailable(false);
  EXPECT_FALSE(p.QueryCounterFrequency(f));
}

TEST(ScriptedPlatform, MenuStatusAndTraceAreRecorded) {
  ScriptedPlatform p;
  // An item that was never touched counts as enabled.
  EXPECT_TRUE(p.IsMenuItemEnabled(7));
  p.CheckMenuItem(7, true);
  p.EnableMenuItem(8, false);
  p.SetMenuItemText(9, "&Walk");
  EXPECT_TRUE(p.IsMenuItemChecked(7));
  EXPECT_FALSE(p.IsMenuItemEnabled(8));
  EXPECT_EQ(p.MenuItemText(9), "&Walk");
  p.SetStatusText("a");
  p.SetStatusText("b");
  EXPECT_EQ(p.StatusHistory(), (std::vector<std::string>{"a", "b"}));
  p.Trace("one\n");
  p.Trace("two\n");
  EXPECT_EQ(p.TraceText(), "one\ntwo\n");
  // One entry is kept per Trace call, while TraceText() joins them.
  EXPECT_EQ(p.TraceLines().size(), 2u);
}

// The console platform with its output captured.
class CapturingConsole : public ConsolePlatform {
 public:
  using ConsolePlatform::ConsolePlatform;
  void StdOut(const std::string& text) override { out += text; }
  void StdErr(const std::string& text) override { err += text; }
  std::string out, err;
};

TEST(ConsolePlatform, MessageBoxesPrintAndTakeTheDefault) {
  CapturingConsole c;
  EXPECT_EQ(c.MessageBox("Level saved.", "Level Save", mb::Ok), IdOk);
  EXPECT_EQ(c.MessageBox("Save changes?", "QuorEd", mb::YesNoCancel), IdYes);
  EXPECT_EQ(c.MessageBox("Try again?", "ERROR", mb::RetryCancel), IdRetry);
  // Each box becomes one "title: text" line on the error stream, and standard output is not used
  // for it.
  EXPECT_EQ(c.err, "Level Save: Level saved.\nQuorEd: Save changes?\nERROR: Try again?\n");
  EXPECT_EQ(c.OpenFileDialog({}), "");
}

TEST(ConsolePlatform, ModalDialogsAreAnsweredWithOk) {
  CapturingConsole c;
  RecordingProc proc;
  // Refuses OK while 10 is clear: counts as cancelled.
  EXPECT_EQ(c.RunModalDialog(500, proc), IdCancel);
  EXPECT_EQ(proc.inits, 1);
  EXPECT_EQ(proc.destroys, 1);
  // The error output names the dialog by its id.
  EXPECT_NE(c.err.find("500"), std::string::npos);
  DialogProc plain;  // ends on OK
  EXPECT_EQ(c.RunModalDialog(res::LevelLoadDialog, plain), IdOk);
}

TEST(ConsolePlatform, TraceOnlyWhenEnabled) {
  CapturingConsole c(false);
  // The environment may already have turned tracing on. Then "hidden" would be printed as well and
  // the last check would fail, so the test is skipped.
  if (c.TraceEnabled()) GTEST_SKIP() << "QUORED_TRACE is set";
  c.Trace("hidden\n");
  c.SetTraceEnabled(true);
  c.Trace("shown\n");
  EXPECT_EQ(c.err, "shown\n");
}

TEST(ConsolePlatform, ConsoleWindowPrintsToStdout) {
  // The procedure outlives the platform: the platform destroys its modeless
  // dialogs, which calls their procedures one last time.
  RecordingProc proc;
  CapturingConsole c;
  Dialog* d = c.CreateModelessDialog(res::ConsoleDialog, proc);
  ASSERT_NE(d, nullptr);
  d->ReplaceSelection(ctl::ConsoleText, "one\r\ntwo\r\n");
  // Each "\r\n" written to the control is printed as a plain "\n".
  EXPECT_EQ(c.out, "one\ntwo\n");
  Message m;
  // An empty queue returns false; a posted quit message is then delivered like any other.
  EXPECT_FALSE(c.PeekMessage(m));
  c.PostQuitMessage(0);
  ASSERT_TRUE(c.PeekMessage(m));
  EXPECT_EQ(m.type, MsgType::Quit);
}

}  // namespace
}  // namespace qe
