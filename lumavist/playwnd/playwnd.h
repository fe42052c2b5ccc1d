// One play window: a widget that owns one engine port for its whole life and
// shows the port's pictures in a child label with a native X window.
#pragma once
#include "VcxApi.h"

#include <QImage>
#include <QPoint>
#include <QString>
#include <QWidget>
#include <atomic>
#include <mutex>

class QLabel;
class QTimer;
class CConCapThread;
class PartZoomWnd;
struct OpenInfo;
struct Item_FileInfo;

// What the file-information dialog shows of a play window's file.
struct PlayWndFileInfo {
  QString strFilePath;
  int nFrameRate = 0;
  int nWidth = 0;
  int nHeight = 0;
};

class CPlayWnd : public QWidget {
  Q_OBJECT
 public:
  CPlayWnd(int index, QWidget* parent = nullptr);
  ~CPlayWnd() override;

  // ---- sources
  bool Open(OpenInfo* info);
  bool OpenFile(QString path, QString key);
  bool Close();
  bool SetSecretKey(QString key);
  QString GetSecretKey() const { return m_strSecretKey; }

  // ---- basic play
  bool PlayNotSync(bool force);
  bool Pause();
  bool Stop();

  // ---- queries
  int GetPort() const { return m_lPort; }
  int GetPlayState() const { return m_nPlayState; }
  int GetOpenType() const { return m_nOpenType; }
  QString GetFilePath() const { return m_strFilePath; }
  bool IsFileRefCreated() const { return m_bFileRefCreated; }
  bool GetPlayInfo(PlayWndFileInfo* info);
  bool GetWatermarkInfo(void* out);
  bool IsEncrypted() const { return m_bEncrypted; }

  // ---- callback registration
  bool SetDisplayCallBack(bool on);
  bool RegisterDrawFun(bool on);
  bool SetFileRefCallBack(bool on);
  bool SetCheckWatermarkCallBack(bool on);
  bool SetDecCallBack(bool on);
  bool SetFileEndCallback(bool on);
  bool SetEncTypeChangeCallBack(bool on);
  void SetFileRefCreated(bool ready);
  bool SetWatermarkInfo(VCX_WATERMARK_INFO* info);
  void HandlePlayMsg(int msg);

  // ---- play control
  int GetFileTime();
  int GetFileTotalFrames();
  int GetPlayedTime();
  int GetPlayedTimeEx();
  int GetCurrentFrameNum();
  bool GetCurGlobalTime(VCX_SYSTEM_TIME* out);
  bool GoToStart();
  bool GoToEnd();
  bool SetFramePos(int frame);
  bool SetTimePos(int seconds);
  bool SetPlayedTimeEx(int milliseconds);
  bool CheckKeyFramePos(unsigned value, unsigned type, VCX_FRAME_POS* pos);
  bool CheckNextKeyFramePos(unsigned value, unsigned type, VCX_FRAME_POS* pos);
  bool FrameForward();
  bool FrameBackward();
  bool Fast();
  bool Slow();
  bool SetSpeed(int step);
  int GetSpeed() const { return m_nSpeed; }
  bool BackPlay(bool reverse);
  bool IsBackPlay() const { return m_bReverse; }
  bool EnableSound(bool on);
  int GetSoundState() const { return m_nSoundState; }
  bool SetVolume(bool soundOn, int volume, bool showText);
  // The volume-up hot key's text, shown in the hint at 100 %.
  void SetVolumeUpHotKeyText(QString text) { m_strVolumeUpKey = text; }
  bool SetRepeatAPoint(unsigned frame);
  bool SetRepeatBPoint(unsigned frame);
  bool GetRepeatAPoint(bool* set, unsigned* frame);
  bool GetRepeatBPoint(bool* set, unsigned* frame);
  bool ClearRepeatAB();
  bool SetSyncGroup(bool on);
  bool IsSyncGroup() const { return m_bInSyncGroup; }
  bool SetRotateAngle(int angle);
  int GetRotateAngle() const { return m_nRotation; }
  void SetColor(int brightness, int contrast, int saturation, int hue);
  void GetColor(int* brightness, int* contrast, int* saturation, int* hue);
  bool RenderPrivateData(int flag, bool on);
  int GetRenderPrivateDataFlags() const { return m_nRenderFlags; }
  bool SetMotionFlow(int mode);
  int GetMotionFlow() const { return m_nMotionFlow; }
  bool SetThrowBFrameNum(int n);
  int GetThrowBFrameNum() const { return m_nThrowBFrame; }
  bool SetVIEModuConfig(int modules, bool on);
  bool SetVIEDynamicParam(const _VCX_VIE_DYNPARAM_* param);
  bool GetVIEDynamicParam(_VCX_VIE_DYNPARAM_* out);
  bool RefreshPlayEx(int region);
  bool GetImageSize(int* width, int* height);

  // ---- picture layout and on-screen text
  bool ApplyImageScaleMode(int mode);
  int GetImageScaleMode() const { return m_nImageScaleMode; }
  bool GetDisplaySize(int* width, int* height);
  bool SetPlayWndPrecentMode(int mode);
  int GetPlayWndPrecentMode() const { return m_nWndSizeMode; }
  QString GetOSDText();
  // Sets the on-screen text from the GUI thread and keeps it 3 seconds.
  void ShowOSDText(const QString& text);
  // A text that names a file; a click on it shows the file.
  void ShowOSDLink(const QString& text, const QString& path);
  QLabel* GetDisplayWnd() const { return m_pDisplayWnd; }

  // ---- snapshots and continuous capture
  // Result codes of CapPic: 1 written, 0 failed, 2 no disk space, 3 no file.
  int CapPic(int saveType, QString folder, QString* path);
  int ShowCapPicResult(int saveType, QString folder);
  bool ConCapPic(bool start, int mode, int gap, int maxCount, QString folder, int saveType);
  bool PostConCapData(VCX_DISPLAY_INFO* info);
  bool ConCapPicFail();
  bool IsConCapturing() const { return m_bConCapturing; }
  bool SetConCapThread(CConCapThread* worker);
  // Bytes a snapshot of that picture size needs, as free space and buffer.
  static quint64 SnapshotBufferSize(int width, int height);
  // The program folder's "Screenshot" folder, or the user's pictures folder
  // when that one cannot be made or written.
  static QString DefaultCaptureFolder();

  // ---- network streams
  bool OpenStream(QString url, int transmitMode, int port);
  bool OpenNetStream(QString url, int transmitMode, int port);
  bool InputNetStreamData(int type, char* data, int size);
  void OnNetStreamMsg(int type, const char* content);
  void SeveDecData(char* data, int size, VCX_FRAME_INFO* info);
  static void NetStreamDataCallBack(int conn, int type, char* data, int size, void* user);
  static void NetStreamMsgCallBack(int conn, int type, const char* content, int value, void* user);
  HWND DisplayWndId() const;
  void DrawOSDText(HDC hdc, const QString& text);

  // ---- partial zoom
  bool SetPartZoom(bool on);
  bool IsPartZoom() const { return m_bPartZoom; }
  bool UpdateMainWndRegion();
  bool UpdatePartZoomWnd();
  void GetPartZoomInfo(int out[6]);
  bool ScalePartZoomRegion(bool zoomIn, float percent);
  bool MapToDisplayWnd(QPoint point, QPoint* out);
  void DrawSelectRect(HDC hdc);
  void DrawPartZoomRect(HDC hdc);
  PartZoomWnd* GetPartZoomWnd() const { return m_pPartZoomWnd; }
  VCX_RECT GetZoomRegion() const { return m_stZoomRegion; }

  // Engine callbacks.
  static void DisplayCallBack(VCX_DISPLAY_INFO* info);
  static void DrawFunCallBack(int port, HDC hdc, void* user);
  static void PartZoomDrawFunCallBack(int port, HDC hdc, void* user);
  static void FileRefCallBack(int port, void* user);
  static void CheckWatermarkCallBack(int port, VCX_WATERMARK_INFO* info, void* user);
  static void DecCallBack(int port, char* data, int size, VCX_FRAME_INFO* info, void* user, int reserved);
  static void FileEndCallBack(int port, void* user);
  static void EncTypeChangeCallBack(int port, void* user);

 signals:
  void Sig_FileEnd(int index);
  void Sig_FileRefCreated(int index);
  void Sig_WidthHeightChange();
  void Sig_UpdateThumbnail(QString url, QImage* image, Item_FileInfo* info);
  void Sig_NetStreamDisconnect();
  void Sig_NetStreamStartSound(int index);
  void Sig_FileDecLowFrameRate(bool low);
  void Sig_DelayDisplayInfoTimer(bool on);
  void Sig_UpdateCtrlStatus();
  // Asks the GUI thread to start (true) or stop the no-data watchdog.
  void Sig_NoDataTimer(bool start);
  void Sig_DbClickPlayWnd(int index);
  void Sig_LButtonClickPlayWnd(int index);
  void Sig_MousePressEvent(QMouseEvent* event);
  void Sig_MouseMoveEvent(QMouseEvent* event);

 public slots:
  bool On_WidthHeightChange();
  bool On_NetStreamDisconnect();
  bool On_DelayDisplayInfoTimer(bool on);
  bool On_FileDecLowFrameRate(bool low);
  bool On_RepeatABTimer();
  bool On_PartZoomReset();
  bool On_PartZoomRectMove(int dx, int dy);
  bool On_PartZoomScalePlus();
  bool On_PartZoomScaleMinus();
  bool On_NoDataTimer(bool start);

 protected:
  void timerEvent(QTimerEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void enterEvent(QEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void InitDisplayWnd();
  void ConnectSignals();
  void FreePort();
  void ResetPlayState();
  bool CloseNetStream();
  void ShowSpeedText();
  void AfterOSDChange();
  bool CalcImageScaleRect(int mode, const QRect& rect, QRect* out);
  bool CalcPrecentModeRect(int mode, const QRect& rect, QRect* out);
  void PlaceDisplayWnd(const QRect& display);
  QRect WndRect() const { return QRect(0, 0, width() + 1, height() + 1); }
  bool InSyncPlay() const;
  bool IsSelectedWnd() const;
  void RestartTimer(int& id, int ms);
  void StopTimer(int& id);
  void RebindWindow();
  QRect LinkRect() const;
  void OpenLink();
  int ZoomPercent() const;
  void FinishConCap();
  void ReleaseCaptureBuffers();

  int m_nSoundState = -1;
  _VCX_VIE_DYNPARAM_ m_stVieParam;
  unsigned m_nAFrame = 0;
  std::atomic<bool> m_bASet{false};
  unsigned m_nBFrame = 0;
  std::atomic<bool> m_bBSet{false};
  QTimer* m_pRepeatABTimer = nullptr;
  std::atomic<bool> m_bPartZoom{false};
  int m_nZoomPicHeight = 0, m_nZoomPicWidth = 0;
  VCX_RECT m_stZoomRegion{0, 0, 0, 0};
  std::atomic<bool> m_bDragging{false};
  QPoint m_ptDragStart, m_ptDragEnd;
  PartZoomWnd* m_pPartZoomWnd = nullptr;
  int m_nZoomHideTimer = 0;
  int m_nZoomRefreshTimer = 0;
  bool m_bRegionChosen = false;
  // The display area that made this window, known by its class name; its
  // synchronous mode and selection are read as its properties.
  QWidget* m_pDlgShow = nullptr;
  CConCapThread* m_pConCapThread = nullptr;
  int m_lPort = -1;
  int m_nStreamConn = -1;
  int m_nOpenType = 0;
  int m_nNoDataTimer = 0;
  bool m_bEncrypted = false;
  QString m_strSecretKey;
  QString m_strFilePath;
  int m_nTransmitMode = 0;
  int m_nStreamPort = 0;
  std::atomic<int> m_nPlayState{0};
  int m_nSubWndIndex;
  unsigned char m_szWatermark[64] = {};
  int m_nThrowBFrame = 0;
  int m_nMotionFlow = 0;
  int m_nRenderFlags = 7;
  int m_nSpeed = 0;
  bool m_bInSyncGroup = false;
  bool m_bReverse = false;
  std::atomic<bool> m_bFileRefCreated{false};
  QString m_strOSDText;
  int m_nOSDTimer = 0;
  int m_nLinkHeight = 0;
  bool m_bOSDIsLink = false;
  QString m_strLinkPath;
  bool m_bOverLink = false;
  QLabel* m_pDisplayWnd = nullptr;
  int m_nImageScaleMode = 1;
  int m_nRotation = -1;
  int m_nWndSizeMode = 0;
  int m_nRefreshTimer = 0;
  int m_nLowRateTimer = 0;
  std::atomic<int> m_nDecFrameRate{0};
  std::atomic<int> m_nPicWidth{0}, m_nPicHeight{0};
  // Snapshot buffer and continuous capture (the capture fields under m_mutex).
  int m_nSnapWidth = 0, m_nSnapHeight = 0;
  char* m_pSnapBuf = nullptr;
  quint64 m_nSnapBufCap = 0;
  std::atomic<bool> m_bConCapturing{false};
  int m_nConCapMode = 0, m_nConCapGap = 0, m_nConCapMax = 100;
  QString m_strConCapFolder;
  int m_nConCapSaveType = 1;
  char* m_pConCapBuf = nullptr;
  int m_nConCapBufCap = 0, m_nConCapOffset = 0;
  int m_nConCapCount = 0, m_nConCapFrameCounter = -1;
  int m_nConCapLastStamp = 0;
  // Stream thumbnail.
  std::atomic<bool> m_bThumbTaken{false};
  // The engine stream is open: its header has come for this connection.
  std::atomic<bool> m_bStreamOpened{false};
  QByteArray m_thumbPicture, m_thumbBitmap;
  // The window id the engine was last given.
  WId m_nBoundWnd = 0;
  QString m_strVolumeUpKey = QStringLiteral("Up");
  // Guards the watermark record, the on-screen text and link fields, and
  // the zoom region and drag corners that the draw callbacks read.
  std::mutex m_mutex;
};
