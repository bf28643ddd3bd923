// Every dialog template built as real widgets: each addressed control exists,
// is shown, and lies inside the dialog after the style's size adjustments. A
// picture of each dialog is saved under <build>/screenshots/ for checking by
// eye.
#include <gtest/gtest.h>

#include <QDialog>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QWidget>
#include <string>
#include <vector>

#include "gl_test_util.h"
#include "platform/qt/qt_dialog.h"
#include "platform/qt/qt_platform.h"
#include "resources/dialog_resource.h"
#include "resources/resource_ids.h"

namespace qe {
namespace {

TEST(DialogLayout, EveryTemplateBuildsInsideItsFrame) {
  WindowSpec spec;
  spec.menuId = res::MainMenu;
  ASSERT_TRUE(Plat().CreateMainWindow(spec));
  gltest::Pump(100);
  const QString dir = QStringLiteral(QE_BINARY_DIR "/screenshots");
  QDir().mkpath(dir);
  for (int id : DialogTemplateIds()) {
    SCOPED_TRACE(id);
    const DialogTemplate& tpl = *FindDialogTemplate(id);
    DialogProc proc;  // OK and Cancel end the dialog
    bool shown = false;
    gltest::WhenModalShown([&](QWidget* w) {
      shown = true;
      gltest::Pump(50);
      auto* dlg = dynamic_cast<TemplateDialog*>(w);
      ASSERT_NE(dlg, nullptr);
      EXPECT_EQ(ToBytes(dlg->windowTitle()), tpl.caption);
      for (const DialogControl& c : tpl.controls) {
        if (c.id == ctl::Static) continue;
        QWidget* control = dlg->Control(c.id);
        ASSERT_NE(control, nullptr) << c.id;
        EXPECT_TRUE(control->isVisible()) << c.id;
        EXPECT_TRUE(dlg->rect().contains(control->geometry())) << c.id;
      }
      QImage shot = dlg->grab().toImage();
      EXPECT_EQ(shot.size(), dlg->size() * dlg->devicePixelRatioF());
      shot.save(dir + QStringLiteral("/dialog_%1.png").arg(id));
      dlg->End(IdCancel);
    });
    EXPECT_EQ(Plat().RunModalDialog(id, proc), IdCancel);
    EXPECT_TRUE(shown);
  }
  Plat().DestroyMainWindow();
  gltest::Drain();
}

// The value editor's button shows "Update Values" or "Add New Values"; both
// must fit inside it, as every push button's own caption must, in the font
// the dialogs are really drawn with.
TEST(DialogLayout, PushButtonCaptionsFitTheirButtons) {
  WindowSpec spec;
  spec.menuId = res::MainMenu;
  ASSERT_TRUE(Plat().CreateMainWindow(spec));
  gltest::Pump(100);
  for (int id : DialogTemplateIds()) {
    SCOPED_TRACE(id);
    const DialogTemplate& tpl = *FindDialogTemplate(id);
    DialogProc proc;
    gltest::WhenModalShown([&](QWidget* w) {
      gltest::Pump(50);
      auto* dlg = dynamic_cast<TemplateDialog*>(w);
      ASSERT_NE(dlg, nullptr);
      for (const DialogControl& c : tpl.controls) {
        auto* button = qobject_cast<QPushButton*>(dlg->Control(c.id));
        if (!button) continue;
        std::vector<std::string> captions = {c.text};
        if (c.id == ctl::UpdateValues) captions.push_back("Add New Values");
        for (const std::string& caption : captions) {
          dlg->SetText(c.id, caption);
          // The style draws the caption inside the button's contents rectangle.
          QStyleOptionButton option;
          option.initFrom(button);
          option.text = button->text();
          const QRect contents =
              button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
          const QString shown = QString::fromLatin1(caption.c_str()).remove(QLatin1Char('&'));
          EXPECT_LE(button->fontMetrics().horizontalAdvance(shown), contents.width()) << caption;
        }
      }
      dlg->End(IdCancel);
    });
    EXPECT_EQ(Plat().RunModalDialog(id, proc), IdCancel);
  }
  Plat().DestroyMainWindow();
  gltest::Drain();
}

TEST(DialogLayout, UnknownTemplateFailsWithoutAWindow) {
  DialogProc proc;
  EXPECT_EQ(Plat().RunModalDialog(4242, proc), -1);
  EXPECT_EQ(Plat().CreateModelessDialog(4242, proc), nullptr);
}

}  // namespace
}  // namespace qe
