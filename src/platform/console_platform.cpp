#include "platform/console_platform.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>

#include "resources/dialog_resource.h"
#include "resources/resource_ids.h"

namespace qe {

namespace {
bool TraceFromEnvironment() {
  const char* v = std::getenv("QUORED_TRACE");
  return v && *v;
}

// "\r\n" as the console control stores it, "\n" on a terminal.
std::string TerminalText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}
}  // namespace

// A dialog nobody sees: it keeps what the program puts into its controls so
// that the procedure reads back what it set (or what the template says),
// and answers the buttons through the procedure.
class HeadlessDialog : public Dialog {
 public:
  HeadlessDialog(int templateId, DialogProc& proc, bool modal)
      : templateId_(templateId), proc_(&proc), modal_(modal) {
    // The template's caption, control texts and initially disabled
    // controls, as a real dialog starts.
    const DialogTemplate* t = FindDialogTemplate(templateId);
    if (!t) return;
    caption_ = t->caption;
    for (const DialogControl& c : t->controls) {
      if (c.id < 0) continue;
      Control& control = controls_[c.id];
      if (c.kind != ControlKind::DropDownList && c.kind != ControlKind::ListBox)
        control.text = c.text;
      control.enabled = (c.style & ds::Disabled) == 0;
    }
  }

  int TemplateId() const override { return templateId_; }
  void SetCaption(const std::string& text) override { caption_ = text; }
  void SetText(int id, const std::string& text) override {
    Control& c = controls_[id];
    c.text = text;
    c.selStart = c.selEnd = 0;
  }
  std::string GetText(int id) const override {
    const Control& c = Find(id);
    // A drop-down list's text is its selected entry.
    if (c.selection >= 0 && c.selection < static_cast<int>(c.items.size()))
      return c.items[static_cast<size_t>(c.selection)];
    return c.text;
  }
  void Check(int id, bool checked) override { controls_[id].checked = checked; }
  bool IsChecked(int id) const override { return Find(id).checked; }
  void Enable(int id, bool enabled) override { controls_[id].enabled = enabled; }
  bool IsEnabled(int id) const override { return Find(id).enabled; }

  void ListClear(int id) override {
    Control& c = controls_[id];
    c.items.clear();
    c.selection = -1;
  }
  int ListAdd(int id, const std::string& text) override {
    Control& c = controls_[id];
    c.items.push_back(text);
    return static_cast<int>(c.items.size()) - 1;
  }
  void ListSelect(int id, int index) override {
    Control& c = controls_[id];
    c.selection = index >= 0 && index < static_cast<int>(c.items.size()) ? index : -1;
  }
  int ListSelection(int id) const override { return Find(id).selection; }
  int ListCount(int id) const override { return static_cast<int>(Find(id).items.size()); }
  std::string ListText(int id, int index) const override {
    const Control& c = Find(id);
    if (index < 0 || index >= static_cast<int>(c.items.size())) return {};
    return c.items[static_cast<size_t>(index)];
  }

  void SetSelection(int id, int start, int end) override {
    Control& c = controls_[id];
    const int length = static_cast<int>(c.text.size());
    // A negative end means the end of the text; a negative start leaves
    // the caret where the selection ends.
    if (end < 0 || end > length) end = length;
    if (start < 0) start = end;
    if (start > length) start = length;
    if (start > end) std::swap(start, end);
    c.selStart = start;
    c.selEnd = end;
  }
  void GetSelection(int id, int& start, int& end) const override {
    const Control& c = Find(id);
    start = c.selStart;
    end = c.selEnd;
  }
  void ReplaceSelection(int id, const std::string& text) override {
    Control& c = controls_[id];
    const size_t length = c.text.size();
    size_t start = std::min(static_cast<size_t>(std::max(c.selStart, 0)), length);
    size_t end = std::min(static_cast<size_t>(std::max(c.selEnd, 0)), length);
    if (end < start) std::swap(start, end);
    c.text.replace(start, end - start, text);
    c.selStart = c.selEnd = static_cast<int>(start + text.size());
    if (onReplace) onReplace(id, text);
  }

  void End(int result) override {
    if (ended_) return;
    ended_ = true;
    result_ = result;
    // A modeless dialog goes away at once; a modal one when its run ends.
    if (!modal_) Destroy();
  }

  // Presses OK or Cancel: the procedure decides whether the dialog ends.
  void Press(int button) {
    if (!ended_ && proc_) proc_->OnCommand(*this, button, bn::Clicked);
  }
  // Calls the procedure's OnDestroy once; nothing reaches it afterwards.
  void Destroy() {
    ended_ = true;
    DialogProc* proc = proc_;
    proc_ = nullptr;
    if (proc) proc->OnDestroy(*this);
  }
  bool Ended() const { return ended_; }
  int Result() const { return result_; }

  // Called with every text replaced into an edit control (id, text).
  std::function<void(int, const std::string&)> onReplace;

 private:
  struct Control {
    std::string text;
    bool checked = false;
    bool enabled = true;
    std::vector<std::string> items;
    int selection = -1;
    int selStart = 0, selEnd = 0;
  };

  const Control& Find(int id) const {
    static const Control kUntouched;
    const auto it = controls_.find(id);
    return it == controls_.end() ? kUntouched : it->second;
  }

  int templateId_;
  DialogProc* proc_;
  bool modal_;
  bool ended_ = false;
  int result_ = 0;
  std::string caption_;
  std::map<int, Control> controls_;
};

ConsolePlatform::ConsolePlatform(bool trace) : trace_(trace || TraceFromEnvironment()) {}

ConsolePlatform::~ConsolePlatform() {
  for (auto& d : modeless_) d->Destroy();
}

bool ConsolePlatform::PeekMessage(Message& out) {
  if (queue_.empty()) return false;
  out = queue_.front();
  queue_.pop_front();
  return true;
}

void ConsolePlatform::PostMessage(const Message& message) {
  queue_.push_back(message);
}

void ConsolePlatform::PostQuitMessage(int exitCode) {
  Message m;
  m.type = MsgType::Quit;
  m.exitCode = exitCode;
  queue_.push_back(m);
}

int ConsolePlatform::MessageBox(const std::string& text, const std::string& title, unsigned style,
                                bool owned) {
  (void)owned;
  StdErr(title + ": " + text + "\n");
  return DefaultMessageBoxAnswer(style);
}

std::string ConsolePlatform::OpenFileDialog(const FileDialogSpec& spec) {
  (void)spec;
  return {};
}

std::string ConsolePlatform::SaveFileDialog(const FileDialogSpec& spec) {
  (void)spec;
  return {};
}

int ConsolePlatform::RunModalDialog(int templateId, DialogProc& proc) {
  HeadlessDialog dialog(templateId, proc, true);
  proc.OnInit(dialog);
  dialog.Press(IdOk);
  if (!dialog.Ended()) {
    // Nobody can answer whatever the dialog still wants.
    StdErr("dialog " + std::to_string(templateId) + " did not accept its defaults\n");
    dialog.End(IdCancel);
  }
  dialog.Destroy();
  return dialog.Result();
}

Dialog* ConsolePlatform::CreateModelessDialog(int templateId, DialogProc& proc) {
  auto dialog = std::make_unique<HeadlessDialog>(templateId, proc, false);
  HeadlessDialog* d = dialog.get();
  if (templateId == res::ConsoleDialog) {
    d->onReplace = [this](int id, const std::string& text) {
      if (id == ctl::ConsoleText) StdOut(TerminalText(text));
    };
  }
  // Closed dialogs are kept until the platform goes, since their owners may
  // still hold the pointer while OnDestroy runs.
  modeless_.push_back(std::move(dialog));
  proc.OnInit(*d);
  return d;
}

void ConsolePlatform::Trace(const std::string& text) {
  if (trace_) StdErr(text);
}

}  // namespace qe
