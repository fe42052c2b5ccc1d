// The control bar's two drop-down popups: the toolbox under the tool-box
// button and the window-count popup under the layout button.
#include <QGuiApplication>
#include <QScreen>

#include "dlgshow.h"
#include "lumavistdlg.h"
#include "playwndlayoutmenu.h"
#include "skinbutton.h"
#include "toolsmenu.h"

namespace {

// Under the button, centred on it; kept inside the default screen's
// available width, and above the button when it would run off the bottom.
QPoint PopupPlace(QWidget* button, QWidget* popup)
{
  const int w = popup->width(), h = popup->height();
  const QPoint a = button->mapToGlobal(QPoint(button->width() / 2, button->height()));
  QPoint tl(a.x() - w / 2, a.y());
  const QPoint br(a.x() + w / 2, a.y() + h);
  QScreen* screen = QGuiApplication::primaryScreen();
  const QRect avail = screen ? screen->availableGeometry() : QRect();
  if (tl.x() < 0) tl.setX(0);
  if (screen && avail.width() < br.x()) tl.setX(avail.width() - w);
  if (screen && avail.height() < br.y()) tl.setY(button->mapToGlobal(QPoint(button->width() / 2, 0)).y() - h);
  return tl;
}

}  // namespace

bool CLumavistDlg::On_ShowToolsDlg() {
  if (!m_pToolsMenu) {
    m_pToolsMenu = new CToolsMenu(this);
    m_pToolsMenu->Init();
    connect(m_pToolsMenu, &CToolsMenu::Sig_ShowFileConvertDlg, this, &CLumavistDlg::On_ShowFileConvertDlg);
    connect(m_pToolsMenu, &CToolsMenu::Sig_ShowStitcherDlg, this, &CLumavistDlg::On_ShowStitcherDlg);
    connect(m_pToolsMenu, &CToolsMenu::Sig_ShowSnipperDlg, this, &CLumavistDlg::On_ShowSnipperDlg);
    connect(m_pToolsMenu, &CToolsMenu::Sig_ShowShubDlg, this, &CLumavistDlg::On_ShowCastdeskDlg);
  }
  m_pToolsMenu->move(PopupPlace(m_pBtnTools, m_pToolsMenu));
  m_pToolsMenu->setVisible(!m_pToolsMenu->isVisible());
  return true;
}

bool CLumavistDlg::On_ShowSelectMultiWndsDlg() {
  if (!m_pPlayWndLayoutMenu) {
    m_pPlayWndLayoutMenu = new CPlayWndLayoutMenu(this);
    m_pPlayWndLayoutMenu->Init();
    connect(m_pPlayWndLayoutMenu, &CPlayWndLayoutMenu::Sig_ChangePlayWndNum, this,
            &CLumavistDlg::On_ChangePlayWndNum);
  }
  m_pPlayWndLayoutMenu->move(PopupPlace(m_pBtnLayout, m_pPlayWndLayoutMenu));
  if (m_pDlgShow) m_pPlayWndLayoutMenu->SetCurWndNum(m_pDlgShow->GetPlayWndNum());
  m_pPlayWndLayoutMenu->setVisible(!m_pPlayWndLayoutMenu->isVisible());
  return true;
}
