// The panorama player dialog: one fisheye recording played and expanded in
// eleven display modes, with PTZ windows, cruise, snapshots and play controls.
#pragma once
#include <QDialog>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QString>

#include "sweepview_export.h"

// Ties the widgets, the panorama engine and the playback state of one dialog together. Input
// reaches the slots, which update the state fields here and pass mounting type, display mode and
// window number on to m_pPanoramaCtrl. A drag spans three slots: the press stores the start
// positions, each move is worked out from them, and the release clears them.
class AdjustDlg;
class CPanoramaControl;
class QAction;
class QMenu;
class QTimer;
struct tagCycleParam;
typedef tagCycleParam CYCLEPARAM;
struct Ui_Sweepview;

class SWEEPVIEW_EXPORT Sweepview : public QDialog {
  Q_OBJECT

 public:
  explicit Sweepview(QWidget* parent = nullptr);
  ~Sweepview() override;

  bool InitSweepview();
  bool StartPlay(QString file, QString captureFolder, int captureFormat, int* hotKeys, int hotKeyCount,
                 bool encrypted, QString key, int reserved);
  bool DrawHints(void* dc);

 public slots:
  bool SlotSubWndMoveMouse(QPointF* point);
  bool SlotSubWndLeftBtnDown(int nSubWnd, QPointF* point);
  bool SlotSubWndLeftBtnUp();
  bool SlotSetInstallIcon();
  bool SlotSetCeilingIcon();
  bool SlotSetWallIcon();
  bool SlotSetFloorIcon();
  bool SlotSetCirclePrama(CYCLEPARAM* pCircleParam);
  bool SlotSetPTZZoom(int nSubWndSeq, int nDelza);
  bool SlotOnBtnEnlarge();
  bool SlotOnBtnShrink();
  bool SlotPopRightMenu(QPoint ptGlobelPos);
  bool SlotCruiseStopped();
  bool SlotSetFullScreen();

 private slots:
  bool SlotShowInstallWidget();
  bool SlotShowDisplayWidget();
  bool SlotShowCradleHeadWidget();
  bool SlotShowOperWidget();
  bool SlotOnSliderChangeCruiseSpeed(int nCruiseSpeed);
  bool SlotOnSliderChangePanSpeed(int nPanSpeed);
  bool SlotOnSliderChangeTiltSpeed(int nTiltSpeed);
  bool SlotSetInstallStyle(int nDisplayStyle);
  bool SlotChangeView(int nCeilingView);
  bool SlotDealWithPTZControl(int nPTZDirection);
  bool SlotAutoCruise();
  bool SlotPlayPause();
  bool SlotPlayStop();
  bool SlotPlayStep();
  bool SlotPlayStepback();
  bool SlotPlayFast();
  bool SlotPlaySlow();
  bool SlotOpenAdjustDlg();
  bool SlotSetVoiceState();
  bool SlotGetScheduleTimer();
  bool SlotRefreshTimer();
  bool SlotOnProgBarPressed(int nValue);
  bool SlotOnProgBarMove(int nValue);
  bool SlotOnProgBarRelease();
  bool SlotOnVoiceBarMove(int nValue);
  bool SlotVoiceUp();
  bool SlotVoiceDown();
  bool SlotExit();
  bool SlotOnBtnCapture();
  bool SlotPlayHintsOntimer();
  bool SlotHideOutlineByTimer();
  bool SlotRestoreSpeed();
  bool SlotSetMaxSize();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  bool Init();
  bool InitConnecter();
  bool InitLanguage();
  bool InitRightMenu(Sweepview* parent);
  void ReleaseRightMenu();
  bool SetBtnsState(bool enable);
  bool DisplayHints(QString text);
  bool HintsOnLabel(QString kind);
  bool SetHotkey(int* keys, int count);
  bool ReturnCommenSpeed();
  bool DealWithPTZControl(int direction);
  bool AutoCruise();
  bool UpdateSeleState(int nSubWnd, bool selected);
  bool SetPTZControlState(bool enable);
  bool SetPTZDrawCallBack();
  bool ResetPTZDrawCallBack();
  unsigned GetSpeedByPtOff(QPointF& offset);
  unsigned GetCommandByPtOff(QPointF& offset);
  float GetAngleByPtOff(QPointF& offset);
  bool ApplySpeedLevel();
  QString SnapshotPath(bool* bmp);
  QSize VideoSize(int nSubWnd) const;
  static QString Text(const char* key, const char* fallback);

  Ui_Sweepview* m_pUi = nullptr;
  CPanoramaControl* m_pPanoramaCtrl = nullptr;
  AdjustDlg* m_pAdjustDlg = nullptr;
  QTimer* m_pScheduleTimer = nullptr;
  QTimer* m_pRefreshTimer = nullptr;
  QTimer* m_pHintsTimer = nullptr;
  QTimer* m_pOutlineTimer = nullptr;
  QString m_strFilePath;
  QString m_strCapturePath;
  QString m_strCaptureFile;
  int m_nCaptureType = 0;
  // Speed as a power of two: 0 is normal, 3 is shown as factor 8 up and -2 as factor 4 down.
  int m_nSpeed = 0;
  // One key code with its modifiers per action, the index naming the action; 0 means no key is
  // assigned.
  int m_nHotKeys[20] = {};
  QMenu* m_pRightMenu = nullptr;
  QAction* m_pMenuAction = nullptr;
  QMenu* m_pSubMenu1 = nullptr;
  QAction* m_pSubMenu1Actions[6] = {};
  QMenu* m_pSubMenu2 = nullptr;
  QAction* m_pSubMenu2Actions[4] = {};
  bool m_bInstallShown = true;
  bool m_bDisplayShown = true;
  bool m_bCradleHeadShown = true;
  bool m_bOperShown = true;
  // 1 is wall, 2 floor and 3 ceiling. SlotSetInstallStyle ignores a type equal to this one, and
  // the starting 0 equals none of the three.
  int m_nInstallStyle = 0;
  int m_nDisplayStyle = 0;
  // 0 to 7 are the PTZ windows; 9 is the 360° panorama and 10 the 180° one. Choosing a display
  // mode overwrites it.
  int m_nSubWnd = 0;
  int m_nCruiseSpeed = 0;
  int m_nPanSpeed = 0;
  int m_nTiltSpeed = 0;
  int m_nZoomStep = 0;
  // Two floats, x then y, as fractions of the window's width and height, so they don't depend on
  // its pixel size.
  float* m_pPressPos = nullptr;
  float* m_pCurPos = nullptr;
  // PTZ position at the press, as two floats. It stays fixed during the drag, so rounding doesn't
  // add up from move to move.
  float* m_pPTZStartPos = nullptr;
  float m_f180ScanOff = 0;
  float m_f360ScanOff = 0;
  QPointF m_ptPress;
  // PTZ window found under a press in a whole view; at -1 a drag in window 8 or 9 moves no PTZ
  // window.
  int m_nSelectedPTZ = -1;
  // 1 shows m_strState as the hint, 2 and 4 show Pause, and 3 shows Ready and makes drags do
  // nothing.
  int m_nPlayState = 0;
  bool m_bMoving = false;
  bool m_bCanMove = true;
  QPoint m_ptDragOffset;
  bool m_bSoundOn = true;
  int m_nVolume = 50;
  bool m_bProgPressed = false;
  int m_nTotalTime = 0;
  int m_nPlayedTime = 0;
  // Shared by the hint label and the overlay that DrawHints paints, so a change here shows in
  // both.
  QString m_strState;
  bool m_bFullScreen = false;
  bool m_bEncrypted = false;
  QString m_strKey;
  bool m_bCruising = false;
  int m_nSavedSpeed = 0;
  bool m_bMaxSize = false;
  QRect m_rcNormal;
  // The dialog's own copy of the calibration. All zero means not calibrated, and a change of
  // mounting zeroes it again.
  tagCycleParam* m_pCircleParam = nullptr;
  // Wheel turns not yet a whole notch (fine wheels and touchpads).
  int m_nWheelRemainder = 0;
};
