// The fisheye command: the selected window's file handed to the panorama
// dialog, which plays it on its own port while our windows wait paused.
#include <QAction>
#include <QDebug>
#include <QPointer>
#include <algorithm>
#include <iterator>

#include "Sweepview.h"
#include "dlgshow.h"
#include "languageparser.h"
#include "lumavistdlg.h"
#include "messagebox.h"
#include "openinfo.h"
#include "playlist.h"
#include "skinbutton.h"

bool CLumavistDlg::ConnectPanoCommands() {
  if (m_pBtnPanoPlayer) connect(m_pBtnPanoPlayer, &QPushButton::clicked, this, &CLumavistDlg::On_OpenFEC);
  if (m_pActFisheye) connect(m_pActFisheye, &QAction::triggered, this, &CLumavistDlg::On_OpenFEC);
  return true;
}

bool CLumavistDlg::On_OpenFEC() {
  if (!m_pDlgShow) return false;
  const int state = m_pDlgShow->GetPlayState();
  if (!IsActiveState(state)) return false;
  const int sel = m_pDlgShow->GetSelWndIndex();
  const bool localFile = IsActiveState(m_pDlgShow->GetWndPlayState(sel)) && m_pDlgShow->GetWndOpenType(sel) != 2;
  return On_ShowPanoDlg(localFile);
}

bool CLumavistDlg::On_ShowPanoDlg(bool) {
  if (!m_pDlgShow) return false;
  // The dialog is modal; a second request while one runs would upset the
  // pause marks of the first.
  if (m_pSweepview) return false;
  QString title, failed;
  CLanguageParser::FindString("IDS_Global_Information", title, QStringLiteral("Information"));
  CLanguageParser::FindString("IDS_FEC_FisheyeExpansionFailed", failed, QStringLiteral("Fisheye Expansion Failed"));

  // The failure box waits for the user: the dialog and its engine port go first.
  QPointer<Sweepview> dlg = new Sweepview(this);
  m_pSweepview = dlg;
  if (!dlg->InitSweepview()) {
    qDebug("InitSweepview Fail");
    delete dlg.data();
    m_pSweepview = nullptr;
    NonModalMessageBox::MsgBox(this, title, failed);
    return false;
  }

  const QString path = m_pDlgShow->GetSelWndFilePath();
  bool encrypted = false;
  QString key;
  if (m_pPlaylist) {
    const int row = m_pPlaylist->FindItemIndex(path);
    if (!m_pPlaylist->GetItemFlagByPath(path, &encrypted)) encrypted = false;
    OpenInfo info;
    if (row >= 0 && m_pPlaylist->GetItemOpenInfo(row, &info)) key = info.strDecryptKey;
  }
  const int renderFlags = m_pDlgShow->GetRenderPrivateData(m_pDlgShow->GetSelWndIndex());
  const bool wasPlaying = m_pDlgShow->GetPlayState() == 1;
  // The dialog's keys are the defaults, whatever the user set for ours.
  int hotKeys[HOTKEY_COUNT];
  std::copy(std::begin(kDefaultHotKeys), std::end(kDefaultHotKeys), hotKeys);

  const bool started = dlg->StartPlay(path, m_stConfig.strCapPicFolder, m_stConfig.nCapPicSaveType, hotKeys,
                                      HOTKEY_COUNT, encrypted, key, renderFlags);
  if (started) {
    const bool paused = wasPlaying && On_PlayOrPauseWhenFECOpen();
    qDebug("StartPlay Succ");
    dlg->exec();
    if (paused) On_PlayOrPauseWhenFECOpen();
  } else {
    qDebug("StartPlay Fail");
  }
  delete dlg.data();
  m_pSweepview = nullptr;
  if (!started) NonModalMessageBox::MsgBox(this, title, failed);
  return true;
}
