// The full-screen counterpart of the synchronised-playback timeline: the
// hour ruler over the screen's width, the bars and the pointer, with a tab
// holding play/pause and cancel.
#pragma once
#include <vector>

#include "syncplaytimeline.h"

class QHBoxLayout;
class QVBoxLayout;
class CSkinButton;
class SyncPlayMainWnd;

class SyncPlayProgressFullScreenDlg : public SyncPlayTimeline {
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
  bool SetPlayPos(VCX_SYSTEM_TIME* time) override;
  void ReTranslateUI();
  bool ResetTimeRange();

 signals:
  bool Sig_CancelSyncPlay();

 public slots:
  bool On_VScrollBarValueChange(int nValue) override;
  bool On_PlayOrPause();
  bool On_ExitSyncPlay();

 protected:
  void resizeEvent(QResizeEvent* event) override;

  bool SetupUI();
  bool ConnectSignals();
  bool SetWindowMask();
  bool UpdatePointer(VCX_SYSTEM_TIME* time);
  void ShowPlayPauseState();

  QVBoxLayout* verticalLayout = nullptr;
  QWidget* m_pTitleBarContainer = nullptr;
  QHBoxLayout* horizontalLayout = nullptr;
  QWidget* m_pBtnsContainer = nullptr;
  QHBoxLayout* horizontalLayout_3 = nullptr;
  CSkinButton* m_pBtnPlayPause = nullptr;
  CSkinButton* m_pBtnExitSync = nullptr;
};
