// One fisheye recording as the set of corrected views of the panorama player:
// per mounting type a parameter record per view, per display kind the views
// that make up the picture, the PTZ windows' moves and the auto cruise.
#pragma once
#include <QWidget>
#include <atomic>
#include <cstdint>
#include <mutex>

#include "VcxApi.h"

class CPlayControl;
class CAutoCruiseThread;

class CPanoramaControl : public QWidget {
  Q_OBJECT

 public:
  enum {
    PTZ_WINDOWS = 8,
    VIEW_FISHEYE = 8,
    VIEW_PANORAMA = 9,
    VIEW_180 = 10,
    VIEW_PICTURE = 11,
    COLOUR_ENTRIES = 12,
    DISPLAY_KINDS = 11,
  };

  CPanoramaControl();
  ~CPanoramaControl() override;

  // Setting up.
  bool InitPanoramaControl();
  bool SetFisheyeWnd(HWND window);
  bool SetPanoramaWnd(HWND window);
  bool Set180Wnd(HWND window);
  bool SetPTZWnd(int index, HWND window);
  // buffer: count 4-byte entries (red, green, blue, 255).
  bool GetPTZColors(uint8_t* buffer, int count);

  // File and playback. key: the stream key's bytes.
  bool OpenFile(const QString& path, bool encrypted, const QByteArray& key);
  bool Play(HWND window);
  bool EnableFEC();
  bool Pause();
  bool Resume();
  bool Stop();
  bool OneByOne();
  bool OneByOneBack();
  bool Fast();
  bool Slow();
  bool PlaySound();
  bool StopSound();
  bool SetVolume(int volume);
  bool RegisterDrawFun(VCX_DrawCallBack callback, void* user);
  int GetFileTime();
  int GetPlayedTime();
  int GetCurrentFrameNum();
  int GetFileTotalFrames();
  bool RefreshPlay();
  bool GetPictureSize(int* width, int* height);
  bool SetPlayPos(int milliseconds);

  // Views.
  bool ChangeView(int place, int kind);
  bool SetCircleParam(int place, int kind, const tagCycleParam* circle);
  bool SetOutlineShowMode(int kind);
  int GetPortByView(int place, int view);
  bool Capture(int place, int view, int format, const char* path);
  bool SetPTZCallBack(int place, int window, VCX_FECDrawCallBack callback, void* user);
  bool SetViewCallBack(int place, int view, VCX_FECDrawCallBack callback, void* user);
  bool SetPTZColors(int place, int kind);

  // PTZ windows.
  bool UpdatePTZParam(int place, int window, uint32_t mask);
  bool MovePTZPosition(int place, int window, int direction, float dx, float dy);
  bool MovePTZ(int place, int window, int direction, int panSpeed, int tiltSpeed);
  bool SetPTZZoom(int place, int window, int directionValue, int steps);
  bool GetPTZPosition(int place, int window, float* xy);
  bool SetPTZPosition(int place, int window, const float* xy);
  bool PTZ2Window(int place, int window, int view, float ptzX, float ptzY, float fromX, float fromY, float toX,
                  float toY, float* x, float* y);
  bool GetCurrentPTZWindow(float x, float y, int place, int* window);
  bool SetCurrentPTZPort(int place, int window);
  bool FEC_GetStart180WideScanOff(int place, float* offset);
  bool FEC_GetStart360WideScanOff(int place, float* offset);
  bool Set180WideScanOffset(int place, int direction, int speed, float startOffset, float delta);
  bool Set360WideScanOffset(int place, int direction, int speed, float startOffset, float delta);
  bool InitPTZPorts(int place);

  // Auto cruise.
  bool StartCruise(int place, int kind, int window);
  void SetCruiseSpeed(unsigned speed);
  void StopCruise();
  void AutoCruise();
  bool UpdateWallPTZCruisePos();
  bool UpdateFloorPTZCruisePos();
  bool UpdateCeilingPTZCruisePos();
  bool IsCruising(int window) const;

  CPlayControl* PlayControl() const { return m_pPlayControl; }

 signals:
  void SignalSetHideOutlionTimer();

 private:
  enum { REC_FISHEYE = 0, REC_PANORAMA = 1, REC_180 = 2 };
  struct Records {
    tagFECParam ptz[3][PTZ_WINDOWS];
    tagFECParam view[3][3];  // fisheye, panorama, 180 (none for the wall)
  };

  bool CreateFECPort(int* subPort, int place, tagFECCorrectType correct, tagFECParam* record, HWND window);
  bool SetPTZColor(tagFECParam* record, int subPort, const uint8_t* colour);
  bool SetWideScanOffset(int place, int rec, int direction, float startOffset, float delta);
  bool GetStartWideScanOff(int place, int rec, float* offset);
  bool UpdateCruisePos(int place, float factor);
  void SetDefaultPositions(bool alternate);
  bool AnyCruising() const;

  CPlayControl* m_pPlayControl = nullptr;
  Records* m_pRecords = nullptr;
  int m_nPTZSubPort[3][PTZ_WINDOWS];
  int m_nViewSubPort[3][3];
  HWND m_hPTZWnd[PTZ_WINDOWS] = {};
  HWND m_hViewWnd[3] = {};
  uint8_t (*m_pColours)[4] = nullptr;
  int m_nLastPlayPos = 0;

  // Written on the GUI thread, read by the cruise loop in every pass.
  std::atomic<int32_t> m_nCruising[PTZ_WINDOWS];
  std::atomic<uint32_t> m_nCruiseSpeed[PTZ_WINDOWS];
  std::atomic<int32_t> m_nCruisePlace{0};
  std::atomic<int32_t> m_nCruiseKind{0};
  CAutoCruiseThread* m_pCruiseThread = nullptr;
  // Whether the loop is under way; it decides to end under this lock, so a
  // cruise started while it ends starts a new run.
  std::mutex m_cruiseRunLock;
  bool m_bCruiseLoopRunning = false;
  // The records and sub-port numbers, shared with the cruise steps.
  std::recursive_mutex m_recordLock;
};
