/*
 * Runs the two modal edit dialogs, moving numbers from the caller's values into text fields and
 * back. Each public dialog function makes a working copy, lends it by reference to a dialog
 * procedure, and copies it back only when the dialog ends with OK. On OK the procedure parses the
 * fields into a local array first, so a bad field changes nothing and leaves the dialog open.
 */
#include "app/instance_dialogs.h"

#include <cmath>
#include <cstdio>

#include "base/log.h"
#include "platform/c_locale.h"
#include "platform/platform.h"
#include "resources/resource_ids.h"

namespace qe {

namespace {

// Scales below this count as zero and are replaced by 1.
constexpr float kSmallestScale = 1e-8f;

std::string TwoDecimals(float value) {
  return FormatText("%.2f", static_cast<double>(value));
}

void ShowPosition(Dialog& d, const Vector3& p) {
  d.SetText(ctl::PositionX, TwoDecimals(p.x));
  d.SetText(ctl::PositionY, TwoDecimals(p.y));
  d.SetText(ctl::PositionZ, TwoDecimals(p.z));
}

// Reads the fields in order; false at the first that does not read.
bool ReadFields(const Dialog& d, const int* ids, float* out, int count) {
  // Fields before the failing one have already been written to out, so callers pass a scratch
  // array and ignore it on false.
  for (int i = 0; i < count; ++i) {
    if (!ReadNumericField(d.GetText(ids[i]), out[i])) return false;
  }
  return true;
}

void AskForNumbers() {
  Plat().MessageBox(kEnterNumericText, kEditBoxTitle, mb::Ok, true);
}

// Holds a reference, so the InstanceProperties must outlive the modal run. The name is filled in
// but not read back.
class InstancePropertiesProc : public DialogProc {
 public:
  explicit InstancePropertiesProc(InstanceProperties& values) : values_(values) {}

  void OnInit(Dialog& d) override {
    ShowPosition(d, values_.position);
    d.SetText(ctl::RotationX, TwoDecimals(values_.rotationDegrees.x));
    d.SetText(ctl::RotationY, TwoDecimals(values_.rotationDegrees.y));
    d.SetText(ctl::RotationZ, TwoDecimals(values_.rotationDegrees.z));
    d.SetText(ctl::Scale, TwoDecimals(values_.scale));
    d.SetText(ctl::InstanceName, values_.name);
  }

  void OnCommand(Dialog& d, int id, int notify) override {
    (void)notify;
    if (id == IdCancel) {
      d.End(IdCancel);
      return;
    }
    if (id != IdOk) return;
    // The order fixes the meaning of v below: 0 to 2 position, 3 to 5 rotation, 6 scale.
    static const int kIds[7] = {ctl::PositionX, ctl::PositionY, ctl::PositionZ, ctl::RotationX,
                                ctl::RotationY, ctl::RotationZ, ctl::Scale};
    float v[7] = {};
    if (!ReadFields(d, kIds, v, 7)) {
      AskForNumbers();
      return;
    }
    values_.position = Vector3(v[0], v[1], v[2]);
    values_.rotationDegrees = Vector3(v[3], v[4], v[5]);
    // An entry of -2.5 becomes 2.5, and 0 becomes 1, so the stored scale is always positive.
    float scale = std::fabs(v[6]);
    if (scale < kSmallestScale) scale = 1.0f;
    values_.scale = scale;
    d.End(IdOk);
  }

 private:
  InstanceProperties& values_;
};

class PositionProc : public DialogProc {
 public:
  PositionProc(const std::string& caption, Vector3& position)
      : caption_(caption), position_(position) {}

  void OnInit(Dialog& d) override {
    d.SetCaption(caption_);
    ShowPosition(d, position_);
  }

  void OnCommand(Dialog& d, int id, int notify) override {
    (void)notify;
    if (id == IdCancel) {
      d.End(IdCancel);
      return;
    }
    if (id != IdOk) return;
    static const int kIds[3] = {ctl::PositionX, ctl::PositionY, ctl::PositionZ};
    float v[3] = {};
    if (!ReadFields(d, kIds, v, 3)) {
      AskForNumbers();
      return;
    }
    position_ = Vector3(v[0], v[1], v[2]);
    d.End(IdOk);
  }

 private:
  std::string caption_;
  Vector3& position_;
};

}  // namespace

bool ReadNumericField(const std::string& text, float& value) {
  if (text.empty()) return false;
  // Parsed into a local so that value keeps its old content on failure.
  float v = 0.0f;
  if (!ScanFloatCLocale(text.c_str(), v)) return false;
  if (!std::isfinite(v)) return false;
  value = v;
  return true;
}

bool InstancePropertiesDialog(InstanceProperties& values) {
  InstanceProperties edited = values;
  InstancePropertiesProc proc(edited);
  // Any result other than OK drops the working copy.
  if (Plat().RunModalDialog(res::InstancePropertiesDialog, proc) != IdOk) return false;
  values = edited;
  return true;
}

bool PositionDialog(const std::string& caption, Vector3& position) {
  Vector3 edited = position;
  PositionProc proc(caption, edited);
  if (Plat().RunModalDialog(res::PositionDialog, proc) != IdOk) return false;
  position = edited;
  return true;
}

}  // namespace qe
