// The display area: 16 play windows, 1, 4, 9 or 16 of them in a square grid,
// one selected, the continuous-capture worker, synchronised playback and the
// commands the main window sends to the windows.
#pragma once
#include <QList>
#include <QString>
#include <QWidget>
#include <atomic>

#include "concapthread.h"
#include "playhelper.h"
#include "playwnd.h"

class QGridLayout;
class QImage;
class QKeyEvent;
class QMouseEvent;
class StartPageWnd;
class CLumavistDlg;
struct OpenInfo;
struct Item_FileInfo;

// One window of a synchronised run.
struct SyncPlayWndInfo {
  int nSubWndIndex = -1;
  int nPort = -1;
  QString strFilePath;
  FILE_INFO_SYNC stTimeRange{};
  quint64 nStartStamp = 0;
  quint64 nEndStamp = 0;
};

class CDlgShow : public QWidget {
  Q_OBJECT
  // Read by the play windows (the selection also from engine threads).
  Q_PROPERTY(bool syncPlay READ IsSyncPlay)
  Q_PROPERTY(int selWndIndex READ GetSelWndIndex)
 public:
  static const int kMaxWnd = 16;

  explicit CDlgShow(QWidget* parent = nullptr);
  ~CDlgShow() override;

  bool Init();
  bool UnInit();
  bool SetMainWnd(QObject* object);
  QString GetHotKeyText();
  void ReTranslateStartPage();
  CPlayWnd* GetPlayWnd(int index) const { return index >= 0 && index < kMaxWnd ? m_pPlayWnd[index] : nullptr; }
  StartPageWnd* GetStartPage() const { return m_pStartPage; }
  CConCapThread* GetConCapThread() { return &m_conCapThread; }

  // ---- layout and selection
  bool SetPlayWndNum(int count);
  int GetPlayWndNum() const { return m_nWndNum; }
  int GetSelWndIndex() const { return m_nSelIndex; }
  bool SwitchSelWndMaximize();
  bool IsSelWndMaximized() const { return m_bSelMaximized; }
  bool ArrangePlayWnds();
  bool UpdateLayout();
  void SelectWnd(CPlayWnd* wnd);
  void SelectWndAtPos(QPoint global);

  // ---- synchronised playback
  bool StartSyncPlay();
  bool SetSyncMode(bool on);
  bool IsSyncPlay() const { return m_bSyncMode; }
  bool GetSyncPlayPrecent(double* fraction, VCX_SYSTEM_TIME* time);
  bool SetSyncPlayPrecent(double fraction);
  bool GetSyncInfo(QList<SyncPlayWndInfo>* list, FILE_INFO_SYNC* first, FILE_INFO_SYNC* last);
  bool IsSyncActive(int index) const { return index >= 0 && index < kMaxWnd && m_bSyncActive[index]; }

  // ---- play control
  int GetPlayState();
  bool PlayOrPause();
  bool Play();
  bool PlayWnd(int index);
  bool Pause();
  bool SwitchPauseAll();
  bool Fast();
  bool Slow();
  int GetPlaySpeed();
  bool SetPlaySpeed(int step);
  bool FrameForward();
  bool FrameBackward();
  bool BackPlay(bool on);
  bool SetFramePos(int frame);
  bool SetTimePos(int seconds);
  bool SetPlayedTimeEx(int milliseconds);
  bool SetWndTimePos(int index, int seconds);
  bool GoToStart();
  bool GoToEnd();
  bool SyncStop();
  bool StopWnd(int index);
  bool StopWndByPort(int port);
  bool Close();
  bool CloseByFilePath(QString path);
  bool OpenFileInWnd(int index, OpenInfo* info);
  bool CheckKeyFramePos(unsigned value, unsigned type, VCX_FRAME_POS* pos);
  bool CheckNextKeyFramePos(unsigned value, unsigned type, VCX_FRAME_POS* pos);

  // ---- queries
  QString GetSelWndFilePath();
  QString GetWndFilePath(int index);
  int GetSelWndPort();
  int GetWndPlayState(int index);
  int GetWndOpenType(int index);
  int GetFileTotalFrames();
  int GetFileTime();
  int GetPlayedTime();
  int GetCurrentFrameNum();
  int GetWndFileTime(int index);
  int GetWndPlayedTime(int index);
  int GetThrowBFrameNum();
  int GetMotionFlow();
  int GetRenderPrivateData(int index);
  int GetRotateAngle();
  bool IsBackPlay();
  bool IsPartZoom();
  bool IsConCapturing();
  bool IsSelWndFileRefCreated();
  bool GetRepeatAPoint(bool* set, unsigned* frame);
  bool GetRepeatBPoint(bool* set, unsigned* frame);
  bool GetWatermarkInfo(void* out);
  bool GetSelWndFileInfo(PlayWndFileInfo* out);
  bool GetImageSize(int* width, int* height);
  bool GetVIEDynamicParam(_VCX_VIE_DYNPARAM_* out);
  bool GetImageScaleMode(int index, int* mode);
  bool GetDisplaySize(int index, int* width, int* height);
  int GetPlayWndPrecentMode(int index, int* mode);
  void GetColor(int* brightness, int* contrast, int* saturation, int* hue);

  // ---- settings passed on
  bool SetThrowBFrameNum(int n);
  bool SetMotionFlow(int mode);
  bool RenderPrivateData(int index, int type, bool on);
  bool SetRotateAngle(int angle);
  void SetColor(int brightness, int contrast, int saturation, int hue);
  bool SetVolume(int index, bool soundOn, int volume, bool showText);
  bool SetPartZoom(bool on);
  bool PartZoomScale(bool plus);
  bool SetVIEModuConfig(int modules, bool on);
  bool SetVIEDynamicParam(const _VCX_VIE_DYNPARAM_* param);
  bool SetImageScaleMode(int index, int mode);
  bool SetPlayWndPrecentMode(int index, int mode);
  bool SetRepeatAPoint(unsigned frame);
  bool SetRepeatBPoint(unsigned frame);
  bool ClearRepeatAB();
  void RefreshPlayEx(int region);
  int CapPic(int saveType, QString folder);
  int ConCapPic(bool start, int mode, int gap, int maxCount, QString folder, int saveType);

 signals:
  void Sig_ChangeSelWnd(int index);
  void Sig_Update();
  void Sig_UpdateCtrlStatus();
  void Sig_DbClickPlayWnd(int index);
  void Sig_FileEnd(int index);
  void Sig_FileRefCreated(int index);
  void Sig_MousePressEvent(QMouseEvent* event);
  void Sig_MouseMoveEvent(QMouseEvent* event);
  void Sig_KeyPressEvent(QKeyEvent* event);
  void Sig_TopLevelChanged();
  void Sig_UpdateThumbnail(QString url, QImage* image, Item_FileInfo* info);
  void Sig_NetStreamStartSound(int index);
  void Sig_OpenFiles();
  void Sig_OpenFolder();
  void Sig_OpenURL();

 public slots:
  bool On_ChangeSelWnd(int index);
  bool On_DbClickPlayWnd(int index);
  bool On_FileEnd(int index);
  bool On_ConCapPicFail(int index);
  bool On_MousePressEvent(QMouseEvent* event);
  bool On_MouseMoveEvent(QMouseEvent* event);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  CPlayWnd* Sel() const { return m_pPlayWnd[m_nSelIndex]; }
  static bool ValidIndex(int index) { return index >= 0 && index < kMaxWnd; }
  // Midnight of the set start's day and 23:59:59 of the set end's day.
  void DayRange(VCX_SYSTEM_TIME* start, VCX_SYSTEM_TIME* end) const;

  StartPageWnd* m_pStartPage = nullptr;
  FILE_INFO_SYNC m_stFirstSyncRange;
  FILE_INFO_SYNC m_stLastSyncRange;
  QList<SyncPlayWndInfo> m_syncWnds;
  bool m_bSyncActive[kMaxWnd] = {};
  CPlayWnd* m_pPlayWnd[kMaxWnd] = {};
  int m_nWndNum = 1;
  std::atomic<int> m_nSelIndex{0};
  bool m_bSelMaximized = false;
  std::atomic<bool> m_bSyncMode{false};
  CConCapThread m_conCapThread;
  CLumavistDlg* m_pMainWnd = nullptr;
  bool m_bPauseAll = false;
  bool m_bPausedByAll[kMaxWnd] = {};
  QGridLayout* m_pGrid = nullptr;
};
