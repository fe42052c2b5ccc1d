// Message boxes: buttons by type, results, size, and the non-blocking box.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <algorithm>

#include "languageparser.h"
#include "messagebox.h"
#include "skinbutton.h"

namespace {

// The box's shown skin buttons in the bottom strip, left to right.
std::vector<CSkinButton*> BottomButtons(QWidget* box) {
  std::vector<CSkinButton*> out;
  for (CSkinButton* b : box->findChildren<CSkinButton*>())
    if (b->isVisible() && b->parentWidget()->objectName() == QStringLiteral("ModalBtnsContainer"))
      out.push_back(b);
  std::sort(out.begin(), out.end(), [](CSkinButton* a, CSkinButton* b) { return a->x() < b->x(); });
  return out;
}

CSkinButton* CloseButton(QWidget* box) {
  for (CSkinButton* b : box->findChildren<CSkinButton*>())
    if (b->parentWidget()->objectName() == QStringLiteral("TitleBar") && b->isVisible()) return b;
  return nullptr;
}

// Acts on the box that MsgBox shows, once it is up.
void WhenShown(std::function<void(QWidget*)> act) {
  QTimer::singleShot(0, [act] {
    QWidget* box = QApplication::activeModalWidget();
    ASSERT_NE(box, nullptr);
    act(box);
  });
}

}  // namespace

TEST(CustomMessageBox, ButtonsByTypeAtTheRightEdge) {
  CLanguageParser::GetInstance()->LoadStringFile(2);
  for (int type : {0, 1, 3, 2}) {
    CustomMessageBox box(QStringLiteral("Hint"), QStringLiteral("Message"), nullptr, type);
    box.show();
    QApplication::processEvents();
    const auto buttons = BottomButtons(&box);
    ASSERT_EQ(buttons.size(), type == 2 ? 2u : 1u) << type;
    QWidget* strip = buttons.back()->parentWidget();
    EXPECT_GT(buttons.back()->geometry().right(), strip->width() - 20) << type;
    EXPECT_GT(buttons.front()->x(), strip->width() / 3) << type;
    EXPECT_EQ(buttons.front()->size(), QSize(60, 24));
    EXPECT_EQ(box.findChild<QLabel*>(QStringLiteral("LabelContent"))->text(), QStringLiteral("Message"));
    EXPECT_EQ(box.findChild<QLabel*>(QStringLiteral("LabelPromptIcon"))->size(), QSize(34, 34));
    EXPECT_EQ(box.findChild<QLabel*>(QStringLiteral("LabelTitle"))->text(), QStringLiteral("Hint"));
    EXPECT_EQ(box.size(), QSize(300, 150)) << type;
  }
}

TEST(CustomMessageBox, ResultsOfOkCancelAndClose) {
  struct Case {
    int type;
    const char* press;  // "ok", "cancel" or "close"
    int result;
  };
  for (const Case& c : std::vector<Case>{{2, "ok", 1}, {2, "cancel", 0}, {2, "close", 0},
                                         {0, "close", 0}, {0, "ok", 1}}) {
    const std::string press = c.press;
    WhenShown([press](QWidget* box) {
      const auto buttons = BottomButtons(box);
      if (press == "ok") QTest::mouseClick(buttons.front(), Qt::LeftButton);
      if (press == "cancel") QTest::mouseClick(buttons.back(), Qt::LeftButton);
      if (press == "close") QTest::mouseClick(CloseButton(box), Qt::LeftButton);
    });
    EXPECT_EQ(CustomMessageBox::MsgBox(nullptr, QStringLiteral("Hint"), QStringLiteral("Text"), c.type),
              c.result)
        << c.type << " " << c.press;
  }
}

TEST(CustomMessageBox, LongMessageStaysCentredAndGrowsOnlyWhenNeeded) {
  const QString longText = QString(QStringLiteral("word ")).repeated(80);
  CustomMessageBox box(QStringLiteral("Hint"), longText, nullptr, 2);
  box.show();
  QApplication::processEvents();
  QLabel* label = box.findChild<QLabel*>(QStringLiteral("LabelContent"));
  EXPECT_EQ(label->alignment(), Qt::AlignHCenter | Qt::AlignVCenter);
  EXPECT_GE(box.width(), 300);
  EXPECT_GT(box.height(), 150);
  EXPECT_GE(label->height(), label->heightForWidth(label->width()));
}

TEST(NonModalMessageBox, WaitsWithoutBlockingOtherWindows) {
  QWidget other;
  other.show();
  int clicks = 0;
  QTimer::singleShot(0, [&] {
    // No modal window while the box is up; other windows still take input.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    NonModalMessageBox* box = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if ((box = qobject_cast<NonModalMessageBox*>(w)) && w->isVisible()) break;
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->isModal());
    ++clicks;
    QTest::mouseClick(BottomButtons(box).front(), Qt::LeftButton);
  });
  EXPECT_NE(NonModalMessageBox::MsgBox(&other, QStringLiteral("Hint"), QStringLiteral("Clear?")), 0);
  EXPECT_EQ(clicks, 1);

  QTimer::singleShot(0, [&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* box = qobject_cast<NonModalMessageBox*>(w))
        if (box->isVisible()) QTest::mouseClick(BottomButtons(box).back(), Qt::LeftButton);
  });
  EXPECT_EQ(NonModalMessageBox::MsgBox(&other, QStringLiteral("Hint"), QStringLiteral("Clear?")), 0);
}

TEST(NonModalMessageBox, ParentGoingAwayEndsTheWait) {
  auto* parent = new QWidget();
  parent->show();
  QTimer::singleShot(0, [parent] { delete parent; });
  EXPECT_EQ(NonModalMessageBox::MsgBox(parent, QStringLiteral("Hint"), QStringLiteral("Bye")), 0);
}
