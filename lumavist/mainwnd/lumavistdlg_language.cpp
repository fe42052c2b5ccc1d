// Language switching: loading a table and renewing every text, tool tip and
// font of the main window and of the child windows that exist.
#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QFont>

#include "customplayerslider.h"
#include "customslider.h"
#include "dlgshow.h"
#include "languageparser.h"
#include "lumavistdlg.h"
#include "settingsdlgbridge.h"
#include "playlist.h"
#include "playlistsearchbar.h"
#include "skinbutton.h"
#include "slidertips.h"
#include "syncplayprogressdlg.h"
#include "syncplayprogressfullscreendlg.h"
#include "themedcontrols.h"

namespace {
// The fallback is read as UTF-8 and handed to the parser as the default, so callers pass an
// English text along with each key.
QString Tr(const char* key, const char* fallback) {
  QString text;
  CLanguageParser::FindString(key, text, QString::fromUtf8(fallback));
  return text;
}
}  // namespace

// The table has to be loaded before anything else here, since the font name and all the texts
// below are looked up in it. Without a parser the window keeps its present texts. The language
// comes from m_stConfig.nLanguage, so callers change that first.
void CLumavistDlg::LoadLanguage() {
  CLanguageParser* parser = CLanguageParser::GetInstance();
  if (!parser) return;
  parser->LoadStringFile(m_stConfig.nLanguage);
  // The font name belongs to the loaded language and is used for labels that show translated text
  // or file names. The title, the times and the frame number keep Arial in every language.
  const QString font = CLanguageParser::CurrentLanguageTypeStr();
  const QString arial = QStringLiteral("Arial");

  if (m_pLabelTitle) m_pLabelTitle->SetFontCfg(QColor(208, 211, 222), arial, 14, true);
  if (m_pLabelPlaylist) m_pLabelPlaylist->SetFontCfg(QColor(206, 207, 208), font, 12, true);
  if (m_pLabelCurTime) m_pLabelCurTime->SetFontCfg(QColor(163, 167, 169), arial, 10, false);
  if (m_pLabelTotalTime) m_pLabelTotalTime->SetFontCfg(QColor(163, 167, 169), arial, 10, false);
  if (m_pLabelPlayState) m_pLabelPlayState->SetFontCfg(QColor(141, 147, 150), font, 12, false);
  if (m_pLabelFileName) m_pLabelFileName->SetFontCfg(QColor(141, 147, 150), font, 12, false);
  if (m_pLabelFrameNum) m_pLabelFrameNum->SetFontCfg(QColor(88, 99, 104), arial, 12, false);

  // This goes through Qt's own translators, not the language table; with no matching translation
  // it returns the text given here.
  setWindowTitle(QCoreApplication::translate("pThis", "Lumavist"));
  if (m_pLabelTitle) m_pLabelTitle->setText(QStringLiteral("Lumavist"));
  if (m_pLabelPlaylist) m_pLabelPlaylist->setText(Tr("IDS_Global_Playlist", "Playlist"));

  UpdateTipTexts();
  RetranslateMenus();

  // Built from the newly loaded font name, so the menus change typeface along with their texts.
  QFont menuFont(font);
  menuFont.setPointSize(10);
  menuFont.setBold(false);
  menuFont.setItalic(false);
  for (QMenu* menu : m_listMenus)
    if (menu) menu->setFont(menuFont);

  lumavist::RetranslatePlayerSetDlg(m_pPlayerSetDlg);
  if (m_pSyncPlayProgressDlg) m_pSyncPlayProgressDlg->ReTranslateUI();
  if (m_pSyncPlayProgressFullScreenDlg) m_pSyncPlayProgressFullScreenDlg->ReTranslateUI();
  if (m_pDlgShow) m_pDlgShow->ReTranslateStartPage();
  if (m_pPlaylist) m_pPlaylist->RefreshItems();
  if (m_pPlayListSearchBar) m_pPlayListSearchBar->ReTranslateUI();
  if (m_pSliderTips) m_pSliderTips->ReTranslateUI();
  // The tool-box and window-count popups and the watermark dialog renew
  // their own texts when they exist.
}

// Sets both fixed tool tips and those that depend on the window's state, so it has to run again
// after such a state changes, not just after a language switch. Only the language button is
// tested; the buttons below are used directly and must have been created by the time that one
// exists.
void CLumavistDlg::UpdateTipTexts() {
  if (!m_pBtnLanguage) return;
  const int lang = m_stConfig.nLanguage;
  // The button carries the name of the language in use. For any value other than 1 or 2 it is
  // hidden, as On_ChangeLanguageCN_EN switches only between those two.
  if (lang == 1 || lang == 2) {
    const QString name = lang == 1 ? Tr("IDS_MainWnd_LangChinese_SI", "Chinese") : Tr("IDS_MainWnd_LangEnglish", "English");
    QFont face(CLanguageParser::CurrentLanguageTypeStr());
    face.setPointSize(9);
    const QColor c(132, 141, 151);
    m_pBtnLanguage->SetCenterWndText(name, face, c, c, c, c);
    m_pBtnLanguage->SetToolTipText(name);
    m_pBtnLanguage->show();
  } else {
    m_pBtnLanguage->hide();
  }

  m_pBtnMainMenu->SetToolTipText(Tr("IDS_MainWnd_MainMenu", "Main Menu"));
  m_pBtnMin->SetToolTipText(Tr("IDS_MainWnd_Minimize", "Minimize"));
  m_pBtnExit->SetToolTipText(Tr("IDS_Global_Exit", "Exit"));
  m_pBtnListAdd->SetToolTipText(Tr("IDS_MainWnd_AddFileToPlaylist", "Add Files"));
  m_pBtnListDelete->SetToolTipText(Tr("IDS_MainWnd_DelFileInPlaylist", "Delete Files"));
  m_pBtnPlayMode->SetToolTipText(Tr("IDS_MainWnd_PlayMode", "Play Mode"));
  m_pBtnPanoPlayer->SetToolTipText(Tr("IDS_FEC_FisheyeExpansion", "Fisheye Expansion"));
  m_pBtnCapPic->SetToolTipText(Tr("IDS_Global_Capture", "Capture"));
  m_pBtnOpenFiles->SetToolTipText(Tr("IDS_Global_Open", "Open"));
  m_pBtnTools->SetToolTipText(Tr("IDS_Global_ToolBox", "Toolbox"));
  m_pBtnSlow->SetToolTipText(Tr("IDS_Global_SpeedDown", "Slow Forward"));
  m_pBtnFast->SetToolTipText(Tr("IDS_Global_SpeedUp", "Fast Forward"));
  m_pBtnStop->SetToolTipText(Tr("IDS_Global_Stop", "Stop"));
  m_pBtnNextFrame->SetToolTipText(Tr("IDS_Global_NextFrame", "Forward One Frame"));
  m_pBtnLastFrame->SetToolTipText(Tr("IDS_Global_LastFrame", "Backward One Frame"));
  m_pBtnLayout->SetToolTipText(Tr("IDS_PlayWnd_PlayWndLayout", "Layout"));

  // The two-way tips from here on name what a click will do, not the present state: a maximised
  // window offers "Restore window".
  m_pBtnMax->SetToolTipText(m_bMaximized ? Tr("IDS_MainWnd_RestoreWindow", "Restore window")
                                         : Tr("IDS_MainWnd_Maximize", "Maximize"));
  // Without a display area this counts as off, and so do continuous capture and reverse play
  // below.
  const bool partZoom = m_pDlgShow && m_pDlgShow->IsPartZoom();
  m_pBtnPartZoom->SetToolTipText(partZoom ? Tr("IDS_Global_CancelPart", "Cancel Partial Zoom")
                                          : Tr("IDS_Global_Part", "Partial Zoom"));
  const bool conCap = m_pDlgShow && m_pDlgShow->IsConCapturing();
  m_pBtnConCapPic->SetToolTipText(conCap ? Tr("IDS_Global_ConCapPicCancel", "Cancel Continuous Capture")
                                         : Tr("IDS_Global_ContinuousCapture", "Continuous Capture"));
  // Unlike the two-way buttons, this one names the mode in force. A value outside 0 to 2 leaves
  // the previous tip standing.
  if (m_nTopMode == 0)
    m_pBtnTopMode->SetToolTipText(Tr("IDS_MainWnd_NeverTop", "Never"));
  else if (m_nTopMode == 1)
    m_pBtnTopMode->SetToolTipText(Tr("IDS_MainWnd_PlayTop", "Only When Playing"));
  else if (m_nTopMode == 2)
    m_pBtnTopMode->SetToolTipText(Tr("IDS_MainWnd_AlwaysTop", "Always"));
  m_pBtnFullScreen->SetToolTipText(m_bFullScreen ? Tr("IDS_MainWnd_FullScreenCancel", "Cancel Full Screen")
                                                 : Tr("IDS_MainWnd_FullScreen", "Full Screen"));
  m_pBtnPlaylist->SetToolTipText(m_bShowPlaylist ? Tr("IDS_MainWnd_HidePlaylist", "Hide Playlist")
                                                 : Tr("IDS_MainWnd_ShowPlaylist", "Show Playlist"));
  const bool back = m_pDlgShow && m_pDlgShow->IsBackPlay();
  m_pBtnReversePlay->SetToolTipText(back ? Tr("IDS_MainWnd_CancelBackPlay", "Cancel Reverse Play")
                                         : Tr("IDS_MainWnd_StartBackPlay", "Start Reverse Play"));
  // Read once, so that the play button's tip and the status label below are based on the same
  // state.
  const int state = GetPlayState();
  m_pBtnPlayOrPause->SetToolTipText(state == 1 ? Tr("IDS_Global_Pause", "Pause") : Tr("IDS_Global_Play", "Play"));
  m_pBtnSyncPlay->SetToolTipText(IsSyncPlay() ? Tr("IDS_MainWnd_SyncPlayCancel", "Cancel Synchronous Play")
                                              : Tr("IDS_MainWnd_SyncPlay", "Synchronous Play"));
  m_pBtnMute->SetToolTipText(m_bMute ? Tr("IDS_MainWnd_MuteOff", "Cancel Mute") : Tr("IDS_MainWnd_MuteOn", "Mute"));

  // The label names the state itself, while the button names the next action: in state 1 the
  // button offers "Pause" and the label shows playing or the speed.
  QString status;
  if (state == 1) {
    // The speed is a power of two, with the sign giving the direction: 2 shows "Speed * 4", -3
    // shows "Speed / 8", and 0 is normal speed.
    const int s = m_pDlgShow ? m_pDlgShow->GetPlaySpeed() : 0;
    // The translated text serves as the printf format, so each language's entry must contain
    // exactly one %d and no other placeholder. It is passed as UTF-8, which asprintf expects, and
    // the temporary bytes live until the call has returned.
    if (s > 0)
      status = QString::asprintf(Tr("IDS_MainWnd_SpeedUp", "Speed * %d").toUtf8().constData(), 1 << s);
    else if (s < 0)
      status = QString::asprintf(Tr("IDS_MainWnd_SpeedDown", "Speed / %d").toUtf8().constData(), 1 << -s);
    else
      status = Tr("IDS_Global_Play", "Playing");
  } else if (state == 2) {
    status = Tr("IDS_Global_Pause", "Pause");
  } else {
    // Every state other than 1 and 2 ends up here, as does a window with nothing open.
    status = Tr("IDS_MainWnd_Ready", "Ready");
  }
  m_pLabelPlayState->setText(status);
}

// Each menu and action is tested separately, so those not created are passed over. LoadLanguage
// calls this after loading the table; called earlier, it would set the old language's texts again.
void CLumavistDlg::RetranslateMenus() {
  if (m_pOpenMenu) m_pOpenMenu->setTitle(Tr("IDS_Global_Open", "Open"));
  if (m_pActOpenFile) m_pActOpenFile->setText(Tr("IDS_Global_OpenFile", "Open File"));
  if (m_pActOpenFolder) m_pActOpenFolder->setText(Tr("IDS_Global_OpenFolder", "Open Folder"));
  if (m_pActOpenURL) m_pActOpenURL->setText(Tr("IDS_Global_OpenURL", "Open URL"));
  if (m_pLanguageMenu) m_pLanguageMenu->setTitle(Tr("IDS_MainWnd_Language", "Language"));
  if (m_pActLangChinese) m_pActLangChinese->setText(Tr("IDS_MainWnd_LangChinese_SI", "Chinese"));
  if (m_pActLangEnglish) m_pActLangEnglish->setText(Tr("IDS_MainWnd_LangEnglish", "English"));
  if (m_pPlayModeMenu) m_pPlayModeMenu->setTitle(Tr("IDS_MainWnd_PlayMode", "Play Mode"));
  // Each row is a key with its fallback, and row i belongs to m_pActPlayMode[i]. Reordering one
  // without the other would put the wrong names on the modes, and a new mode needs a larger loop
  // bound as well.
  static const char* const kModeKeys[4][2] = {{"IDS_MainWnd_SinglePlay", "Single"},
                                              {"IDS_MainWnd_ListPlay", "Order"},
                                              {"IDS_MainWnd_SingleRepeat", "Repeat One"},
                                              {"IDS_MainWnd_ListRepeat", "Repeat All"}};
  for (int i = 0; i < 4; ++i)
    if (m_pActPlayMode[i]) m_pActPlayMode[i]->setText(Tr(kModeKeys[i][0], kModeKeys[i][1]));
  // ---- the context menus
  RetranslateContextMenus();
  // ----
}

// Swaps 1 and 2. Any other value stays as it is, though the texts are still reloaded.
bool CLumavistDlg::On_ChangeLanguageCN_EN() {
  if (m_stConfig.nLanguage == 1)
    m_stConfig.nLanguage = 2;
  else if (m_stConfig.nLanguage == 2)
    m_stConfig.nLanguage = 1;
  // LoadLanguage reads the configuration, so the new value has to be stored before this call.
  LoadLanguage();
  return true;
}

// Returns false, without reloading anything, for an action that is neither language and for the
// language already in use.
bool CLumavistDlg::On_SwitchLanguage(QAction* action) {
  int lang = 0;
  // The null test matters: without it, a null action would match a language action that has not
  // been created.
  if (action && action == m_pActLangChinese) lang = 1;
  if (action && action == m_pActLangEnglish) lang = 2;
  if (lang == 0 || lang == m_stConfig.nLanguage) return false;
  m_stConfig.nLanguage = lang;
  LoadLanguage();
  return true;
}
