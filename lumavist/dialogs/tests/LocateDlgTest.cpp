// The time-stamp and frame locate dialog: texts by type and bound, the
// emitted position, and refusals.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <QValidator>

#include "DialogTestSupport.h"
#include "locatedlg.h"

using namespace dialogtest;

namespace {

class LocDlg : public CLocateDlg {
 public:
  QLineEdit* Edit() const { return m_pEditValue; }
  QLabel* Prompt() const { return m_pLabelPrompt; }
  QLabel* Unit() const { return m_pLabelUnit; }
};

struct Emitted {
  std::vector<std::pair<int, int>> calls;
  bool visibleAtEmit = false;
};

void Watch(LocDlg& dlg, Emitted& e) {
  QObject::connect(&dlg, &CLocateDlg::Sig_PlayLocate, [&dlg, &e](int mode, int pos) {
    e.calls.emplace_back(mode, pos);
    e.visibleAtEmit = dlg.isVisible();
    return true;
  });
}

}  // namespace

TEST(CLocateDlg, TextsFollowTypeAndBound) {
  UseLanguage(2);
  struct Case {
    bool set;
    int type, bound;
    const char* title;
    const char* prompt;
    const char* unit;
  };
  for (const Case& c : {
           Case{true, 0, 3600, "Locate by Timestamp", "Please enter the time:", "(Second 0~3599)"},
           Case{true, 1, 250, "Locate by Frame", "Please enter a frame number:", "(Frame 0~249)"},
           Case{true, 5, 10, "Locate by Frame", "Please enter a frame number:", "(Frame 0~9)"},
           Case{true, 0, 0, "Locate by Timestamp", "Please enter the time:", "(Second 0~-1)"},
           Case{false, 0, 0, "Locate by Timestamp", "Please enter the time:", "(Second 0~0)"},
       }) {
    LocDlg dlg;
    ASSERT_TRUE(dlg.Init());
    if (c.set) {
      EXPECT_TRUE(dlg.SetLocateType(c.type, c.bound));
    }
    dlg.resize(CLocateDlg::kWidth, CLocateDlg::kHeight);
    dlg.show();
    EXPECT_EQ(TitleOf(&dlg), QString::fromUtf8(c.title));
    EXPECT_EQ(dlg.Prompt()->text(), QString::fromUtf8(c.prompt));
    EXPECT_EQ(dlg.Unit()->text(), QString::fromUtf8(c.unit));
    EXPECT_EQ(dlg.Edit()->validator() != nullptr, c.set);
    EXPECT_EQ(dlg.Edit()->contextMenuPolicy(), Qt::NoContextMenu);
    EXPECT_EQ(VisibleBottomButtons(&dlg).size(), 2u);
    EXPECT_EQ(VisibleTitleButtons(&dlg), 1);
  }
}

TEST(CLocateDlg, OkEmitsTypeAndNumberBeforeClosing) {
  UseLanguage(2);
  struct Case {
    int type, bound;
    const char* text;
    int mode, pos;
  };
  for (const Case& c : {Case{0, 3600, "125", 0, 125}, Case{1, 250, "0", 1, 0},
                        Case{7, 100, "99", 7, 99}, Case{0, 3600, "007", 0, 7},
                        Case{0, 3600, "3599", 0, 3599}}) {
    LocDlg dlg;
    ASSERT_TRUE(dlg.Init());
    dlg.SetLocateType(c.type, c.bound);
    dlg.show();
    Emitted e;
    Watch(dlg, e);
    dlg.Edit()->setText(QString::fromUtf8(c.text));
    EXPECT_TRUE(dlg.On_OK()) << c.text;
    ASSERT_EQ(e.calls.size(), 1u) << c.text;
    EXPECT_EQ(e.calls[0], std::make_pair(c.mode, c.pos)) << c.text;
    EXPECT_TRUE(e.visibleAtEmit);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
  }
}

// A number past the bound can be typed when it has no more digits than the
// bound (the validator calls it unfinished); it gets the empty field's message.
TEST(CLocateDlg, EmptyOrOutOfRangeIsRefused) {
  MainWindowScope main;
  struct Case {
    int language, type;
    const char* text;
    const char* message;
  };
  for (const Case& c : {Case{2, 0, "", "Please enter the time:"},
                        Case{2, 0, "3999", "Please enter the time:"},
                        Case{2, 1, "250", "Please enter a frame number:"},
                        Case{0, 0, "", "Please set the time."},
                        Case{0, 1, "", "Please enter a frame number!"}}) {
    UseLanguage(c.language);
    LocDlg dlg;
    ASSERT_TRUE(dlg.Init());
    dlg.SetLocateType(c.type, c.type == 0 ? 3600 : 250);
    dlg.show();
    Emitted e;
    Watch(dlg, e);
    QTest::keyClicks(dlg.Edit(), QString::fromUtf8(c.text));
    bool result = true;
    const auto boxes = BoxesDuring([&] { result = dlg.On_OK(); });
    EXPECT_FALSE(result) << c.text;
    EXPECT_TRUE(e.calls.empty()) << c.text;
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QString::fromUtf8(c.message));
    EXPECT_EQ(boxes[0].parent, main.Window());
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(dlg.Edit()->text(), QString::fromUtf8(c.text));
  }
  UseLanguage(2);
  // More digits than the bound's are stopped at the keyboard.
  LocDlg dlg;
  ASSERT_TRUE(dlg.Init());
  dlg.SetLocateType(0, 3600);
  dlg.show();
  QTest::keyClicks(dlg.Edit(), QStringLiteral("12345"));
  EXPECT_EQ(dlg.Edit()->text(), QStringLiteral("1234"));
}
