// The full-screen counterpart of the synchronised-playback timeline: the
// hour ruler over the screen's width, the bars and the pointer, with a tab
// holding play/pause and cancel.
#pragma once
#include <QDialog>
#include <QPixmap>
#include <QStringList>
#include <utility>
#include <vector>

#include "playhelper.h"
#include "wndfileinfosync.h"

class QHBoxLayout;
class QLabel;
class QScrollArea;
class QVBoxLayout;
class CSkinButton;
class SyncPlayMainWnd;

class SyncPlayProgressFullScreenDlg : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kHeight = 115;
  static constexpr int kRowPitch = 23;

  explicit SyncPlayProgressFullScreenDlg(QWidget* parent = nullptr);
  ~SyncPlayProgressFullScreenDlg() override;

  bool SetMainWnd(SyncPlayMainWnd* wnd);
  bool Init();
  bool SetSyncTimeRange(std::vector<WND_FILE_INFO_SYNC>& files, FILE_INFO_SYNC* first,
                        FILE_INFO_SYNC* last);
  bool SetPlayPos(VCX_SYSTEM_TIME* time);
  bool PaintRuler();
  void ReTranslateUI();
  bool ResetTimeRange();

 signals:
  bool Sig_CancelSyncPlay();

 public slots:
  bool On_VScrollBarValueChange(int nValue);
  bool On_VScrollBarSliderRelease();
  bool On_PlayOrPause();
  bool On_ExitSyncPlay();

 protected:
  void resizeEvent(QResizeEvent* event) override;

  bool SetupUI();
  bool ConnectSignals();
  bool SetWindowMask();
  bool UpdatePointer(VCX_SYSTEM_TIME* time);
  int GetViewportWidth() const;
  int GetHScrollPos() const;
  void ShowPlayPauseState();

  SyncPlayMainWnd* m_pMainWnd = nullptr;
  VCX_SYSTEM_TIME m_stCurPlayTime{};
  int m_nRulerBaseWidth = 0;
  int m_nRulerWidth = 0;
  FILE_INFO_SYNC m_stRangeFirst{};
  FILE_INFO_SYNC m_stRangeLast{};
  std::vector<WND_FILE_INFO_SYNC> m_vecSyncFiles;
  std::vector<std::pair<float, float>> m_vecBarRanges;
  int m_nDays = 1;
  int m_nGradeType = 0;
  int m_nRulerScale = 1;
  QStringList m_vecGradeLabels[4];
  QPixmap m_pixRuler{20, 25};
  QPixmap m_pixBars{20, 20};
  QLabel* m_pLabelPointer = nullptr;

  QVBoxLayout* verticalLayout = nullptr;
  QWidget* m_pTitleBarContainer = nullptr;
  QHBoxLayout* horizontalLayout = nullptr;
  QWidget* m_pBtnsContainer = nullptr;
  QHBoxLayout* horizontalLayout_3 = nullptr;
  CSkinButton* m_pBtnPlayPause = nullptr;
  CSkinButton* m_pBtnExitSync = nullptr;
  QWidget* m_pScrollAreaRulerContainer = nullptr;
  QHBoxLayout* horizontalLayout_2 = nullptr;
  QScrollArea* m_pScrollAreaRuler = nullptr;
  QWidget* m_pWndTimeRuler = nullptr;
  QLabel* m_pLabelSpace = nullptr;
  QScrollArea* m_pScrollAreaTimes = nullptr;
  QWidget* m_pWndPlayTimes = nullptr;
};
