/*
 * Stands in for a real window system: it keeps windows, dialogs, messages, keys, cursor, fonts and
 * clock as plain state and draws nothing. Many calls also add to record lists, so that what was
 * asked for can be inspected afterwards. Input is supplied in advance through posted messages,
 * queued box and file answers, and dialog scripts. A modal dialog applies its template and
 * preparer, lets the procedure initialise, then runs scripts until it ends; modeless ones stay
 * owned by the platform, whose destructor destroys them.
 */
#include "platform/scripted_platform.h"

#include <algorithm>
#include <cmath>

#include "resources/dialog_resource.h"
#include "resources/resource_ids.h"

namespace qe {

namespace {
// One shared default state stands for a control without an entry, so State can return a reference
// and reading adds no entry.
const ControlState kUntouched;

const ControlState& Lookup(const std::map<int, ControlState>& controls, int id) {
  auto it = controls.find(id);
  return it == controls.end() ? kUntouched : it->second;
}
}  // namespace

// ---------------------------------------------------------------------------
// ScriptedDialog

ScriptedDialog::ScriptedDialog(int templateId, DialogProc* proc, bool modal)
    : templateId_(templateId), proc_(proc), modal_(modal) {}

void ScriptedDialog::SetText(int id, const std::string& text) {
  ControlState& c = Control(id);
  c.text = text;
  // Setting an edit control's text puts the caret at its start.
  c.selStart = c.selEnd = 0;
}

std::string ScriptedDialog::GetText(int id) const {
  const ControlState& c = State(id);
  // A drop-down list's text is its selected entry.
  if (!c.items.empty() && c.selection >= 0 && c.selection < static_cast<int>(c.items.size())) {
    return c.items[static_cast<size_t>(c.selection)];
  }
  return c.text;
}

bool ScriptedDialog::IsChecked(int id) const {
  return State(id).checked;
}
bool ScriptedDialog::IsEnabled(int id) const {
  return State(id).enabled;
}

void ScriptedDialog::SetFocus(int id) {
  // The old control is cleared before the new one is set, so focusing the same control twice
  // leaves it focused. Id 0 stands for no focus.
  if (focus_ != 0) Control(focus_).focused = false;
  focus_ = id;
  Control(id).focused = true;
}

void ScriptedDialog::ListClear(int id) {
  ControlState& c = Control(id);
  c.items.clear();
  c.selection = -1;
}

int ScriptedDialog::ListAdd(int id, const std::string& text) {
  ControlState& c = Control(id);
  c.items.push_back(text);
  return static_cast<int>(c.items.size()) - 1;
}

void ScriptedDialog::ListSelect(int id, int index) {
  ControlState& c = Control(id);
  // An index outside the list clears the selection, as list controls do.
  c.selection = index >= 0 && index < static_cast<int>(c.items.size()) ? index : -1;
}

int ScriptedDialog::ListSelection(int id) const {
  return State(id).selection;
}

int ScriptedDialog::ListCount(int id) const {
  return static_cast<int>(State(id).items.size());
}

std::string ScriptedDialog::ListText(int id, int index) const {
  const ControlState& c = State(id);
  if (index < 0 || index >= static_cast<int>(c.items.size())) return {};
  return c.items[static_cast<size_t>(index)];
}

void ScriptedDialog::SetSelection(int id, int start, int end) {
  ControlState& c = Control(id);
  const int length = static_cast<int>(c.text.size());
  // A negative end means "to the end of the text"; a negative start removes
  // the selection and leaves the caret where the selection ended.
  if (end < 0 || end > length) end = length;
  // Relies on `end` being settled already. With the text `hello`, (1, -1) gives 1 to 5, (-1, 2)
  // puts the caret at 2, and (4, 1) is swapped to 1 to 4.
  if (start < 0) start = end;
  if (start > length) start = length;
  if (start > end) std::swap(start, end);
  c.selStart = start;
  c.selEnd = end;
}

void ScriptedDialog::GetSelection(int id, int& start, int& end) const {
  const ControlState& c = State(id);
  start = c.selStart;
  end = c.selEnd;
}

void ScriptedDialog::ReplaceSelection(int id, const std::string& text) {
  ControlState& c = Control(id);
  const size_t length = c.text.size();
  // Clamped again because the text can change without SetSelection, as when ApplyDialogTemplate
  // writes it directly. Replacing 2 to 4 of `abcdef` with `X` gives `abXef` with the caret at 3.
  size_t start = std::min(static_cast<size_t>(std::max(c.selStart, 0)), length);
  size_t end = std::min(static_cast<size_t>(std::max(c.selEnd, 0)), length);
  if (end < start) std::swap(start, end);
  c.text.replace(start, end - start, text);
  c.selStart = c.selEnd = static_cast<int>(start + text.size());
  if (onReplace) onReplace(id, text);
}

void ScriptedDialog::SetControlFont(int id, const std::string& face, int pixelHeight, int weight) {
  ControlState& c = Control(id);
  c.fontFace = face;
  c.fontHeight = face.empty() ? 0 : pixelHeight;
  c.fontWeight = face.empty() ? 0 : weight;
  ++c.fontChanges;
}

void ScriptedDialog::GetRect(int& left, int& top, int& right, int& bottom) const {
  left = left_;
  top = top_;
  right = left_ + width_;
  bottom = top_ + height_;
}

void ScriptedDialog::MoveTo(int x, int y) {
  left_ = x;
  top_ = y;
}

void ScriptedDialog::End(int result) {
  if (ended_) return;
  ended_ = true;
  result_ = result;
  visible_ = false;
  // A modeless dialog goes away at once; a modal one when its loop returns.
  if (!modal_) Destroy();
}

// Tells the procedure once. destroyed_ is set and proc_ cleared before OnDestroy runs, so a nested
// Destroy returns at once and no later command or move reaches the procedure. The object itself is
// not freed here.
void ScriptedDialog::Destroy() {
  if (destroyed_) return;
  destroyed_ = true;
  ended_ = true;
  DialogProc* proc = proc_;
  proc_ = nullptr;
  if (proc) proc->OnDestroy(*this);
}

// Plays a user's click. The box is toggled before the procedure is told, so its handler reads the
// new state. False means that the dialog has ended or the control is disabled, and nothing
// happened.
bool ScriptedDialog::Click(int id, bool toggles) {
  if (ended_ || !State(id).enabled) return false;
  if (toggles) {
    ControlState& c = Control(id);
    c.checked = !c.checked;
  }
  if (proc_) proc_->OnCommand(*this, id, bn::Clicked);
  return true;
}

bool ScriptedDialog::ClickCheck(int id, bool checked) {
  // Already as wanted: no click is made, so the procedure hears nothing and a disabled control
  // does not count as a failure.
  if (State(id).checked == checked) return !ended_;
  // Checks again after the click, because the handler may have set the box back.
  return Click(id, true) && State(id).checked == checked;
}

// A bad index clears the selection through ListSelect, yet the procedure is still notified and the
// result is true.
bool ScriptedDialog::ChooseListItem(int id, int index) {
  if (ended_ || !State(id).enabled) return false;
  ListSelect(id, index);
  if (proc_) proc_->OnCommand(*this, id, bn::ListSelChange);
  return true;
}

// Replaces the whole text at once and leaves the caret at the end, with one change notice instead
// of one per character.
bool ScriptedDialog::Type(int id, const std::string& text) {
  if (ended_ || !State(id).enabled) return false;
  ControlState& c = Control(id);
  c.text = text;
  c.selStart = c.selEnd = static_cast<int>(text.size());
  if (proc_) proc_->OnCommand(*this, id, bn::EditChange);
  return true;
}

bool ScriptedDialog::Press(int id) {
  if (ended_) return false;
  // OK and Cancel reach the procedure whether or not such a control exists or is enabled;
  // RunModalDialog uses this to press Cancel when no script is left.
  if (id == IdOk || id == IdCancel) {
    if (proc_) proc_->OnCommand(*this, id, bn::Clicked);
    return true;
  }
  return Click(id);
}

void ScriptedDialog::UserMove(int x, int y) {
  MoveTo(x, y);
  if (proc_ && !ended_) proc_->OnMoved(*this);
}

const ControlState& ScriptedDialog::State(int id) const {
  return Lookup(controls_, id);
}

const ControlState& ModalDialogRecord::State(int id) const {
  return Lookup(controls, id);
}
const ControlState& ModalDialogRecord::InitialState(int id) const {
  return Lookup(initial, id);
}

// ---------------------------------------------------------------------------
// ScriptedPlatform

ScriptedPlatform::ScriptedPlatform(bool install) {
  // A plausible placement record (length first, as the classic one has).
  placement_.assign(44, 0);
  placement_[0] = 44;
  if (install) {
    SetPlatform(this);
    installed_ = true;
  }
}

ScriptedPlatform::~ScriptedPlatform() {
  // Modeless dialogs go away with the window system, so whoever keeps a
  // pointer to one hears of it through OnDestroy.
  for (auto& d : modeless_) d->Destroy();
  // Another platform may have been set since; that one is left in place. This comes after the loop
  // so that OnDestroy handlers can still call Plat().
  if (installed_ && &Plat() == this) SetPlatform(nullptr);
}

// --- Messages ---------------------------------------------------------------

bool ScriptedPlatform::PeekMessage(Message& out) {
  if (queue_.empty()) return false;
  out = queue_.front();
  queue_.pop_front();
  return true;
}

void ScriptedPlatform::PostMessage(const Message& message) {
  queue_.push_back(message);
  // queue_ empties as messages are taken, while posted_ keeps them for later inspection.
  posted_.push_back(message);
}

void ScriptedPlatform::PostQuitMessage(int exitCode) {
  Message m;
  m.type = MsgType::Quit;
  m.exitCode = exitCode;
  PostMessage(m);
}

void ScriptedPlatform::PostKeyDown(int virtualKey, bool repeat) {
  Message m;
  m.type = MsgType::KeyDown;
  m.key = virtualKey;
  m.repeat = repeat;
  // Updated before the flags are read, so pressing Shift itself carries the Shift flag. The key
  // counts as held from the moment of posting, not when the message is taken.
  SetKeyHeld(virtualKey, true);
  if (IsKeyHeld(vk::Shift)) m.flags |= mk::Shift;
  if (IsKeyHeld(vk::Control)) m.flags |= mk::Control;
  PostMessage(m);
}

void ScriptedPlatform::PostKeyUp(int virtualKey) {
  Message m;
  m.type = MsgType::KeyUp;
  m.key = virtualKey;
  SetKeyHeld(virtualKey, false);
  PostMessage(m);
}

void ScriptedPlatform::PostChar(unsigned ch) {
  Message m;
  m.type = MsgType::Char;
  m.ch = ch;
  PostMessage(m);
}

// Queues key down, character and key up in that order. 'Q' gives the character 'q'; a key outside
// the ranges below, such as an arrow, gives no character.
void ScriptedPlatform::PostKeyPress(int virtualKey) {
  PostKeyDown(virtualKey);
  // The characters an unshifted key produces.
  if (virtualKey >= 'A' && virtualKey <= 'Z') {
    PostChar(static_cast<unsigned>(virtualKey - 'A' + 'a'));
  } else if ((virtualKey >= '0' && virtualKey <= '9') || virtualKey == vk::Space ||
             virtualKey == vk::Return || virtualKey == vk::Escape || virtualKey == vk::Back ||
             virtualKey == vk::Tab) {
    PostChar(static_cast<unsigned>(virtualKey));
  }
  PostKeyUp(virtualKey);
}

void ScriptedPlatform::PostCommand(int commandId) {
  Message m;
  m.type = MsgType::Command;
  m.id = commandId;
  PostMessage(m);
}

void ScriptedPlatform::PostMouse(MsgType type, int x, int y, unsigned flags) {
  Message m;
  m.type = type;
  m.x = x;
  m.y = y;
  m.flags = flags;
  PostMessage(m);
}

void ScriptedPlatform::PostSimple(MsgType type) {
  Message m;
  m.type = type;
  PostMessage(m);
}

// --- Keyboard ---------------------------------------------------------------

bool ScriptedPlatform::IsKeyHeld(int virtualKey) const {
  return virtualKey >= 0 && virtualKey < 256 && held_[virtualKey];
}

// Reading clears the mark, so one press is reported once. The mark outlives the release: a key
// pressed and let go between two calls is still seen.
bool ScriptedPlatform::WasKeyPressed(int virtualKey) {
  if (virtualKey < 0 || virtualKey >= 256) return false;
  const bool pressed = pressed_[virtualKey];
  pressed_[virtualKey] = false;
  return pressed;
}

void ScriptedPlatform::SetKeyHeld(int virtualKey, bool held) {
  if (virtualKey < 0 || virtualKey >= 256) return;
  // Only the step from up to down leaves a mark; a repeated key down on a held key does not.
  if (held && !held_[virtualKey]) pressed_[virtualKey] = true;
  held_[virtualKey] = held;
}

void ScriptedPlatform::ReleaseAllKeys() {
  std::fill(std::begin(held_), std::end(held_), false);
}

// --- Main window and GL context ------------------------------------------------

bool ScriptedPlatform::CreateMainWindow(const WindowSpec& spec) {
  Record("CreateMainWindow");
  windowSpecs_.push_back(spec);
  if (failCreate_) return false;
  window_ = true;
  // DestroyMainWindow leaves the context alive, so a second window reuses it and contextsCreated_
  // does not grow.
  if (!glContext_) {
    glContext_ = true;
    ++contextsCreated_;
  }
  current_ = true;
  // The requested size is scaled to pixels: 640 at a ratio of 1.5 gives 960.
  clientWidth_ = static_cast<int>(std::lround(spec.clientWidth * pixelRatio_));
  clientHeight_ = static_cast<int>(std::lround(spec.clientHeight * pixelRatio_));
  title_ = spec.title;
  menuBarVisible_ = true;
  statusBarVisible_ = true;
  statusBar_ = true;
  statusSimple_ = false;
  SetStatusText("Ready");
  return true;
}

void ScriptedPlatform::DestroyMainWindow() {
  Record("DestroyMainWindow");
  window_ = false;
  statusBar_ = false;
  capture_ = false;
}

void ScriptedPlatform::DeleteGLContext() {
  Record("DeleteGLContext");
  glContext_ = false;
  current_ = false;
}

bool ScriptedPlatform::MakeContextCurrent() {
  if (failMakeCurrent_ || !glContext_) return false;
  current_ = true;
  return true;
}

void ScriptedPlatform::DoneContextCurrent() {
  current_ = false;
}

void* ScriptedPlatform::GetProcAddress(const char* name) {
  (void)name;
  return nullptr;
}

void ScriptedPlatform::GetClientSize(int& width, int& height) const {
  width = window_ ? clientWidth_ : 0;
  height = window_ ? clientHeight_ : 0;
}

void ScriptedPlatform::SetClientSize(int width, int height) {
  clientWidth_ = width;
  clientHeight_ = height;
}

void ScriptedPlatform::GetWindowRect(int& left, int& top, int& right, int& bottom) const {
  if (!window_) {
    left = top = right = bottom = 0;
    return;
  }
  left = 0;
  top = 0;
  right = clientWidth_;
  bottom = clientHeight_;
}

void ScriptedPlatform::SetWindowTitle(const std::string& title) {
  title_ = title;
}

std::vector<uint8_t> ScriptedPlatform::GetWindowPlacement() const {
  if (!window_) return {};
  return placement_;
}

bool ScriptedPlatform::SetWindowPlacement(const std::vector<uint8_t>& placement) {
  Record("SetWindowPlacement");
  // The call is recorded either way, but only a restore with a window counts and replaces the
  // placement.
  if (!window_) return false;
  placement_ = placement;
  ++placementRestores_;
  return true;
}

// --- Mouse --------------------------------------------------------------------

void ScriptedPlatform::SetCursorPosClient(int x, int y) {
  cursorX_ = x;
  cursorY_ = y;
  cursorClient_ = true;
  ++cursorWarps_;
}

void ScriptedPlatform::SetCursorPosScreen(int x, int y) {
  cursorX_ = x;
  cursorY_ = y;
  cursorClient_ = false;
  ++cursorWarps_;
}

// --- Menu bar -------------------------------------------------------------------

bool ScriptedPlatform::IsMenuItemChecked(int id) const {
  auto it = menu_.find(id);
  return it != menu_.end() && it->second.checked;
}

bool ScriptedPlatform::IsMenuItemEnabled(int id) const {
  auto it = menu_.find(id);
  return it == menu_.end() || it->second.enabled;
}

void ScriptedPlatform::SetMenuItemText(int id, const std::string& text) {
  MenuItemState& item = menu_[id];
  item.text = text;
  // Tells a text set to empty from one that was not set.
  item.textSet = true;
}

std::string ScriptedPlatform::MenuItemText(int id) const {
  auto it = menu_.find(id);
  return it == menu_.end() ? std::string() : it->second.text;
}

// --- Status bar -------------------------------------------------------------------

void ScriptedPlatform::SetStatusText(const std::string& text) {
  status_ = text;
  statusHistory_.push_back(text);
}

// --- Message boxes and file dialogs ------------------------------------------

int ScriptedPlatform::MessageBox(const std::string& text, const std::string& title, unsigned style,
                                 bool owned) {
  Record("MessageBox");
  MessageBoxRecord box;
  box.text = text;
  box.title = title;
  box.style = style;
  box.owned = owned;
  // Prepared answers are used up in order; without one, the style decides, so the call does not
  // wait for anybody.
  if (!boxAnswers_.empty()) {
    box.answer = boxAnswers_.front();
    boxAnswers_.pop_front();
  } else {
    box.answer = DefaultMessageBoxAnswer(style);
  }
  boxes_.push_back(box);
  return box.answer;
}

const MessageBoxRecord* ScriptedPlatform::LastMessageBox() const {
  return boxes_.empty() ? nullptr : &boxes_.back();
}

std::string ScriptedPlatform::OpenFileDialog(const FileDialogSpec& spec) {
  Record("OpenFileDialog");
  FileDialogRecord r;
  r.spec = spec;
  if (!openAnswers_.empty()) {
    r.answer = openAnswers_.front();
    openAnswers_.pop_front();
  }
  fileDialogs_.push_back(r);
  return r.answer;
}

std::string ScriptedPlatform::SaveFileDialog(const FileDialogSpec& spec) {
  Record("SaveFileDialog");
  FileDialogRecord r;
  r.save = true;
  r.spec = spec;
  if (!saveAnswers_.empty()) {
    r.answer = saveAnswers_.front();
    saveAnswers_.pop_front();
  }
  fileDialogs_.push_back(r);
  return r.answer;
}

// --- Dialogs ------------------------------------------------------------------------

void ScriptedPlatform::ScriptDialog(int templateId, DialogScript script) {
  // Scripts queue up per template; RunModalDialog falls back on the queue of template 0 when a
  // dialog has none left of its own.
  scripts_[templateId].push_back(std::move(script));
}

void ScriptedPlatform::PrepareDialog(int templateId, DialogPreparer preparer) {
  // A second preparer replaces the first, and one preparer serves each opening of the template,
  // whereas scripts are used up.
  preparers_[templateId] = std::move(preparer);
}

void ApplyDialogTemplate(ScriptedDialog& dialog) {
  // The template's caption, control texts and initially disabled controls,
  // as the real platform builds them.
  const DialogTemplate* t = FindDialogTemplate(dialog.TemplateId());
  if (!t) return;
  dialog.SetCaption(t->caption);
  for (const DialogControl& c : t->controls) {
    if (c.id < 0) continue;
    ControlState& state = dialog.Control(c.id);
    // Lists get no template text, because GetText would return it while nothing is selected.
    if (c.kind != ControlKind::DropDownList && c.kind != ControlKind::ListBox) {
      state.text = c.text;
    }
    state.enabled = (c.style & ds::Disabled) == 0;
  }
}

void ScriptedPlatform::ApplyPreparer(ScriptedDialog& dialog) {
  // The template goes first so that the preparer can override it; both run before OnInit, so the
  // procedure starts from the prepared state.
  ApplyDialogTemplate(dialog);
  auto it = preparers_.find(dialog.TemplateId());
  if (it != preparers_.end() && it->second) it->second(dialog);
}

size_t ScriptedPlatform::UnusedDialogScripts() const {
  size_t n = 0;
  for (const auto& entry : scripts_) n += entry.second.size();
  return n;
}

int ScriptedPlatform::RunModalDialog(int templateId, DialogProc& proc) {
  Record("RunModalDialog " + std::to_string(templateId));
  ScriptedDialog dialog(templateId, &proc, true);
  ApplyPreparer(dialog);
  proc.OnInit(dialog);
  dialog.Show(true);

  ModalDialogRecord record;
  record.templateId = templateId;
  // Taken after OnInit and before any script, so it shows what the user would first see.
  record.initial = dialog.Controls();

  // Scripts run one after another until the dialog ends: a procedure that
  // refuses OK (say, after a validation message) gets the next script.
  while (!dialog.Ended()) {
    std::deque<DialogScript>* queue = nullptr;
    auto it = scripts_.find(templateId);
    if (it != scripts_.end() && !it->second.empty()) {
      queue = &it->second;
    } else {
      auto any = scripts_.find(0);
      if (any != scripts_.end() && !any->second.empty()) queue = &any->second;
    }
    if (!queue) {
      // Nobody is there to answer: the user presses Cancel.
      dialog.Press(IdCancel);
      // The procedure may refuse Cancel; the dialog is then ended by force and the record marked.
      if (!dialog.Ended()) {
        dialog.End(IdCancel);
        record.forced = true;
      }
      break;
    }
    // Removed before it runs, so a script that opens the same template again gets the next script
    // and not itself.
    DialogScript script = std::move(queue->front());
    queue->pop_front();
    // An empty script means Cancel. A result of 0 presses nothing, which leaves the dialog open
    // for the next script unless this one ended it.
    const int button = script ? script(dialog) : IdCancel;
    if (!dialog.Ended() && button != 0) dialog.Press(button);
  }
  // Comes before the record is filled, so changes made in OnDestroy are included. The dialog lives
  // on the stack, so the procedure must not use its pointer after this function returns.
  dialog.Destroy();

  record.result = dialog.Result();
  record.caption = dialog.Caption();
  record.controls = dialog.Controls();
  // Stored at the end, so a dialog opened from within this one is recorded first.
  modalRecords_.push_back(std::move(record));
  return dialog.Result();
}

const ModalDialogRecord* ScriptedPlatform::LastModalDialog() const {
  return modalRecords_.empty() ? nullptr : &modalRecords_.back();
}

Dialog* ScriptedPlatform::CreateModelessDialog(int templateId, DialogProc& proc) {
  Record("CreateModelessDialog " + std::to_string(templateId));
  auto dialog = std::make_unique<ScriptedDialog>(templateId, &proc, false);
  ScriptedDialog* d = dialog.get();
  // Stored before the procedure runs, so code in OnInit can find it with ModelessDialog. The
  // platform owns the dialog, and `d` stays valid when the list grows because the list holds
  // pointers.
  modeless_.push_back(std::move(dialog));
  ApplyPreparer(*d);
  proc.OnInit(*d);
  return d;
}

ScriptedDialog* ScriptedPlatform::ModelessDialog(int templateId) const {
  // Searches from the newest back, since ended dialogs stay in the list beside a reopened one.
  for (auto it = modeless_.rbegin(); it != modeless_.rend(); ++it) {
    if ((*it)->TemplateId() == templateId && !(*it)->Ended()) return it->get();
  }
  return nullptr;
}

int ScriptedPlatform::ModelessCreated(int templateId) const {
  return static_cast<int>(std::count_if(modeless_.begin(), modeless_.end(), [&](const auto& d) {
    return d->TemplateId() == templateId;
  }));
}

bool ScriptedPlatform::CloseModeless(int templateId) {
  ScriptedDialog* d = ModelessDialog(templateId);
  if (!d) return false;
  // True means that Cancel was pressed; whether the dialog closes is up to its procedure.
  d->Press(IdCancel);
  return true;
}

std::string ScriptedPlatform::ConsoleText() const {
  for (auto it = modeless_.rbegin(); it != modeless_.rend(); ++it) {
    // Unlike ModelessDialog this does not ask for an open dialog, so the text can be read after
    // the console has closed.
    if ((*it)->TemplateId() == res::ConsoleDialog) return (*it)->State(ctl::ConsoleText).text;
  }
  return {};
}

// --- Fonts -------------------------------------------------------------------------

unsigned ScriptedPlatform::BuildFontLists(const FontSpec& font, int first, int count) {
  (void)first;
  Record("BuildFontLists");
  // 0 stands for failure, and such a request is not listed in fontsBuilt_.
  if (failFonts_ || count <= 0) return 0;
  fontsBuilt_.push_back(font);
  const unsigned base = nextFontBase_;
  // Each set gets its own range of list numbers: a base of 1000 with 256 lists would move the next
  // base to 1256.
  nextFontBase_ += static_cast<unsigned>(count);
  return base;
}

void ScriptedPlatform::DeleteFontLists(unsigned base, int count) {
  (void)base;
  (void)count;
  Record("DeleteFontLists");
  ++fontsDeleted_;
}

// --- Clock ---------------------------------------------------------------------------

bool ScriptedPlatform::QueryCounterFrequency(int64_t& perSecond) const {
  if (!counterAvailable_) return false;
  perSecond = frequency_;
  return true;
}

bool ScriptedPlatform::QueryCounter(int64_t& value) const {
  if (!counterAvailable_) return false;
  value = counter_;
  return true;
}

void ScriptedPlatform::AdvanceSeconds(double seconds) {
  // Counter and ticks move together so that both clocks agree: 0.25 s at a frequency of 1,000,000
  // adds 250,000 counts and 250 ticks. Each call rounds on its own, so steps of 0.0004 s add no
  // ticks.
  counter_ += static_cast<int64_t>(std::llround(seconds * static_cast<double>(frequency_)));
  ticks_ += static_cast<uint32_t>(std::lround(seconds * 1000.0));
}

// --- Diagnostics --------------------------------------------------------------------

void ScriptedPlatform::Trace(const std::string& text) {
  // Kept twice: joined as one text, and as one entry per call.
  trace_ += text;
  traceLines_.push_back(text);
}

}  // namespace qe
