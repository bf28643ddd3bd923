/*
 * Builds a Qt dialog from a template and drives a DialogProc with it. Build turns template entries
 * into widgets, files them by id and wires their signals to Command, which forwards to the
 * procedure only between Initialise and End. The Dialog methods look a widget up by id and branch
 * on its Qt class, so an id of an unsuitable kind is ignored or yields an empty result. Check and
 * the list methods block signals while they change a widget, whereas new text put into an edit
 * does notify. End closes a modal dialog through done, and hides, notifies and deletes a modeless
 * one.
 */
#include "platform/qt/qt_dialog.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMoveEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QWindow>
#include <algorithm>

#include "platform/qt/qt_trace.h"
#include "resources/resource_ids.h"

namespace qe {

QString FromBytes(const std::string& text) {
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

std::string ToBytes(const QString& text) {
  // Characters beyond Latin-1, which a user can type, do not survive this step: Qt drops or
  // replaces them.
  QByteArray bytes = text.toLatin1();
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

namespace {

// Text with its mnemonic marks removed ("Load &non-visible" -> "Load
// non-visible"; "&&" -> "&").
QString WithoutMnemonics(const QString& text) {
  QString out;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == QLatin1Char('&')) {
      // A doubled mark yields one literal "&" and skips its partner; a lone mark, even at the end
      // of the text, just vanishes.
      if (i + 1 < text.size() && text[i + 1] == QLatin1Char('&')) {
        out += QLatin1Char('&');
        ++i;
      }
      continue;
    }
    out += text[i];
  }
  return out;
}

// Multi-line edits keep one character per line break; the program counts
// "\r\n" as two, as the Win32 edit control does. These convert between the
// two ways of counting.
int ToProgramOffset(const QString& plain, int qtPos) {
  // In "a\nb", position 2 (before the b) counts 1 for the a and 2 for the break, giving offset 3.
  qtPos = std::clamp(qtPos, 0, static_cast<int>(plain.size()));
  int out = 0;
  for (int i = 0; i < qtPos; ++i) out += plain[i] == QLatin1Char('\n') ? 2 : 1;
  return out;
}

int ToQtPosition(const QString& plain, int offset) {
  // A negative offset stands for the end of the text.
  if (offset < 0) return static_cast<int>(plain.size());
  int counted = 0;
  for (int i = 0; i < plain.size(); ++i) {
    int width = plain[i] == QLatin1Char('\n') ? 2 : 1;
    // An offset inside a two-character break goes to the position before it: in "a\nb", offset 2
    // gives 1 and offset 3 gives 2.
    if (counted + width > offset) return i;
    counted += width;
  }
  return static_cast<int>(plain.size());
}

QString ToQtLines(const QString& text) {
  QString out = text;
  // Pairs go first; were lone returns replaced before them, each "\r\n" would become two breaks.
  out.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  out.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return out;
}

QString ToProgramLines(const QString& text) {
  QString out = text;
  out.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
  return out;
}

}  // namespace

// ---------------------------------------------------------------------------

void FitMessageBoxToLines(QMessageBox& box) {
  // Found by the object name Qt itself gives the text label; without such a label the box keeps
  // its own layout.
  auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
  if (!label) return;
  const QFontMetrics metrics(label->font());
  int widest = 0;
  for (const QString& line : box.text().split(QLatin1Char('\n')))
    widest = std::max(widest, metrics.horizontalAdvance(line));
  // The box keeps its wrapping width unless the label asks for more. It
  // never grows beyond the screen's width less 480 pixels (at most 1000;
  // the whole width on screens up to 1024), and the icon and the margins
  // take their part of that.
  const QScreen* screen = box.screen();
  const int screenWidth = screen ? screen->availableGeometry().width() : 1024;
  const int boxLimit = screenWidth <= 1024 ? screenWidth : std::min(screenWidth - 480, 1000);
  // With 1920 pixels available the limit is min(1440, 1000) = 1000, so the label may ask for at
  // most 880; with 1366 it is 886, and 766 for the label. The inner max keeps the upper bound from
  // falling below the lower one, which std::clamp does not allow.
  label->setMinimumWidth(std::clamp(widest + 2, 0, std::max(boxLimit - 120, 0)));
}

// The base check box gets no text of its own, so it paints just its indicator, and the child label
// shows the wrapped text beside it.
WrappingCheckBox::WrappingCheckBox(const QString& text, QWidget* parent) : QCheckBox(parent) {
  label_ = new QLabel(this);
  label_->setWordWrap(true);
  label_->setTextFormat(Qt::PlainText);
  label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // Clicks on the text reach the check box underneath.
  label_->setAttribute(Qt::WA_TransparentForMouseEvents);
  SetWrappedText(text);
}

void WrappingCheckBox::SetWrappedText(const QString& text) {
  // Kept with its marks, so that GetText returns what was set.
  text_ = text;
  label_->setText(WithoutMnemonics(text));
  // The shortcut has to be set by hand, as the base class derives one only from its own text,
  // which stays empty.
  QKeySequence mnemonic = QKeySequence::mnemonic(text);
  setShortcut(mnemonic);
}

bool WrappingCheckBox::hitButton(const QPoint& pos) const {
  // Qt's own test covers the indicator and the base class's text, which is empty here; taking the
  // whole widget makes the label's area clickable too.
  return rect().contains(pos);
}

void WrappingCheckBox::resizeEvent(QResizeEvent* event) {
  QCheckBox::resizeEvent(event);
  int indicator = style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this) +
                  style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, this) + 2;
  // The label begins right of the indicator and its spacing, and keeps at least one pixel of width
  // in a very narrow control.
  label_->setGeometry(indicator, 0, std::max(1, width() - indicator), height());
}

// ---------------------------------------------------------------------------

TemplateDialog::TemplateDialog(const DialogTemplate& tpl, DialogProc& proc, bool modal,
                               QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      tpl_(tpl),
      proc_(proc),
      modal_(modal) {
  setObjectName(QStringLiteral("dialog_%1").arg(tpl.id));
  setModal(modal);
  setSizeGripEnabled(false);
  Build();
}

TemplateDialog::~TemplateDialog() = default;

int TemplateDialog::Px(int dluX) const {
  // Four horizontal units make one base unit, and the 2 rounds to the nearest pixel: with baseX_
  // 6, 7 units give (42 + 2) / 4 = 11.
  return (dluX * baseX_ + 2) / 4;
}
int TemplateDialog::Py(int dluY) const {
  // Eight vertical units make one base unit: with baseY_ 13, 14 units give (182 + 4) / 8 = 23.
  return (dluY * baseY_ + 4) / 8;
}

void TemplateDialog::Build() {
  QFont font(FromBytes(tpl_.fontFace));
  font.setPointSize(tpl_.fontPointSize > 0 ? tpl_.fontPointSize : 8);
  setFont(font);
  // The dialog base units, measured the way Win32 measures them: the average
  // width of the 52 letters (rounded) and the font's height.
  QFontMetrics fm(font);
  int letters =
      fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  // Dividing by 26 and then halving with rounding gives the average over 52 letters: a total of
  // 338 gives (13 + 1) / 2 = 7.
  baseX_ = std::max(1, (letters / 26 + 1) / 2);
  baseY_ = std::max(1, fm.height());

  setWindowTitle(FromBytes(tpl_.caption));
  // The font and both base units must be settled by now, since Px and Py scale by them here and in
  // MakeControl.
  setFixedSize(Px(tpl_.cx), Py(tpl_.cy));

  // Group boxes first so that they lie under the controls they frame.
  for (int pass = 0; pass < 2; ++pass) {
    for (const DialogControl& c : tpl_.controls) {
      bool group = c.kind == ControlKind::GroupBox;
      if ((pass == 0) != group) continue;
      QWidget* w = MakeControl(c);
      if (!w) continue;
      // Controls with the Static id stay out of the map, so the methods that take an id cannot
      // reach them.
      if (c.id != ctl::Static) controls_[c.id] = w;
    }
  }
  // Tab order follows the template order (as Win32's does).
  QWidget* previous = nullptr;
  for (const DialogControl& c : tpl_.controls) {
    QWidget* w = Control(c.id);
    // Chained explicitly, because the widgets were created in the order of the two passes above,
    // not in that of the template.
    if (!w || !(c.style & ds::TabStop)) continue;
    if (previous) setTabOrder(previous, w);
    previous = w;
  }
}

QWidget* TemplateDialog::MakeControl(const DialogControl& c) {
  const QString text = FromBytes(c.text);
  const int id = c.id;
  QWidget* w = nullptr;
  bool singleLine = false;
  switch (c.kind) {
    case ControlKind::Static: {
      auto* label = new QLabel(this);
      label->setTextFormat(Qt::PlainText);
      label->setWordWrap(true);
      Qt::Alignment align = Qt::AlignTop;
      align |= (c.style & ds::Center)  ? Qt::AlignHCenter
               : (c.style & ds::Right) ? Qt::AlignRight
                                       : Qt::AlignLeft;
      label->setAlignment(align);
      label->setText(WithoutMnemonics(text));
      // The label shows the text without its marks, so the full text is kept in this property for
      // GetText; SetText updates both.
      label->setProperty("qe_text", text);
      w = label;
      break;
    }
    case ControlKind::PushButton:
    case ControlKind::DefPushButton: {
      auto* button = new QPushButton(text, this);
      button->setDefault(c.kind == ControlKind::DefPushButton);
      // Qt makes push buttons in a dialog auto-default unless told otherwise, and Enter would then
      // press whichever button has the focus.
      button->setAutoDefault(c.kind == ControlKind::DefPushButton);
      connect(button, &QPushButton::clicked, this, [this, id] { Command(id, bn::Clicked); });
      w = button;
      singleLine = true;
      break;
    }
    case ControlKind::CheckBox: {
      QCheckBox* box;
      if (c.style & ds::MultiLineText) {
        box = new WrappingCheckBox(text, this);
      } else {
        box = new QCheckBox(text, this);
        singleLine = true;
      }
      // clicked, unlike toggled, stays silent when the program calls setChecked, so this reports
      // just the user's clicks.
      connect(box, &QCheckBox::clicked, this, [this, id] { Command(id, bn::Clicked); });
      w = box;
      break;
    }
    case ControlKind::RadioButton: {
      auto* radio = new QRadioButton(text, this);
      connect(radio, &QRadioButton::clicked, this, [this, id] { Command(id, bn::Clicked); });
      w = radio;
      singleLine = true;
      break;
    }
    case ControlKind::Edit: {
      if (c.style & ds::Multiline) {
        auto* edit = new QPlainTextEdit(this);
        edit->setLineWrapMode((c.style & ds::AutoHScroll) ? QPlainTextEdit::NoWrap
                                                          : QPlainTextEdit::WidgetWidth);
        edit->setReadOnly(c.style & ds::ReadOnly);
        // Tab moves on to the next control instead of typing a tab character.
        edit->setTabChangesFocus(true);
        // The text goes in before the signal is connected, so the initial content is not reported
        // as an edit.
        edit->setPlainText(ToQtLines(text));
        connect(edit, &QPlainTextEdit::textChanged, this,
                [this, id] { Command(id, bn::EditChange); });
        w = edit;
      } else {
        auto* edit = new QLineEdit(text, this);
        edit->setReadOnly(c.style & ds::ReadOnly);
        edit->setMaxLength(32767);
        connect(edit, &QLineEdit::textChanged, this, [this, id] { Command(id, bn::EditChange); });
        w = edit;
        singleLine = true;
      }
      break;
    }
    case ControlKind::DropDownList: {
      auto* combo = new QComboBox(this);
      combo->setEditable(false);
      // Only the user's choices notify, as on Win32.
      connect(combo, QOverload<int>::of(&QComboBox::activated), this,
              [this, id](int) { Command(id, bn::ListSelChange); });
      w = combo;
      singleLine = true;
      break;
    }
    case ControlKind::ListBox: {
      auto* list = new QListWidget(this);
      list->setSelectionMode(QAbstractItemView::SingleSelection);
      list->setSortingEnabled(c.style & ds::Sort);
      connect(list, &QListWidget::itemClicked, this,
              [this, id](QListWidgetItem*) { Command(id, bn::ListSelChange); });
      connect(list, &QListWidget::itemDoubleClicked, this,
              [this, id](QListWidgetItem*) { Command(id, bn::DoubleClicked); });
      w = list;
      break;
    }
    case ControlKind::GroupBox: {
      w = new QGroupBox(WithoutMnemonics(text), this);
      w->setProperty("qe_text", text);
      break;
    }
  }
  if (!w) return nullptr;
  if (id != ctl::Static) w->setObjectName(QStringLiteral("ctl_%1").arg(id));
  // An extent of zero in the template still gives a widget one pixel in size.
  QRect r(Px(c.x), Py(c.y), std::max(1, Px(c.cx)), std::max(1, Py(c.cy)));
  if (singleLine) {
    // A drop-down's template height includes its open list; single-line
    // controls get at least the height their style needs, centred on the
    // template's box.
    int want = w->sizeHint().height();
    if (c.kind == ControlKind::DropDownList) {
      r.setHeight(want);
    } else if (want > r.height()) {
      // This moves only the top edge, by half the shortfall, and setHeight then extends the
      // bottom: a box 17 high that needs 23 starts 3 pixels higher and ends 3 lower.
      r.adjust(0, -(want - r.height()) / 2, 0, 0);
      r.setHeight(want);
    }
  }
  w->setGeometry(r);
  if (c.style & ds::Disabled) w->setEnabled(false);
  // Without TabStop a control can still take the focus by a click, but Tab passes it by.
  if (!(c.style & ds::TabStop) && c.kind != ControlKind::Static && c.kind != ControlKind::GroupBox)
    w->setFocusPolicy(Qt::ClickFocus);
  return w;
}

QWidget* TemplateDialog::Control(int id) const {
  if (id == ctl::Static) return nullptr;
  auto it = controls_.find(id);
  // The QPointer turns null when its widget is destroyed, so such an entry reads like a missing
  // control.
  return it == controls_.end() ? nullptr : it->second.data();
}

void TemplateDialog::Initialise() {
  if (initialised_) return;
  // Set before OnInit runs: edits the procedure fills there already report EditChange to it, and a
  // nested call returns at once.
  initialised_ = true;
  proc_.OnInit(*this);
}

void TemplateDialog::NotifyDestroy() {
  if (destroyNotified_) return;
  // Set first, so that an End called from within OnDestroy cannot notify a second time.
  destroyNotified_ = true;
  proc_.OnDestroy(*this);
}

void TemplateDialog::Command(int id, int notify) {
  // Widgets can still signal before Initialise and after End; the procedure hears of neither.
  if (!initialised_ || ended_) return;
  proc_.OnCommand(*this, id, notify);
}

void TemplateDialog::reject() {
  // Esc and the close button ask the procedure, which decides whether the
  // dialog ends.
  if (ended_) return;
  // A procedure that has not had its OnInit is not asked; the dialog simply ends as cancelled.
  if (!initialised_) {
    End(IdCancel);
    return;
  }
  proc_.OnCommand(*this, IdCancel, bn::Clicked);
}

void TemplateDialog::accept() {
  if (ended_) return;
  // The base accept is not called, so the dialog stays open unless the procedure calls End.
  proc_.OnCommand(*this, IdOk, bn::Clicked);
}

void TemplateDialog::setVisible(bool visible) {
  // True only for a change from hidden to shown, so calling this on a visible dialog does not mask
  // a move.
  showing_ = visible && !isVisible();
  QDialog::setVisible(visible);
  showing_ = false;
}

void TemplateDialog::moveEvent(QMoveEvent* event) {
  QDialog::moveEvent(event);
  // The placement that comes with showing is not the user's: reported, it
  // would overwrite the stored position the console is about to be moved to.
  if (!isVisible() || showing_ || !initialised_ || ended_) return;
  // Our own MoveTo arrives here too; only the user's moves are reported.
  if (hasExpectedPos_ && frameGeometry().topLeft() == expectedPos_) {
    // One match uses up the expectation, so a later move by the user to the same spot is reported.
    hasExpectedPos_ = false;
    return;
  }
  proc_.OnMoved(*this);
}

// --- Dialog ------------------------------------------------------------------

void TemplateDialog::SetCaption(const std::string& text) {
  setWindowTitle(FromBytes(text));
}

void TemplateDialog::SetText(int id, const std::string& text) {
  QWidget* w = Control(id);
  if (!w) {
    QtTrace("Dialog %d: no control %d", tpl_.id, id);
    return;
  }
  QString t = FromBytes(text);
  // The order of the tests matters: a WrappingCheckBox is also a QAbstractButton and must be
  // caught first, or its text would go to the base class and be painted beneath the label. It
  // takes a dynamic_cast because the class declares no Q_OBJECT, which qobject_cast needs.
  if (auto* label = qobject_cast<QLabel*>(w)) {
    label->setText(WithoutMnemonics(t));
    label->setProperty("qe_text", t);
  } else if (auto* wrap = dynamic_cast<WrappingCheckBox*>(w)) {
    wrap->SetWrappedText(t);
  } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
    button->setText(t);
  } else if (auto* line = qobject_cast<QLineEdit*>(w)) {
    line->setText(t);
  } else if (auto* edit = qobject_cast<QPlainTextEdit*>(w)) {
    edit->setPlainText(ToQtLines(t));
  } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
    // Matches the whole text, case included; no match gives -1, which leaves the drop-down without
    // a choice.
    int index = combo->findText(t);
    QSignalBlocker block(combo);
    combo->setCurrentIndex(index);
  } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
    group->setTitle(WithoutMnemonics(t));
    group->setProperty("qe_text", t);
  }
}

std::string TemplateDialog::GetText(int id) const {
  QWidget* w = Control(id);
  if (!w) return {};
  if (auto* wrap = dynamic_cast<WrappingCheckBox*>(w)) return ToBytes(wrap->WrappedText());
  if (auto* button = qobject_cast<QAbstractButton*>(w)) return ToBytes(button->text());
  if (auto* line = qobject_cast<QLineEdit*>(w)) return ToBytes(line->text());
  // Breaks go back to two characters, so that the offsets of GetSelection fit the returned text.
  if (auto* edit = qobject_cast<QPlainTextEdit*>(w))
    return ToBytes(ToProgramLines(edit->toPlainText()));
  if (auto* combo = qobject_cast<QComboBox*>(w)) return ToBytes(combo->currentText());
  if (qobject_cast<QLabel*>(w) || qobject_cast<QGroupBox*>(w))
    return ToBytes(w->property("qe_text").toString());
  return {};
}

void TemplateDialog::Check(int id, bool checked) {
  if (auto* button = qobject_cast<QAbstractButton*>(Control(id))) {
    QSignalBlocker block(button);
    button->setChecked(checked);
  }
}

bool TemplateDialog::IsChecked(int id) const {
  auto* button = qobject_cast<QAbstractButton*>(Control(id));
  // A push button is not checkable and reads as unchecked, as does a missing control.
  return button && button->isCheckable() && button->isChecked();
}

void TemplateDialog::Enable(int id, bool enabled) {
  if (QWidget* w = Control(id)) w->setEnabled(enabled);
}

bool TemplateDialog::IsEnabled(int id) const {
  QWidget* w = Control(id);
  // A missing control counts as disabled.
  return w && !w->testAttribute(Qt::WA_Disabled);
}

void TemplateDialog::SetFocus(int id) {
  if (QWidget* w = Control(id)) w->setFocus(Qt::OtherFocusReason);
}

void TemplateDialog::ListClear(int id) {
  QWidget* w = Control(id);
  if (auto* combo = qobject_cast<QComboBox*>(w)) {
    QSignalBlocker block(combo);
    combo->clear();
  } else if (auto* list = qobject_cast<QListWidget*>(w)) {
    QSignalBlocker block(list);
    list->clear();
  }
}

int TemplateDialog::ListAdd(int id, const std::string& text) {
  QWidget* w = Control(id);
  if (auto* combo = qobject_cast<QComboBox*>(w)) {
    QSignalBlocker block(combo);
    // Qt selects the first item added to an empty combo box, so the earlier index, -1 for none,
    // has to be put back.
    int current = combo->currentIndex();
    combo->addItem(FromBytes(text));
    // Adding an item never selects it (Win32 lists start with no selection).
    combo->setCurrentIndex(current);
    return combo->count() - 1;
  }
  if (auto* list = qobject_cast<QListWidget*>(w)) {
    QSignalBlocker block(list);
    auto* item = new QListWidgetItem(FromBytes(text));
    list->addItem(item);
    // With ds::Sort the item may land anywhere, so its row is looked up instead of taken to be the
    // last.
    return list->row(item);
  }
  return -1;
}

void TemplateDialog::ListSelect(int id, int index) {
  QWidget* w = Control(id);
  if (auto* combo = qobject_cast<QComboBox*>(w)) {
    QSignalBlocker block(combo);
    // An index outside the list, such as -1, clears the choice.
    combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
  } else if (auto* list = qobject_cast<QListWidget*>(w)) {
    QSignalBlocker block(list);
    if (index >= 0 && index < list->count())
      list->setCurrentRow(index);
    else
      list->clearSelection();
  }
}

int TemplateDialog::ListSelection(int id) const {
  QWidget* w = Control(id);
  if (auto* combo = qobject_cast<QComboBox*>(w)) return combo->currentIndex();
  if (auto* list = qobject_cast<QListWidget*>(w)) {
    // Goes by the selected items and not the current row, because clearSelection in ListSelect
    // leaves the current row in place.
    auto selected = list->selectedItems();
    return selected.isEmpty() ? -1 : list->row(selected.front());
  }
  return -1;
}

int TemplateDialog::ListCount(int id) const {
  QWidget* w = Control(id);
  if (auto* combo = qobject_cast<QComboBox*>(w)) return combo->count();
  if (auto* list = qobject_cast<QListWidget*>(w)) return list->count();
  return 0;
}

std::string TemplateDialog::ListText(int id, int index) const {
  QWidget* w = Control(id);
  if (auto* combo = qobject_cast<QComboBox*>(w)) {
    if (index >= 0 && index < combo->count()) return ToBytes(combo->itemText(index));
  } else if (auto* list = qobject_cast<QListWidget*>(w)) {
    // The range check comes first because item() returns null for a row outside the list.
    if (index >= 0 && index < list->count()) return ToBytes(list->item(index)->text());
  }
  return {};
}

void TemplateDialog::SetSelection(int id, int start, int end) {
  QWidget* w = Control(id);
  if (auto* line = qobject_cast<QLineEdit*>(w)) {
    int length = static_cast<int>(line->text().size());
    if (start < 0) {  // -1: no selection, caret stays
      line->deselect();
      return;
    }
    // A negative or too large end means the end of the text. With 5 characters, 0 to -1 selects
    // them all, while 9 to 2 has its start cut to 5 and selects backwards from 5 to 2.
    if (end < 0 || end > length) end = length;
    start = std::min(start, length);
    if (start == end) {
      line->setCursorPosition(start);
    } else if (end > start) {
      line->setSelection(start, end - start);
    } else {
      line->setSelection(start, end - start);  // negative length selects backwards
    }
  } else if (auto* edit = qobject_cast<QPlainTextEdit*>(w)) {
    const QString plain = edit->toPlainText();
    QTextCursor cursor = edit->textCursor();
    if (start < 0) {
      cursor.clearSelection();
    } else {
      // The first call sets both anchor and caret and the second moves the caret alone, so an end
      // before the start selects backwards here too.
      cursor.setPosition(ToQtPosition(plain, start));
      cursor.setPosition(ToQtPosition(plain, end), QTextCursor::KeepAnchor);
    }
    // textCursor gave a copy; the widget's caret and selection follow only once it is set back.
    edit->setTextCursor(cursor);
  }
}

void TemplateDialog::GetSelection(int id, int& start, int& end) const {
  // Zeroed first, so a missing control or one without a caret reports 0 and 0.
  start = end = 0;
  QWidget* w = Control(id);
  if (auto* line = qobject_cast<QLineEdit*>(w)) {
    if (line->hasSelectedText()) {
      start = line->selectionStart();
      end = line->selectionEnd();
    } else {
      start = end = line->cursorPosition();
    }
  } else if (auto* edit = qobject_cast<QPlainTextEdit*>(w)) {
    const QString plain = edit->toPlainText();
    QTextCursor cursor = edit->textCursor();
    // Qt returns the lower position first even for a backwards selection, so the direction is not
    // reported.
    start = ToProgramOffset(plain, cursor.selectionStart());
    end = ToProgramOffset(plain, cursor.selectionEnd());
  }
}

void TemplateDialog::ReplaceSelection(int id, const std::string& text) {
  // Both kinds of edit replace the selected text, or insert at the caret when nothing is selected,
  // and a resulting change reaches the procedure as EditChange.
  QWidget* w = Control(id);
  if (auto* line = qobject_cast<QLineEdit*>(w)) {
    line->insert(FromBytes(text));
  } else if (auto* edit = qobject_cast<QPlainTextEdit*>(w)) {
    QTextCursor cursor = edit->textCursor();
    cursor.insertText(ToQtLines(FromBytes(text)));
    edit->setTextCursor(cursor);
  }
}

void TemplateDialog::ScrollCaret(int id) {
  if (auto* edit = qobject_cast<QPlainTextEdit*>(Control(id))) edit->ensureCursorVisible();
  // Single-line edits always keep their caret visible.
}

void TemplateDialog::SetControlFont(int id, const std::string& face, int pixelHeight, int weight) {
  QWidget* w = Control(id);
  if (!w) return;
  if (face.empty()) {
    w->setFont(QFont());  // an unresolved font: inherit the dialog's again
    return;
  }
  QFont f(FromBytes(face));
  // A height of zero or less leaves the size the font was created with.
  if (pixelHeight > 0) f.setPixelSize(pixelHeight);
  // A weight of zero or less counts as 400; others are held within 1 to 1000.
  f.setWeight(static_cast<QFont::Weight>(std::clamp(weight > 0 ? weight : 400, 1, 1000)));
  w->setFont(f);
}

void TemplateDialog::GetRect(int& left, int& top, int& right, int& bottom) const {
  // Qt's geometry is in logical pixels, while the caller gets device pixels; MoveTo converts the
  // other way.
  const qreal dpr = devicePixelRatioF();
  QRect r = frameGeometry();
  left = qRound(r.left() * dpr);
  top = qRound(r.top() * dpr);
  // Computed from left plus width, as QRect::right() lies one pixel short of the edge: at a ratio
  // of 1.5, a frame at 100 that is 200 wide gives 150 and 450.
  right = qRound((r.left() + r.width()) * dpr);
  bottom = qRound((r.top() + r.height()) * dpr);
}

void TemplateDialog::MoveTo(int x, int y) {
  const qreal dpr = devicePixelRatioF();
  QPoint p(qRound(x / dpr), qRound(y / dpr));
  // Noted before the move, because move can deliver its event at once and moveEvent compares
  // against this position.
  expectedPos_ = p;
  hasExpectedPos_ = true;
  move(p);
}

void TemplateDialog::Show(bool visible) {
  // Once ended, a dialog cannot be shown again; a modeless one is already waiting for its
  // deletion.
  if (ended_) return;
  setVisible(visible);
}

void TemplateDialog::End(int result) {
  if (ended_) return;
  // Set before anything closes, so that hiding and OnDestroy below cause no further commands,
  // reported moves or second End.
  ended_ = true;
  result_ = result;
  // A modal dialog gets neither OnDestroy nor deletion here; both are left to its caller, which
  // can still read Result.
  if (modal_) {
    done(result);  // leaves the dialog's own loop
  } else {
    hide();
    NotifyDestroy();
    // End may be running inside a signal of one of this dialog's own buttons, so the deletion
    // waits for the event loop; deleting at once would destroy the widget that is still emitting.
    deleteLater();
  }
}

}  // namespace qe
