/*
 * Builds a small frameless popup of four picture buttons and reports the clicked one as a number
 * of play windows. Init must run before the popup is used, since it creates the widgets, styles
 * them, connects the button group and sets the texts. A click travels from the group to
 * On_ChangePlayWndNum, which emits the count but leaves the selection alone. The selection is
 * moved by SetCurWndNum, which finds its button through GetButton. The popup hides itself when it
 * loses focus and can be shown again.
 */
#include "playwndlayoutmenu.h"

#include <QButtonGroup>
#include <QHBoxLayout>

#include "languageparser.h"
#include "skinbutton.h"

CPlayWndLayoutMenu::CPlayWndLayoutMenu(QWidget* parent) : QDialog(parent, Qt::FramelessWindowHint) {}

// SetupUI has to come first: InitBkgs and ConnectSignals use the buttons and the group without a
// null check.
bool CPlayWndLayoutMenu::Init() {
  SetupUI();
  InitBkgs();
  ConnectSignals();
  ReTranslateUI();
  resize(210, 62);
  return true;
}

bool CPlayWndLayoutMenu::SetupUI() {
  m_pBtnGroup = new QButtonGroup(this);
  m_pMainHLayout = new QHBoxLayout(this);
  m_pMainHLayout->setObjectName(QStringLiteral("m_pMainHLayout"));
  m_pMainHLayout->setSpacing(0);
  m_pMainHLayout->setContentsMargins(1, 1, 1, 1);
  m_pClientContainer = new QWidget(this);
  m_pClientContainer->setObjectName(QStringLiteral("m_pClientContainer"));
  m_pMainHLayout->addWidget(m_pClientContainer);
  m_pClientHLayout = new QHBoxLayout(m_pClientContainer);
  m_pClientHLayout->setObjectName(QStringLiteral("m_pClientHLayout"));
  m_pClientHLayout->setSpacing(24);
  m_pClientHLayout->setContentsMargins(15, 15, 16, 12);
  m_pBtn1Wnd = new CSkinButton(m_pClientContainer);
  m_pBtn1Wnd->setObjectName(QStringLiteral("m_pBtn1Wnd"));
  m_pBtn4Wnd = new CSkinButton(m_pClientContainer);
  m_pBtn4Wnd->setObjectName(QStringLiteral("m_pBtn4Wnd"));
  m_pBtn9Wnd = new CSkinButton(m_pClientContainer);
  m_pBtn9Wnd->setObjectName(QStringLiteral("m_pBtn9Wnd"));
  m_pBtn16Wnd = new CSkinButton(m_pClientContainer);
  m_pBtn16Wnd->setObjectName(QStringLiteral("m_pBtn16Wnd"));
  // Buttons that take no focus let a click on them leave it with the popup; otherwise
  // focusOutEvent would hide the popup at the press.
  for (CSkinButton* b : {m_pBtn1Wnd, m_pBtn4Wnd, m_pBtn9Wnd, m_pBtn16Wnd}) {
    b->setFocusPolicy(Qt::NoFocus);
    m_pBtnGroup->addButton(b);
    m_pClientHLayout->addWidget(b);
  }
  setFocusPolicy(Qt::ClickFocus);
  return true;
}

bool CPlayWndLayoutMenu::InitBkgs() {
  setObjectName(QStringLiteral("CPlayWndLayoutMenu"));
  // The selector matches the object name set above, which keeps the border on the popup and off
  // its child widgets.
  setStyleSheet(QStringLiteral("#CPlayWndLayoutMenu {border: 1px solid rgb(117, 117, 117);}"));
  m_pClientContainer->setStyleSheet(
      QStringLiteral("#m_pClientContainer{\nbackground-color: rgb(255, 255, 255);\n}"));
  m_pBtn1Wnd->SetBitmap(QStringLiteral(":/Resources/multiple_screen_1.png"), true, false);
  m_pBtn4Wnd->SetBitmap(QStringLiteral(":/Resources/multiple_screen_4.png"), true, false);
  m_pBtn9Wnd->SetBitmap(QStringLiteral(":/Resources/multiple_screen_9.png"), true, false);
  m_pBtn16Wnd->SetBitmap(QStringLiteral(":/Resources/multiple_screen_16.png"), true, false);
  return true;
}

bool CPlayWndLayoutMenu::ConnectSignals() {
  // QOverload picks the signal form that passes the button, as Qt 5 also has one that passes an
  // id.
  connect(m_pBtnGroup, QOverload<QAbstractButton*>::of(&QButtonGroup::buttonClicked), this,
          &CPlayWndLayoutMenu::On_ChangePlayWndNum);
  return true;
}

// Looks the texts up afresh on each call, so it can be called again after the language changes;
// the last entry column is the fallback tip.
bool CPlayWndLayoutMenu::ReTranslateUI() {
  const QString family = CLanguageParser::CurrentLanguageTypeStr();
  const QColor grey(88, 88, 88), orange(215, 148, 25);
  struct Entry {
    CSkinButton* button;
    const char* caption;
    const char* key;
    const char* def;
  } entries[] = {{m_pBtn1Wnd, "1x1", "IDS_PlayWnd_1PlayWnd", "1 window"},
                 {m_pBtn4Wnd, "2x2", "IDS_PlayWnd_4PlayWnd", "4 window"},
                 {m_pBtn9Wnd, "3x3", "IDS_PlayWnd_9PlayWnd", "9 window"},
                 {m_pBtn16Wnd, "4x4", "IDS_PlayWnd_16PlayWnd", "16 window"}};
  for (const Entry& e : entries) {
    if (!e.button) continue;
    QString tip;
    CLanguageParser::FindString(e.key, tip, QString::fromUtf8(e.def));
    e.button->SetToolTipText(tip);
    QRect r = e.button->rect();
    // setTop moves only the upper edge, so the caption gets the strip from y 25 down to the
    // button's bottom: a button 40 high leaves 15 rows.
    r.setTop(25);
    e.button->SetBottomWndText(QString::fromLatin1(e.caption), r, QFont(family, 8), grey, orange, orange, grey,
                               Qt::AlignCenter);
  }
  return true;
}

// Clears all four before selecting one, so two are never selected together. A count other than 1,
// 4, 9 or 16 leaves none selected and still returns true.
bool CPlayWndLayoutMenu::SetCurWndNum(int nWndNum) {
  for (CSkinButton* b : {m_pBtn1Wnd, m_pBtn4Wnd, m_pBtn9Wnd, m_pBtn16Wnd})
    if (b) b->SetSelected(false);
  if (CSkinButton* b = GetButton(nWndNum)) b->SetSelected(true);
  return true;
}

CSkinButton* CPlayWndLayoutMenu::GetButton(int nWndNum) const {
  switch (nWndNum) {
    case 1: return m_pBtn1Wnd;
    case 4: return m_pBtn4Wnd;
    case 9: return m_pBtn9Wnd;
    case 16: return m_pBtn16Wnd;
    default: return nullptr;
  }
}

bool CPlayWndLayoutMenu::On_ChangePlayWndNum(QAbstractButton* pBtn) {
  // The cast gives null for a null pointer or another kind of button, and then nothing is emitted.
  QPushButton* button = qobject_cast<QPushButton*>(pBtn);
  if (!button) return true;
  if (button == m_pBtn1Wnd)
    emit Sig_ChangePlayWndNum(1);
  else if (button == m_pBtn4Wnd)
    emit Sig_ChangePlayWndNum(4);
  else if (button == m_pBtn9Wnd)
    emit Sig_ChangePlayWndNum(9);
  else if (button == m_pBtn16Wnd)
    emit Sig_ChangePlayWndNum(16);
  return true;
}

// Hiding rather than deleting keeps the widgets and the selection for the next time the popup is
// shown.
void CPlayWndLayoutMenu::focusOutEvent(QFocusEvent*) {
  setVisible(false);
}
