#pragma once
// A platform without a display, for unit tests.
//
// It records what the program asks of the window system and answers from
// queues the test fills beforehand:
//
//   ScriptedPlatform p;                 // installs itself as Plat()
//   p.AnswerMessageBox(IdYes);          // next message box says Yes
//   p.ScriptDialog(108, [](ScriptedDialog& d) {
//     d.ListSelect(1007, 2);            // change controls...
//     d.Click(1011);                    // ...or click them through the proc
//     return IdOk;                      // then press this button
//   });
//   RunTheCode();
//   EXPECT_EQ(p.MessageBoxes().size(), 1u);
//
// Message boxes without a queued answer take the first button (as the base
// platform does); modal dialogs without a script are cancelled through their
// procedure. Every dialog is a `ScriptedDialog`: a store of control state by
// id (text, check, enabled, list items and selection, edit selection, font).
// Dialogs with a template in src/resources/ start with its caption, control
// texts and disabled controls; any other control exists once touched.
//
// The clock is under the test's control: the counter only moves when the test
// advances it, so time-dependent behaviour is deterministic.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace qe {

// State of one control of a scripted dialog.
struct ControlState {
  std::string text;
  bool checked = false;
  bool enabled = true;
  bool focused = false;
  std::vector<std::string> items;  // list and drop-down entries
  int selection = -1;              // selected item, -1 none
  int selStart = 0, selEnd = 0;    // edit selection / caret
  int scrollCaretCalls = 0;
  // Font set through SetControlFont; empty face = the dialog's own font.
  std::string fontFace;
  int fontHeight = 0;
  int fontWeight = 0;
  int fontChanges = 0;
};

class ScriptedDialog : public Dialog {
 public:
  ScriptedDialog(int templateId, DialogProc* proc, bool modal);

  // --- Dialog ---------------------------------------------------------------
  int TemplateId() const override { return templateId_; }
  void SetCaption(const std::string& text) override { caption_ = text; }
  void SetText(int id, const std::string& text) override;
  std::string GetText(int id) const override;
  void Check(int id, bool checked) override { Control(id).checked = checked; }
  bool IsChecked(int id) const override;
  void Enable(int id, bool enabled) override { Control(id).enabled = enabled; }
  bool IsEnabled(int id) const override;
  void SetFocus(int id) override;
  void ListClear(int id) override;
  int ListAdd(int id, const std::string& text) override;
  void ListSelect(int id, int index) override;
  int ListSelection(int id) const override;
  int ListCount(int id) const override;
  std::string ListText(int id, int index) const override;
  void SetSelection(int id, int start, int end) override;
  void GetSelection(int id, int& start, int& end) const override;
  void ReplaceSelection(int id, const std::string& text) override;
  void ScrollCaret(int id) override { ++Control(id).scrollCaretCalls; }
  void SetControlFont(int id, const std::string& face, int pixelHeight, int weight) override;
  void GetRect(int& left, int& top, int& right, int& bottom) const override;
  void MoveTo(int x, int y) override;
  void Show(bool visible) override { visible_ = visible; }
  void End(int result) override;

  // --- What a user does -------------------------------------------------------
  // A user can only use enabled controls of an open dialog: these return
  // false (and change nothing) for a disabled control or an ended dialog.
  //
  // Clicks control `id`: a check box (`toggles`) flips its tick first, then
  // the procedure hears of the click, as with a real button.
  bool Click(int id, bool toggles = false);
  // Clicks a check box when its tick differs from `checked` (a user click
  // always toggles); true when the box ends up as asked.
  bool ClickCheck(int id, bool checked);
  // Chooses a list entry and tells the procedure (ListSelChange).
  bool ChooseListItem(int id, int index);
  // Types into an edit control: replaces its text and sends EditChange.
  bool Type(int id, const std::string& text);
  // Presses OK, Cancel or another button: same as Click without a toggle.
  // Buttons IdOk and IdCancel are always available (Esc and Enter).
  bool Press(int id);
  // Drags the dialog to a new top-left (screen pixels) and tells the
  // procedure once the move is done.
  void UserMove(int x, int y);

  // --- Inspection ---------------------------------------------------------------
  bool Ended() const { return ended_; }
  int Result() const { return result_; }
  bool Modal() const { return modal_; }
  bool Visible() const { return visible_; }
  const std::string& Caption() const { return caption_; }
  int FocusedControl() const { return focus_; }
  // True when the control was touched at all (by the program or the test).
  bool HasControl(int id) const { return controls_.count(id) != 0; }
  // State of a control; a control that was never touched reads as default.
  const ControlState& State(int id) const;
  ControlState& Control(int id) { return controls_[id]; }
  const std::map<int, ControlState>& Controls() const { return controls_; }
  // The window rectangle's size (used by GetRect); default 300 by 200.
  void SetSize(int width, int height) {
    width_ = width;
    height_ = height;
  }
  // Calls OnDestroy once (the platform does this when the dialog goes away).
  void Destroy();
  // Drops the procedure (after OnDestroy nothing may reach it).
  void DetachProc() { proc_ = nullptr; }
  DialogProc* Proc() const { return proc_; }

  // Hook for the console platform: called with every text replaced into an
  // edit control (id, text).
  std::function<void(int, const std::string&)> onReplace;

 private:
  int templateId_;
  DialogProc* proc_;
  bool modal_;
  bool ended_ = false;
  bool destroyed_ = false;
  int result_ = 0;
  bool visible_ = false;
  int focus_ = 0;
  std::string caption_;
  int left_ = 0, top_ = 0, width_ = 300, height_ = 200;
  std::map<int, ControlState> controls_;
};

// Gives a dialog the caption, control texts and disabled controls of its
// template in src/resources/ (nothing when there is none).
void ApplyDialogTemplate(ScriptedDialog& dialog);

// A message box the program showed.
struct MessageBoxRecord {
  std::string text;
  std::string title;
  unsigned style = 0;
  bool owned = true;
  int answer = 0;
};

// A file dialog the program opened.
struct FileDialogRecord {
  bool save = false;
  FileDialogSpec spec;
  std::string answer;
};

// A modal dialog that ran: its template, result and the controls' final
// state (a copy, so it can be inspected after the dialog has gone).
struct ModalDialogRecord {
  int templateId = 0;
  int result = 0;
  // True when no script ended it and the platform cancelled it.
  bool forced = false;
  std::string caption;
  std::map<int, ControlState> controls;
  // The control state right after OnInit, before the script ran.
  std::map<int, ControlState> initial;

  const ControlState& State(int id) const;
  const ControlState& InitialState(int id) const;
};

// Menu item state by command id.
struct MenuItemState {
  bool checked = false;
  bool enabled = true;
  std::string text;
  bool textSet = false;
};

class ScriptedPlatform : public Platform {
 public:
  // Scripts get the open dialog after OnInit and return the button to press
  // (IdOk, IdCancel, any button id), or 0 to press nothing.
  using DialogScript = std::function<int(ScriptedDialog&)>;
  // Runs on a dialog's controls before OnInit: the template's initial state
  // (for example a check box that is disabled in the resource).
  using DialogPreparer = std::function<void(ScriptedDialog&)>;

  // Installs itself as the program-wide platform unless `install` is false;
  // the destructor puts the default back if it is still installed.
  explicit ScriptedPlatform(bool install = true);
  ~ScriptedPlatform() override;
  ScriptedPlatform(const ScriptedPlatform&) = delete;
  ScriptedPlatform& operator=(const ScriptedPlatform&) = delete;

  // --- Messages ---------------------------------------------------------------
  bool PeekMessage(Message& out) override;
  void PostMessage(const Message& message) override;
  void PostQuitMessage(int exitCode) override;
  void Yield() override { ++yields_; }

  // Helpers to post input as the window system would. PostKeyDown and
  // PostKeyUp also set the polled key state (IsKeyHeld, and the press latch
  // of WasKeyPressed) at once, as a real keyboard does before the message is
  // taken.
  void PostKeyDown(int virtualKey, bool repeat = false);
  void PostKeyUp(int virtualKey);
  void PostChar(unsigned ch);
  // Key-down (held) and, for printable keys, the character; then key-up.
  void PostKeyPress(int virtualKey);
  void PostCommand(int commandId);
  void PostMouse(MsgType type, int x, int y, unsigned flags = 0);
  void PostSimple(MsgType type);
  size_t PendingMessages() const { return queue_.size(); }
  const std::deque<Message>& Queue() const { return queue_; }
  void ClearMessages() { queue_.clear(); }
  // Everything posted, in order (including what was already taken).
  const std::vector<Message>& Posted() const { return posted_; }
  int Yields() const { return yields_; }

  // --- Keyboard -------------------------------------------------------------
  bool IsKeyHeld(int virtualKey) const override;
  bool WasKeyPressed(int virtualKey) override;
  // A key that goes from up to held also sets its pressed latch.
  void SetKeyHeld(int virtualKey, bool held);
  void ReleaseAllKeys();

  // --- Main window and GL context --------------------------------------------------
  bool CreateMainWindow(const WindowSpec& spec) override;
  void DestroyMainWindow() override;
  bool HasMainWindow() const override { return window_; }
  void DeleteGLContext() override;
  bool HasGLContext() const override { return glContext_; }
  bool MakeContextCurrent() override;
  void DoneContextCurrent() override;
  void SwapBuffers() override { ++swaps_; }
  void* GetProcAddress(const char* name) override;
  std::string WindowSystemExtensions() const override { return wsExtensions_; }
  void GetClientSize(int& width, int& height) const override;
  double ViewPixelRatio() const override { return pixelRatio_; }
  void GetWindowRect(int& left, int& top, int& right, int& bottom) const override;
  bool IsForeground() const override { return foreground_; }
  bool IsMinimized() const override { return minimized_; }
  int ScreenDepth() const override { return screenDepth_; }
  void SetWindowTitle(const std::string& title) override;
  std::vector<uint8_t> GetWindowPlacement() const override;
  bool SetWindowPlacement(const std::vector<uint8_t>& placement) override;

  // Make the next CreateMainWindow calls fail (true) or succeed.
  void FailCreateWindow(bool fail) { failCreate_ = fail; }
  // Make MakeContextCurrent fail.
  void FailMakeCurrent(bool fail) { failMakeCurrent_ = fail; }
  void SetClientSize(int width, int height);
  void SetMinimized(bool minimized) { minimized_ = minimized; }
  void SetForeground(bool foreground) { foreground_ = foreground; }
  void SetScreenDepth(int depth) { screenDepth_ = depth; }
  // The device pixel ratio of the windows made from now on (their client
  // size is the requested one times this).
  void SetViewPixelRatio(double ratio) { pixelRatio_ = ratio; }
  void SetWindowSystemExtensions(const std::string& text) { wsExtensions_ = text; }
  // What GetWindowPlacement reports while a window exists.
  void SetPlacement(const std::vector<uint8_t>& placement) { placement_ = placement; }
  const std::vector<uint8_t>& Placement() const { return placement_; }
  int PlacementRestores() const { return placementRestores_; }
  // Every CreateMainWindow request, in order (failed ones included).
  const std::vector<WindowSpec>& WindowSpecs() const { return windowSpecs_; }
  const std::string& WindowTitle() const { return title_; }
  int Swaps() const { return swaps_; }
  int GLContextsCreated() const { return contextsCreated_; }
  bool ContextCurrent() const { return current_; }

  // --- Mouse -------------------------------------------------------------------
  void SetCapture() override { capture_ = true; }
  void ReleaseCapture() override { capture_ = false; }
  bool HasCapture() const override { return capture_; }
  void SetCursorVisible(bool visible) override { cursorVisible_ = visible; }
  bool IsCursorVisible() const override { return cursorVisible_; }
  void SetCursorPosClient(int x, int y) override;
  void SetCursorPosScreen(int x, int y) override;
  // Last pointer warp, and whether it was in client coordinates.
  int CursorX() const { return cursorX_; }
  int CursorY() const { return cursorY_; }
  bool CursorClient() const { return cursorClient_; }
  int CursorWarps() const { return cursorWarps_; }

  // --- Menu bar -------------------------------------------------------------------
  void CheckMenuItem(int id, bool checked) override { menu_[id].checked = checked; }
  bool IsMenuItemChecked(int id) const override;
  void EnableMenuItem(int id, bool enabled) override { menu_[id].enabled = enabled; }
  bool IsMenuItemEnabled(int id) const override;
  void SetMenuItemText(int id, const std::string& text) override;
  void SetMenuBarVisible(bool visible) override { menuBarVisible_ = visible; }
  bool IsMenuBarVisible() const override { return menuBarVisible_; }
  void FocusMainWindow() override { ++mainWindowFocused_; }
  // How often FocusMainWindow was called.
  int MainWindowFocusCount() const { return mainWindowFocused_; }
  // Menu text set through SetMenuItemText (empty when never set).
  std::string MenuItemText(int id) const;
  const std::map<int, MenuItemState>& MenuItems() const { return menu_; }

  // --- Status bar -------------------------------------------------------------------
  bool HasStatusBar() const override { return statusBar_; }
  void SetStatusText(const std::string& text) override;
  std::string GetStatusText() const override { return status_; }
  void SetStatusSimple(bool simple) override { statusSimple_ = simple; }
  void SetStatusSimpleText(const std::string& text) override { statusSimpleText_ = text; }
  void SetStatusBarVisible(bool visible) override { statusBarVisible_ = visible; }
  // The status bar exists with the main window; tests of the status channel
  // can also switch it on alone.
  void SetHasStatusBar(bool present) { statusBar_ = present; }
  const std::string& StatusText() const { return status_; }
  // Every text shown in the status bar, in order.
  const std::vector<std::string>& StatusHistory() const { return statusHistory_; }
  bool StatusSimple() const { return statusSimple_; }
  const std::string& StatusSimpleText() const { return statusSimpleText_; }
  bool StatusBarVisible() const { return statusBarVisible_; }

  // --- Message boxes and file dialogs ------------------------------------------
  int MessageBox(const std::string& text, const std::string& title, unsigned style,
                 bool owned = true) override;
  std::string OpenFileDialog(const FileDialogSpec& spec) override;
  std::string SaveFileDialog(const FileDialogSpec& spec) override;
  // Queue the answer of the next message box (one per box, oldest first).
  void AnswerMessageBox(int answer) { boxAnswers_.push_back(answer); }
  // Queue the path the next open / save dialog returns ("" = cancelled).
  void AnswerOpenFile(const std::string& path) { openAnswers_.push_back(path); }
  void AnswerSaveFile(const std::string& path) { saveAnswers_.push_back(path); }
  const std::vector<MessageBoxRecord>& MessageBoxes() const { return boxes_; }
  const MessageBoxRecord* LastMessageBox() const;
  const std::vector<FileDialogRecord>& FileDialogs() const { return fileDialogs_; }
  size_t UnusedMessageBoxAnswers() const { return boxAnswers_.size(); }

  // --- Dialogs ------------------------------------------------------------------------
  int RunModalDialog(int templateId, DialogProc& proc) override;
  Dialog* CreateModelessDialog(int templateId, DialogProc& proc) override;
  // Queue a script for the next modal run of `templateId` (0: any template).
  void ScriptDialog(int templateId, DialogScript script);
  // Initial control state for every dialog made from `templateId`, applied
  // after the template's own.
  void PrepareDialog(int templateId, DialogPreparer preparer);
  const std::vector<ModalDialogRecord>& ModalDialogs() const { return modalRecords_; }
  const ModalDialogRecord* LastModalDialog() const;
  size_t UnusedDialogScripts() const;
  // The open modeless dialog of a template (the newest), or null.
  ScriptedDialog* ModelessDialog(int templateId) const;
  // Modeless dialogs created so far (open and closed).
  int ModelessCreated(int templateId) const;
  // The user closes a modeless dialog with its close button (IdCancel through
  // its procedure). False when none is open.
  bool CloseModeless(int templateId);
  // Text of the console window's edit control (dialog 102, control 1003);
  // empty when the console was never created.
  std::string ConsoleText() const;

  // --- Fonts -------------------------------------------------------------------------
  unsigned BuildFontLists(const FontSpec& font, int first, int count) override;
  void DeleteFontLists(unsigned base, int count) override;
  // Makes BuildFontLists fail.
  void FailFontLists(bool fail) { failFonts_ = fail; }
  const std::vector<FontSpec>& FontsBuilt() const { return fontsBuilt_; }
  int FontListsDeleted() const { return fontsDeleted_; }

  // --- Clock ---------------------------------------------------------------------------
  bool QueryCounterFrequency(int64_t& perSecond) const override;
  bool QueryCounter(int64_t& value) const override;
  uint32_t TickCountMs() const override { return ticks_; }
  // The counter runs at `perSecond` (default 1 000 000) and starts at 0.
  void SetCounterFrequency(int64_t perSecond) { frequency_ = perSecond; }
  void SetCounter(int64_t value) { counter_ = value; }
  // No high-resolution counter: the clock falls back to ticks.
  void SetCounterAvailable(bool available) { counterAvailable_ = available; }
  void SetTicks(uint32_t ms) { ticks_ = ms; }
  // Moves both the counter and the tick count on.
  void AdvanceSeconds(double seconds);
  int64_t Counter() const { return counter_; }

  // --- Diagnostics --------------------------------------------------------------------
  void Trace(const std::string& text) override;
  void StdOut(const std::string& text) override { stdout_ += text; }
  void StdErr(const std::string& text) override { stderr_ += text; }
  const std::string& TraceText() const { return trace_; }
  // One entry per Trace call.
  const std::vector<std::string>& TraceLines() const { return traceLines_; }
  const std::string& StdOutText() const { return stdout_; }
  const std::string& StdErrText() const { return stderr_; }
  void ClearTrace() {
    trace_.clear();
    traceLines_.clear();
  }

  // --- Call log -------------------------------------------------------------------------
  // Names of the window-system operations in the order they happened
  // ("CreateMainWindow", "DestroyMainWindow", "DeleteGLContext",
  // "MessageBox", "RunModalDialog 108", ...), for ordering tests.
  const std::vector<std::string>& Calls() const { return calls_; }
  void ClearCalls() { calls_.clear(); }

 private:
  void Record(const std::string& call) { calls_.push_back(call); }
  void ApplyPreparer(ScriptedDialog& dialog);

  bool installed_ = false;
  std::deque<Message> queue_;
  std::vector<Message> posted_;
  int yields_ = 0;
  bool held_[256] = {};
  bool pressed_[256] = {};

  bool window_ = false;
  bool glContext_ = false;
  bool current_ = false;
  bool failCreate_ = false;
  bool failMakeCurrent_ = false;
  int contextsCreated_ = 0;
  int clientWidth_ = 0, clientHeight_ = 0;
  double pixelRatio_ = 1.0;
  bool minimized_ = false;
  bool foreground_ = true;
  int screenDepth_ = 32;
  std::string title_;
  std::string wsExtensions_;
  std::vector<WindowSpec> windowSpecs_;
  std::vector<uint8_t> placement_;
  int placementRestores_ = 0;
  int swaps_ = 0;

  bool capture_ = false;
  bool cursorVisible_ = true;
  int cursorX_ = 0, cursorY_ = 0;
  bool cursorClient_ = false;
  int cursorWarps_ = 0;

  std::map<int, MenuItemState> menu_;
  bool menuBarVisible_ = true;
  int mainWindowFocused_ = 0;

  bool statusBar_ = false;
  std::string status_;
  std::vector<std::string> statusHistory_;
  bool statusSimple_ = false;
  std::string statusSimpleText_;
  bool statusBarVisible_ = true;

  std::deque<int> boxAnswers_;
  std::vector<MessageBoxRecord> boxes_;
  std::deque<std::string> openAnswers_, saveAnswers_;
  std::vector<FileDialogRecord> fileDialogs_;

  std::map<int, std::deque<DialogScript>> scripts_;
  std::map<int, DialogPreparer> preparers_;
  std::vector<ModalDialogRecord> modalRecords_;
  std::vector<std::unique_ptr<ScriptedDialog>> modeless_;

  bool failFonts_ = false;
  unsigned nextFontBase_ = 1000;
  std::vector<FontSpec> fontsBuilt_;
  int fontsDeleted_ = 0;

  bool counterAvailable_ = true;
  int64_t frequency_ = 1000000;
  int64_t counter_ = 0;
  uint32_t ticks_ = 0;

  std::string trace_;
  std::vector<std::string> traceLines_;
  std::string stdout_, stderr_;

  std::vector<std::string> calls_;
};

}  // namespace qe
