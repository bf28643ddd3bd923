#pragma once
// Dialogs built from the templates of src/resources/: real Qt widgets placed
// from dialog units scaled by the dialog font, addressed by control id.

#include <QCheckBox>
#include <QDialog>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <map>
#include <string>

#include "platform/platform.h"
#include "resources/dialog_resource.h"

class QLabel;
class QMessageBox;

namespace qe {

// Strings cross the platform boundary as bytes; the program's texts are
// ANSI (level names and script values are Latin-1 bytes), so they map one to
// one onto Qt's characters and come back unchanged.
QString FromBytes(const std::string& text);
std::string ToBytes(const QString& text);

// Makes the box wide enough for the longest line of its text, so that the
// text breaks only where it has its own line breaks (Qt's box wraps lines
// beyond about half the screen). A line wider than the screen still wraps.
// Call after the text is set, before the box is shown.
void FitMessageBoxToLines(QMessageBox& box);

// A check box whose text wraps over several lines (Qt's own does not wrap).
class WrappingCheckBox : public QCheckBox {
 public:
  WrappingCheckBox(const QString& text, QWidget* parent);
  void SetWrappedText(const QString& text);
  QString WrappedText() const { return text_; }

 protected:
  bool hitButton(const QPoint& pos) const override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QString text_;
  QLabel* label_ = nullptr;
};

class TemplateDialog : public QDialog, public Dialog {
 public:
  // `tpl` must outlive the dialog (templates are static data).
  TemplateDialog(const DialogTemplate& tpl, DialogProc& proc, bool modal, QWidget* owner);
  ~TemplateDialog() override;

  // Runs OnInit (once).
  void Initialise();
  bool Ended() const { return ended_; }
  int Result() const { return result_; }
  bool Modal() const { return modal_; }
  // Calls OnDestroy once.
  void NotifyDestroy();
  // The widget of control `id`, or null.
  QWidget* Control(int id) const;
  // Pixel size of one horizontal and vertical dialog unit times 4 and 8:
  // the dialog font's base units.
  int BaseUnitX() const { return baseX_; }
  int BaseUnitY() const { return baseY_; }

  // --- Dialog ----------------------------------------------------------------
  int TemplateId() const override { return tpl_.id; }
  void SetCaption(const std::string& text) override;
  void SetText(int id, const std::string& text) override;
  std::string GetText(int id) const override;
  void Check(int id, bool checked) override;
  bool IsChecked(int id) const override;
  void Enable(int id, bool enabled) override;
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
  void ScrollCaret(int id) override;
  void SetControlFont(int id, const std::string& face, int pixelHeight, int weight) override;
  void GetRect(int& left, int& top, int& right, int& bottom) const override;
  void MoveTo(int x, int y) override;
  void Show(bool visible) override;
  void End(int result) override;

  // Showing places the dialog (centred on its owner) and delivers that
  // placement as a move; setVisible marks it so that it is not taken for
  // the user's.
  void setVisible(bool visible) override;

 protected:
  void reject() override;
  void accept() override;
  void moveEvent(QMoveEvent* event) override;

 private:
  void Build();
  QWidget* MakeControl(const DialogControl& c);
  void Command(int id, int notify);
  int Px(int dluX) const;
  int Py(int dluY) const;

  const DialogTemplate& tpl_;
  DialogProc& proc_;
  bool modal_;
  bool initialised_ = false;
  bool ended_ = false;
  bool destroyNotified_ = false;
  int result_ = IdCancel;
  int baseX_ = 6, baseY_ = 13;
  bool hasExpectedPos_ = false;
  QPoint expectedPos_;
  bool showing_ = false;  // inside setVisible(true)
  std::map<int, QPointer<QWidget>> controls_;
};

}  // namespace qe
