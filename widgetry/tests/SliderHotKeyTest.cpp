// The click-to-position slider and the hot-key edit, driven by real key and
// mouse events.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

#include "customslider.h"
#include "hotkeyedit.h"
#include "languageparser.h"

namespace {

// Delivers one left-button event at height 5 straight to w. sendEvent returns only after the
// widget has handled it, so the expectations may follow at once, and the event may live on the
// stack. On a release the list of held buttons is empty, because Qt reports the state after the
// event.
void Mouse(QWidget& w, QEvent::Type type, int x) {
  const QPointF pos(x, 5);
  QMouseEvent e(type, pos, w.mapToGlobal(pos.toPoint()), Qt::LeftButton,
                type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&w, &e);
}

// Feeds key events to the line edit inside CHotKeyEdit, not to the outer widget. The language
// table belongs to a singleton that outlives each test, so SetUp loads table 2 again even if an
// earlier test switched it. The line edit is a descendant of edit, which owns it.
class HotKeyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CLanguageParser::GetInstance()->LoadStringFile(2);
    edit.show();
    line = edit.findChild<QLineEdit*>();
    ASSERT_NE(line, nullptr);
  }
  // For the modifiers in mods, QTest sends their own key presses before the key, and Release sends
  // their releases after it. A single Press and Release pair therefore plays a whole combination
  // such as Ctrl+Shift+Home.
  void Press(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyPress(line, static_cast<Qt::Key>(key), mods);
  }
  void Release(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyRelease(line, static_cast<Qt::Key>(key), mods);
  }
  // A tip that is not on the screen reads as an empty string, so a text comparison also proves
  // that the tip is showing.
  QString Tip() const { return QToolTip::isVisible() ? QToolTip::text() : QString(); }

  CHotKeyEdit edit;
  QLineEdit* line = nullptr;
};

}  // namespace

// With range 0 to 100 and width 200, a position x maps to x * 100 / 200. Press, move and release
// each have their own effect, and the signal counts build up through the whole test, so the order
// of the steps matters.
TEST(CustomSlider, ClickMappingSignalsAndZeroWidth) {
  CCustomSlider s;
  EXPECT_EQ(s.focusPolicy(), Qt::NoFocus);
  s.setRange(0, 100);
  s.resize(200, 20);
  QSignalSpy value(&s, &CCustomSlider::Sig_ChangeValue);
  QSignalSpy pressed(&s, &CCustomSlider::Sig_MousePress);
  QSignalSpy released(&s, &CCustomSlider::Sig_MouseRelease);

  Mouse(s, QEvent::MouseButtonPress, 150);
  EXPECT_EQ(pressed.count(), 1);
  EXPECT_EQ(s.value(), 0);  // a press alone does not move it
  Mouse(s, QEvent::MouseMove, -3);
  EXPECT_EQ(value.count(), 0);  // left of the slider: nothing
  // 120 * 100 / 200 gives 60.
  Mouse(s, QEvent::MouseMove, 120);
  EXPECT_EQ(s.value(), 60);
  // The release sets the value too: 50 * 100 / 200 gives 25, the second value signal after the one
  // from the move.
  Mouse(s, QEvent::MouseButtonRelease, 50);
  EXPECT_EQ(s.value(), 25);
  ASSERT_EQ(value.count(), 2);
  EXPECT_EQ(value.at(1).at(0).toInt(), 25);
  EXPECT_EQ(released.count(), 1);

  // Beyond the right end: the value given is reported, the slider clamps.
  Mouse(s, QEvent::MouseButtonRelease, 400);
  // 400 * 100 / 200 gives 200, which the signal carries unclamped. A receiver has to limit it
  // itself or read value().
  EXPECT_EQ(value.last().at(0).toInt(), 200);
  EXPECT_EQ(s.value(), 100);

  // A slider without width never divides by it; the release is still reported.
  s.setMinimumWidth(0);
  s.resize(0, 20);
  // Without a true width of 0 the steps below would only repeat the ordinary mapping, so the test
  // stops here if the resize did not take.
  ASSERT_EQ(s.width(), 0);
  const int before = value.count();
  Mouse(s, QEvent::MouseMove, 10);
  Mouse(s, QEvent::MouseButtonRelease, 10);
  EXPECT_EQ(value.count(), before);
  // The three are the releases at 50, at 400 and at 10 on the empty slider.
  EXPECT_EQ(released.count(), 3);
}

// The key is offered when the 5 goes up, not when it goes down. The signal carries the edit, the
// new key and the previous key, in that order, so argument 1 is the new code and argument 2 is 0
// because no key was set before.
TEST_F(HotKeyTest, CtrlFiveBecomesTheHotKey) {
  QSignalSpy offered(&edit, &CHotKeyEdit::Sig_NewHotKey);
  Press(Qt::Key_Control, Qt::ControlModifier);
  Press(Qt::Key_5, Qt::ControlModifier);
  EXPECT_TRUE(line->text().isEmpty());  // nothing shown while keys are down
  Release(Qt::Key_5, Qt::ControlModifier);
  ASSERT_EQ(offered.count(), 1);
  const int code = static_cast<int>(Qt::CTRL) + Qt::Key_5;
  EXPECT_EQ(offered.at(0).at(1).toInt(), code);
  EXPECT_EQ(offered.at(0).at(2).toInt(), 0);
  EXPECT_EQ(line->text(), QStringLiteral("Ctrl+5"));
  EXPECT_EQ(edit.GetKey(), code);
  // The code is the same integer QKeySequence uses for its first chord, so the two can be
  // exchanged without conversion.
  EXPECT_EQ(edit.GetKey(), QKeySequence(QStringLiteral("Ctrl+5"))[0]);
  // Letting go of Ctrl afterwards keeps it.
  Release(Qt::Key_Control);
  EXPECT_EQ(line->text(), QStringLiteral("Ctrl+5"));
  EXPECT_EQ(edit.GetKey(), code);
}

// Only modifiers go down here, and letting one go completes no hot key. F3 has to come back both
// as text and as current key, without an offer to the owner.
TEST_F(HotKeyTest, ModifierReleasedFirstOffersNothing) {
  edit.SetKey(Qt::Key_F3);
  QSignalSpy offered(&edit, &CHotKeyEdit::Sig_NewHotKey);
  Press(Qt::Key_Control, Qt::ControlModifier);
  Press(Qt::Key_Shift, Qt::ControlModifier | Qt::ShiftModifier);
  Release(Qt::Key_Shift, Qt::ControlModifier);
  EXPECT_EQ(offered.count(), 0);
  EXPECT_EQ(line->text(), QStringLiteral("F3"));
  EXPECT_EQ(edit.GetCurKey(), static_cast<int>(Qt::Key_F3));
}

TEST_F(HotKeyTest, LoneDigitAndUnsupportedKeysAreRefused) {
  // A key set beforehand shows that a refusal restores the old key and does not merely leave the
  // edit empty.
  edit.SetKey(Qt::CTRL + Qt::Key_A);
  QSignalSpy offered(&edit, &CHotKeyEdit::Sig_NewHotKey);
  // The tip appears on the press already; the release then puts the old text back.
  Press(Qt::Key_5);
  EXPECT_EQ(Tip(), QStringLiteral("Cannot contain numerics only."));
  Release(Qt::Key_5);
  EXPECT_EQ(offered.count(), 0);
  EXPECT_EQ(edit.GetKey(), static_cast<int>(Qt::CTRL + Qt::Key_A));
  EXPECT_EQ(line->text(), QStringLiteral("Ctrl+A"));

  QToolTip::hideText();
  Press(Qt::Key_Alt, Qt::AltModifier);
  Press(Qt::Key_Tab, Qt::AltModifier);
  // This text differs from the digit tip above, so a tip left over from that step could not pass
  // here.
  EXPECT_EQ(Tip(), QStringLiteral("The hotkey is not supported."));
  Release(Qt::Key_Tab, Qt::AltModifier);
  EXPECT_EQ(offered.count(), 0);
  EXPECT_EQ(edit.GetKey(), static_cast<int>(Qt::CTRL + Qt::Key_A));
  EXPECT_EQ(line->text(), QStringLiteral("Ctrl+A"));

  // The Chinese table gives the tip in Chinese.
  CLanguageParser::GetInstance()->LoadStringFile(1);
  QToolTip::hideText();
  Press(Qt::Key_7);
  EXPECT_EQ(Tip(), QString::fromUtf8("不能只包含数字。"));
}

// Each case presses and releases one combination and checks both the text and the code. The cases
// run on the same edit, so each one replaces the key of the case before.
TEST_F(HotKeyTest, NamedKeysFunctionKeysAndShiftDigits) {
  struct Case {
    int key;
    Qt::KeyboardModifiers mods;
    const char* shown;
  };
  const Case cases[] = {
      {Qt::Key_F12, Qt::NoModifier, "F12"},
      {Qt::Key_Home, Qt::ControlModifier | Qt::ShiftModifier, "Ctrl+Shift+Home"},
      {Qt::Key_Space, Qt::AltModifier, "Alt+Space"},
      {Qt::Key_PageDown, Qt::NoModifier, "PageDown"},
      {Qt::Key_Insert, Qt::ControlModifier, "Ctrl+Ins"},
      {Qt::Key_Q, Qt::ControlModifier | Qt::AltModifier, "Ctrl+Alt+Q"},
  };
  for (const Case& c : cases) {
    Press(c.key, c.mods);
    Release(c.key, c.mods);
    EXPECT_EQ(line->text(), QString::fromLatin1(c.shown));
    // Qt's modifier flags have the same values as Qt::CTRL, Qt::SHIFT and Qt::ALT, so adding them
    // to the key gives the stored code.
    EXPECT_EQ(edit.GetKey(), c.key + static_cast<int>(c.mods)) << c.shown;
  }

  // Shift with the 1 of the number row: the keyboard reports '!', the key
  // code (X11 key code 10) says which key it was.
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Exclam, Qt::ShiftModifier, 10, 0, Qt::ShiftModifier,
                  QStringLiteral("!"));
  // The event is built by hand because QTest::keyPress has no parameter for the native key code,
  // here 10.
  QApplication::sendEvent(line, &press);
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Exclam, Qt::ShiftModifier, 10, 0, Qt::ShiftModifier,
                    QStringLiteral("!"));
  QApplication::sendEvent(line, &release);
  EXPECT_EQ(line->text(), QStringLiteral("Shift+1"));
  // Text and code differ on purpose: the user sees the digit, while the stored code keeps the '!'
  // that Qt reported. Reading "Shift+1" back through QKeySequence would give another number.
  EXPECT_EQ(edit.GetKey(), static_cast<int>(Qt::SHIFT) + Qt::Key_Exclam);

  char ch = 0;
  // The number row runs from key code 10 for '1' to 19 for '0'; 20 lies just past it and is
  // refused.
  EXPECT_TRUE(edit.GetShiftChar(19, ch));
  EXPECT_EQ(ch, '0');
  EXPECT_FALSE(edit.GetShiftChar(20, ch));
}

// Backspace acts on the press and clears both the set key and the current one. Its release must
// not offer Backspace itself as a hot key.
TEST_F(HotKeyTest, BackspaceClearsTheKey) {
  edit.SetKey(Qt::CTRL + Qt::Key_S);
  QSignalSpy offered(&edit, &CHotKeyEdit::Sig_NewHotKey);
  Press(Qt::Key_Backspace);
  EXPECT_EQ(edit.GetKey(), 0);
  EXPECT_EQ(edit.GetCurKey(), 0);
  Release(Qt::Key_Backspace);
  EXPECT_EQ(offered.count(), 0);
  EXPECT_EQ(edit.GetKey(), 0);
  // The next key starts from nothing.
  Press(Qt::Key_F2);
  Release(Qt::Key_F2);
  ASSERT_EQ(offered.count(), 1);
  EXPECT_EQ(offered.at(0).at(2).toInt(), 0);
}

// The owner can turn a key down while Sig_NewHotKey is being emitted: calling SetSaveKey there
// brings the previous key back. Ctrl+P is refused and F5 stays, so the following offer of F6 still
// names F5 as the old key.
TEST_F(HotKeyTest, OwnerRefusesFromItsSlot) {
  edit.SetKey(Qt::Key_F5);
  const int taken = static_cast<int>(Qt::CTRL) + Qt::Key_P;
  int offers = 0;
  // The lambda runs inside Release, before it returns. It holds references to locals and stays
  // connected while edit lives, so no key may be sent after the test body ends.
  QObject::connect(&edit, &CHotKeyEdit::Sig_NewHotKey, [&](CHotKeyEdit* self, int key, int old) {
    ++offers;
    EXPECT_EQ(old, static_cast<int>(Qt::Key_F5));
    if (key == taken) self->SetSaveKey();
    return true;
  });
  Press(Qt::Key_P, Qt::ControlModifier);
  Release(Qt::Key_P, Qt::ControlModifier);
  EXPECT_EQ(offers, 1);
  EXPECT_EQ(edit.GetKey(), static_cast<int>(Qt::Key_F5));
  EXPECT_EQ(line->text(), QStringLiteral("F5"));

  Press(Qt::Key_F6);
  Release(Qt::Key_F6);
  EXPECT_EQ(offers, 2);
  EXPECT_EQ(edit.GetKey(), static_cast<int>(Qt::Key_F6));
  EXPECT_EQ(line->text(), QStringLiteral("F6"));
}

TEST_F(HotKeyTest, LookAndSetKey) {
  EXPECT_EQ(edit.size(), QSize(120, 20));
  EXPECT_EQ(edit.objectName(), QStringLiteral("QLineEditEx"));
  EXPECT_TRUE(line->isReadOnly());
  EXPECT_EQ(line->contextMenuPolicy(), Qt::NoContextMenu);
  EXPECT_TRUE(edit.SetKey(Qt::CTRL + Qt::ALT + Qt::Key_F5));
  EXPECT_EQ(line->text(), QStringLiteral("Ctrl+Alt+F5"));
  EXPECT_EQ(edit.GetCurKey(), edit.GetKey());
  EXPECT_TRUE(edit.SetFontCfg(QColor(150, 157, 163), QStringLiteral("Arial"), 10, false));
  EXPECT_TRUE(line->styleSheet().contains(QStringLiteral("color: rgb(150,157,163)")));
}
