/*
 * Captures a key combination in a read-only line edit. An event filter takes the edit's key
 * events: a press builds a candidate key and its text, and the release decides whether the
 * candidate becomes the saved hotkey and is announced by Sig_NewHotKey. The saved key and text are
 * what every rejected or unfinished attempt falls back to. Equal shown and saved texts mean that
 * there is nothing to announce.
 */
#include "hotkeyedit.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <QRegExp>
#include <QRegExpValidator>
#include <QToolTip>

#include "debuglog.h"
#include "languageparser.h"
#include "themedcontrols.h"

namespace {

bool IsModifierKey(int key) {
  return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt;
}

// Null means the key has no fixed name here, and OnKeyPress goes on to its next case.
const char* NamedKey(int key) {
  switch (key) {
    case Qt::Key_Space: return "Space";
    case Qt::Key_Escape: return "Esc";
    case Qt::Key_Home: return "Home";
    case Qt::Key_End: return "End";
    case Qt::Key_Insert: return "Ins";
    case Qt::Key_Delete: return "Del";
    case Qt::Key_PageUp: return "PageUp";
    case Qt::Key_PageDown: return "PageDown";
    case Qt::Key_Left: return "Left";
    case Qt::Key_Right: return "Right";
    case Qt::Key_Up: return "Up";
    case Qt::Key_Down: return "Down";
    default: return nullptr;
  }
}

}  // namespace

CHotKeyEdit::CHotKeyEdit(QWidget* parent) : QWidget(parent) {
  resize(120, 20);
  setObjectName(QStringLiteral("QLineEditEx"));
  setStyleSheet(QStringLiteral("#QLineEditEx{ background-color: rgb(0, 28, 39);}"));
  m_pEdit = new QLineEditEx(this);
  m_pEdit->setGeometry(0, 0, 120, 20);
  m_pEdit->setReadOnly(true);
  m_pEdit->setContextMenuPolicy(Qt::NoContextMenu);
  m_pEdit->setValidator(new QRegExpValidator(
      QRegExp(QStringLiteral("^[0-9a-zA-Z,.?:;!-s][0-9a-zA-Z,.?:;!-s_]{1,64}[0-9a-zA-Z,.?:;!-s]$"),
              Qt::CaseSensitive),
      m_pEdit));
  // Has to be in place for the widget to see keys at all, since they go to the focused edit and
  // not to its parent.
  m_pEdit->installEventFilter(this);
  // Kept so that SetFontCfg can append to the original style each time instead of piling rule upon
  // rule.
  m_strBaseEditStyle = m_pEdit->styleSheet();
}

CHotKeyEdit::~CHotKeyEdit() = default;

// Sets the candidate and saved sides together, so no change is pending afterwards. No signal is
// sent.
bool CHotKeyEdit::SetKey(int key) {
  m_nSavedKey = m_nCurKey = key;
  m_strSavedText = QKeySequence(key).toString(QKeySequence::NativeText);
  m_strBuildingText = m_strShownText = m_strSavedText;
  m_pEdit->setText(m_strSavedText);
  return true;
}

// Throws the candidate away and shows the saved hotkey again.
bool CHotKeyEdit::SetSaveKey() {
  m_nCurKey = m_nSavedKey;
  m_strShownText = m_strBuildingText = m_strSavedText;
  m_pEdit->setText(m_strSavedText);
  return true;
}

bool CHotKeyEdit::GetShiftChar(int scanCode, char& ch) const {
  // X11 key codes of the number row are the PC scan codes 2..11 plus 8.
  const int pcCode = scanCode - 8;
  if (pcCode >= 2 && pcCode <= 10) {
    // Key code 12 gives 4 after the subtraction, and '1' + (4 - 2) is '3'. The 0 key follows 9 on
    // the keyboard, so it has its own case below.
    ch = static_cast<char>('1' + (pcCode - 2));
    return true;
  }
  if (pcCode == 11) {
    ch = '0';
    return true;
  }
  return false;
}

bool CHotKeyEdit::SetFontCfg(QColor colour, QString family, int pixelSize, bool bold) {
  if (family.isEmpty()) family = QStringLiteral("Arial");
  const QString own = QStringLiteral("\nQLineEdit#QLineEditEx{font-family: \"") + family +
                      QStringLiteral("\"; font-size: ") + QString::number(pixelSize) +
                      QStringLiteral("px; font-weight: ") +
                      (bold ? QStringLiteral("bold") : QStringLiteral("normal")) +
                      QStringLiteral("; color: rgb(") + QString::number(colour.red()) +
                      QStringLiteral(",") + QString::number(colour.green()) +
                      QStringLiteral(",") + QString::number(colour.blue()) +
                      QStringLiteral(");}");
  m_pEdit->setStyleSheet(m_strBaseEditStyle + own);
  return true;
}

// Returning true swallows the event, so the edit never handles keys itself and its text changes
// only through setText here.
bool CHotKeyEdit::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_pEdit) {
    if (event->type() == QEvent::KeyPress) {
      OnKeyPress(static_cast<QKeyEvent*>(event));
      return true;
    }
    if (event->type() == QEvent::KeyRelease) {
      OnKeyRelease(static_cast<QKeyEvent*>(event));
      return true;
    }
  }
  return QObject::eventFilter(watched, event);
}

void CHotKeyEdit::ShowTip(const char* key, const char* fallback) {
  QString text;
  CLanguageParser::FindString(key, text, QString::fromUtf8(fallback));
  QToolTip::showText(m_pEdit->mapToGlobal(QPoint(0, 0)), text, this);
}

// Rebuilds the candidate from nothing on each press, from the modifiers held and the key. The
// edit's text is left alone until the release.
void CHotKeyEdit::OnKeyPress(QKeyEvent* event) {
  const int key = event->key();
  const Qt::KeyboardModifiers mods = event->modifiers();
  widgetry::DebugLine(QStringLiteral("CHotKeyEdit::eventFilter KeyPress key=0x%1 modifiers=0x%2 text=%3")
                          .arg(key, 0, 16)
                          .arg(static_cast<int>(mods), 0, 16)
                          .arg(event->text()));
  m_nCurKey = 0;
  m_strBuildingText.clear();
  if (mods & Qt::ControlModifier) {
    m_strBuildingText += QStringLiteral("Ctrl+");
    // Modifier flags and key codes use separate bits, so adding combines them: Ctrl with A is
    // 0x04000000 + 0x41 = 0x04000041.
    m_nCurKey += Qt::CTRL;
  }
  if (mods & Qt::AltModifier) {
    m_strBuildingText += QStringLiteral("Alt+");
    m_nCurKey += Qt::ALT;
  }
  if (mods & Qt::ShiftModifier) {
    m_strBuildingText += QStringLiteral("Shift+");
    m_nCurKey += Qt::SHIFT;
  }
  m_nCurKey += key;

  char digit = 0;
  // The text is left ending in '+', which OnKeyRelease recognises as unfinished.
  if (IsModifierKey(key)) {
    // The combination is not complete yet.
  } else if (const char* name = NamedKey(key)) {
    m_strBuildingText += QString::fromLatin1(name);
  } else if (key >= Qt::Key_A && key <= Qt::Key_Z) {
    m_strBuildingText += QChar(key);
  } else if (key >= Qt::Key_0 && key <= Qt::Key_9) {
    // Non-empty text means that a modifier is held, so Ctrl with 5 gives "Ctrl+5". A bare digit is
    // refused, and taking the saved text makes the release see no change.
    if (!m_strBuildingText.isEmpty()) {
      m_strBuildingText += QChar(key);
    } else {
      m_strBuildingText = m_strSavedText;
      ShowTip("IDS_HotKeyEdit_Number", "Can't define a single number");
    }
  } else if (key >= Qt::Key_F1 && key <= Qt::Key_F35) {
    // Key_F1 is 0x01000030, so F1 gives 1 and F5, 0x01000034, gives 5.
    m_strBuildingText += QStringLiteral("F") + QString::number(key - 0x0100002F);
  } else if (key == Qt::Key_Backspace) {
    // Clears the saved side too, so the release finds both texts empty and stops early.
    m_strSavedText.clear();
    m_strBuildingText.clear();
    m_nCurKey = 0;
    m_nSavedKey = 0;
  } else if (GetShiftChar(static_cast<int>(event->nativeScanCode()), digit)) {
    // With Shift held, a number key arrives as its symbol, so the digit comes from the physical
    // key: '#' on a US keyboard reads "Shift+3". The key code keeps the symbol.
    m_strBuildingText += QChar::fromLatin1(digit);
  } else {
    // Both text and key go back to the saved ones, so the release does nothing.
    m_strBuildingText = m_strSavedText;
    m_nCurKey = m_nSavedKey;
    ShowTip("IDS_HotKeyEdit_UnSupport", "Does not support hotkey");
  }
  m_strShownText = m_strBuildingText;
}

void CHotKeyEdit::OnKeyRelease(QKeyEvent* event) {
  const int key = event->key();
  // Letting go of a modifier first cancels the attempt: after Ctrl+A, releasing Ctrl before A
  // restores the saved hotkey.
  if (IsModifierKey(key)) {
    m_pEdit->setText(m_strSavedText);
    m_nCurKey = m_nSavedKey;
    m_strShownText = m_strBuildingText = m_strSavedText;
    return;
  }
  if (m_strShownText == m_strSavedText) return;
  if (m_strShownText.isEmpty()) {
    m_strSavedText.clear();
    m_nCurKey = 0;
    m_nSavedKey = 0;
    return;
  }
  // Sent before the saved key is replaced, so the receiver gets the new and the old one. If a
  // directly connected slot calls SetSaveKey, the code below stores the old hotkey again.
  emit Sig_NewHotKey(this, m_nCurKey, m_nSavedKey);
  // A trailing '+' means modifiers without a key, so the saved hotkey comes back.
  if (m_strShownText.endsWith(QLatin1Char('+'))) {
    m_strShownText = m_strBuildingText = m_strSavedText;
    m_nCurKey = m_nSavedKey;
    m_pEdit->setText(m_strSavedText);
  } else {
    m_strSavedText = m_strShownText;
    m_nSavedKey = m_nCurKey;
    m_strBuildingText = m_strSavedText;
    m_pEdit->setText(m_strShownText);
  }
  widgetry::DebugLine(QStringLiteral("CHotKeyEdit::eventFilter KeyRelease saved=%1 shown=%2 building=%3")
                          .arg(m_strSavedText, m_strShownText, m_strBuildingText));
}
