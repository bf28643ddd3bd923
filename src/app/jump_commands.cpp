/*
 * Moves the viewer to bookmarks, typed positions and selected objects, and selects instances by
 * the name marked in the console. An object jump runs from ConsoleSelection through ObjectJumpName
 * to FindInstanceNoCase, then changes the document's selection and centres on its primary. The old
 * primary goes onto the previousSelections stack, from which JumpToPrevious takes it back. The
 * helpers for positions and names work on their arguments alone, while the commands read and write
 * gShell.
 */
#include "app/jump_commands.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/shell.h"
#include "app/viewer.h"
#include "app/window.h"
#include "base/log.h"
#include "edit/bookmarks.h"
#include "edit/selection.h"
#include "platform/c_locale.h"
#include "platform/platform.h"
#include "resources/resource_ids.h"
#include "scene/instance.h"

namespace qe {

namespace {

constexpr const char* kMessageTitle = "QuorEd";

bool LevelLoaded() {
  return gShell.levelState == LevelState::Loaded;
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// Letters, digits and the punctuation that names of numbered and hidden
// objects carry ("tree03-12", "$Box_2").
bool IsNameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '$';
}

// Folds ASCII letters only, so the result does not depend on the locale; other bytes must match
// exactly.
char FoldCase(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  return true;
}

void FocusMainWindow() {
  Plat().FocusMainWindow();
}

// The position dialog (118): three fields written with "%.2f"; OK only
// closes it once all three read as numbers.
class PositionDialogProc : public DialogProc {
 public:
  // Takes a copy of the position, so the viewer does not move while the dialog is open; the caller
  // fetches the result with Position() after OK.
  PositionDialogProc(const std::string& caption, const Vector3& position)
      : caption_(caption), position_(position) {}

  void OnInit(Dialog& dialog) override {
    dialog.SetCaption(caption_);
    dialog.SetText(ctl::PositionX, FormatText("%.2f", position_.x));
    dialog.SetText(ctl::PositionY, FormatText("%.2f", position_.y));
    dialog.SetText(ctl::PositionZ, FormatText("%.2f", position_.z));
  }

  void OnCommand(Dialog& dialog, int id, int notify) override {
    (void)notify;
    if (id == IdCancel) {
      dialog.End(IdCancel);
      return;
    }
    if (id != IdOk) return;
    // Filled field by field and stored only once all three parse, so a bad Z does not leave a new
    // X and Y behind.
    Vector3 entered;
    if (!ParseDialogNumber(dialog.GetText(ctl::PositionX), entered.x) ||
        !ParseDialogNumber(dialog.GetText(ctl::PositionY), entered.y) ||
        !ParseDialogNumber(dialog.GetText(ctl::PositionZ), entered.z)) {
      Plat().MessageBox(kNumericValuesText, kNumericValuesCaption, mb::Ok);
      return;  // stays open
    }
    position_ = entered;
    dialog.End(IdOk);
  }

  const Vector3& Position() const { return position_; }

 private:
  std::string caption_;
  Vector3 position_;
};

}  // namespace

std::string ConsoleSelection() {
  Dialog* console = ConsoleDialog();
  if (!console) return std::string();
  int start = 0;
  int end = 0;
  console->GetSelection(kConsoleEditId, start, end);
  return ConsoleNameAround(console->GetText(kConsoleEditId), start, end);
}

// --- Arithmetic ---------------------------------------------------------------

Vector3 CentreOnObjectPosition(const Vector3& position, float radius, const Vector3& forward,
                               float nearPlane) {
  // With a near plane of 1, radius 5 gives 15 back, while radius 0.5 gives 1.5, which is raised to
  // 2.
  float d = 3.0f * radius;
  // Written so that a radius that is not a number also stops at the minimum.
  if (!(d > 2.0f * nearPlane)) d = 2.0f * nearPlane;
  // d is a true distance only if forward has unit length.
  return position - forward * d;
}

bool CentreOnGroupPosition(const std::vector<const Instance*>& members, const Vector3& forward,
                           Vector3& out) {
  // Summed in double so that adding many large coordinates loses little precision before the
  // division.
  double sx = 0.0, sy = 0.0, sz = 0.0;
  size_t n = 0;
  for (const Instance* m : members) {
    if (!m) continue;
    sx += m->position.x;
    sy += m->position.y;
    sz += m->position.z;
    ++n;
  }
  // Also reached when every entry is null; it guards the division by n.
  if (n == 0) return false;
  const Vector3 centre(static_cast<float>(sx / static_cast<double>(n)),
                       static_cast<float>(sy / static_cast<double>(n)),
                       static_cast<float>(sz / static_cast<double>(n)));
  // Starting at 0 keeps the viewer from ending up in front of the centre if a radius is negative.
  float reach = 0.0f;
  for (const Instance* m : members) {
    if (!m) continue;
    const float r = Distance(m->position, centre) + m->sphereRadius;
    if (r > reach) reach = r;
  }
  // Members at x = 0 and x = 10 with radii 1 and 3 have their centre at 5 and reaches of 6 and 8,
  // so the viewer stands 16 back.
  out = centre - forward * (2.0f * reach);
  return true;
}

std::string ObjectJumpName(const std::string& selected) {
  const std::string text = selected.substr(0, kJumpTextLimit);
  size_t begin = 0;
  while (begin < text.size() && (IsBlank(text[begin]) || text[begin] == '"')) ++begin;
  // Stops at begin, so a text of blanks alone gives an empty name, which FindInstanceNoCase
  // answers with null.
  size_t end = text.size();
  while (end > begin && IsBlank(text[end - 1])) --end;
  std::string name = text.substr(begin, end - begin);
  // A whole listing line ("name" instance of "mesh") keeps everything up to
  // its last quote, which names nothing.
  const size_t quote = name.rfind('"');
  if (quote != std::string::npos) name.resize(quote);
  return name;
}

std::string ConsoleNameAround(const std::string& text, int start, int end) {
  // The sign is tested before the cast, because a negative offset turned into size_t would be huge
  // and be cut to the end of the text instead of its start.
  const auto clamp = [&text](int offset) {
    return offset < 0 ? size_t{0} : std::min(static_cast<size_t>(offset), text.size());
  };
  // Ordering the ends first lets a selection made backwards work. In "tree03-12" with its quotes,
  // a caret at 4 widens to 1 and 10, giving the name without the quotes.
  size_t begin = clamp(std::min(start, end));
  size_t finish = clamp(std::max(start, end));
  while (begin > 0 && IsNameCharacter(text[begin - 1])) --begin;
  while (finish < text.size() && IsNameCharacter(text[finish])) ++finish;
  return text.substr(begin, finish - begin);
}

// Returns a pointer still owned by the list; with names that differ only in case, the earlier item
// wins.
Instance* FindInstanceNoCase(const InstanceList& instances, const std::string& name) {
  if (name.empty()) return nullptr;
  for (const std::unique_ptr<Instance>& inst : instances.Items())
    if (inst && EqualNoCase(inst->name, name)) return inst.get();
  return nullptr;
}

bool ParseDialogNumber(const std::string& text, float& value) {
  float v = 0.0f;
  if (!ScanFloatCLocale(text.c_str(), v)) return false;
  // "inf" and "nan" read as numbers too, but would put the viewer (and so
  // the view volumes and the terrain centre) nowhere.
  if (!std::isfinite(v)) return false;
  value = v;
  return true;
}

// --- The viewer's pose --------------------------------------------------------

ViewerPose CurrentViewerPose() {
  ViewerPose pose;
  pose.position = gShell.viewer.position;
  pose.pitch = gShell.viewer.pitch;
  pose.yaw = gShell.viewer.yaw;
  return pose;
}

void ApplyViewerPose(const ViewerPose& pose) {
  gShell.viewer.position = pose.position;
  gShell.viewer.pitch = pose.pitch;
  gShell.viewer.yaw = pose.yaw;
}

// --- Commands -------------------------------------------------------------------

void NextBookmarkCommand() {
  if (!LevelLoaded()) return;
  // Next works on this copy, and the viewer changes only when it reports true.
  ViewerPose pose = CurrentViewerPose();
  if (gShell.document->bookmarks.Next(pose)) ApplyViewerPose(pose);
}

void ToggleBookmarkCommand() {
  if (!LevelLoaded()) return;
  gShell.document->bookmarks.Toggle(CurrentViewerPose());
}

bool GotoLocationCommand() {
  PositionDialogProc proc(kViewerPositionCaption, gShell.viewer.position);
  if (Plat().RunModalDialog(res::PositionDialog, proc) != IdOk) return false;
  gShell.viewer.position = proc.Position();
  return true;
}

void CentreOnPrimary() {
  const Selection& s = gShell.document->selection;
  if (s.Empty() || !s.primary) return;
  gShell.viewer.position = CentreOnObjectPosition(s.primary->position, s.primary->sphereRadius,
                                                  CameraBasis().forward, gShell.window.nearPlane);
}

void CentreOnSelection() {
  const Selection& s = gShell.document->selection;
  if (s.Empty() || !s.primary) return;
  // Copied because CentreOnGroupPosition takes a vector of pointers to const.
  const std::vector<const Instance*> members(s.members.begin(), s.members.end());
  Vector3 target;
  if (CentreOnGroupPosition(members, CameraBasis().forward, target))
    gShell.viewer.position = target;
}

void JumpToObject() {
  const std::string selected = ConsoleSelection();
  Instance* found = FindInstanceNoCase(gShell.document->level.instances, ObjectJumpName(selected));
  if (found) {
    Selection& s = gShell.document->selection;
    // Must come before the new selection replaces the primary, or JumpToPrevious would have
    // nothing to return to.
    if (s.primary) gShell.document->previousSelections.Push(s.primary);
    s.SelectOnlyCommitted(found);
    // Reads the primary from the selection, so it has to follow the change above.
    CentreOnPrimary();
    FocusMainWindow();
    return;
  }
  Plat().MessageBox(kObjectNotFoundText, kMessageTitle, mb::Ok);
  FocusMainWindow();
}

// Does not push the current primary, so repeated calls walk further back through the history until
// it is empty; after that only the focus moves.
void JumpToPrevious() {
  PreviousSelections& previous = gShell.document->previousSelections;
  // Entries whose instance has gone (a release that did not tell the
  // history) are dropped rather than selected.
  while (!previous.Empty() && gShell.document->level.instances.IndexOf(previous.Top()) < 0) {
    TraceMessage("\nJump to Previous: dropped an instance that no longer exists");
    previous.Pop();
  }
  if (!previous.Empty()) {
    // Top is used before Pop removes the entry, and each entry is used once.
    gShell.document->selection.SelectOnlyCommitted(previous.Top());
    previous.Pop();
    CentreOnPrimary();
  }
  FocusMainWindow();
}

}  // namespace qe
