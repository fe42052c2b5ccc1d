// The play-control interface through which the panorama view control drives
// one recording; it never calls the engine itself.
#pragma once
#include <QString>

#include "port/VcxApi.h"

class CPlayControl {
 public:
  CPlayControl() = default;
  virtual ~CPlayControl() = default;
  CPlayControl(const CPlayControl&) = delete;
  CPlayControl& operator=(const CPlayControl&) = delete;

  // key: the stream key's bytes (at most 16 are used), may be null.
  virtual bool OpenFile(const QString& path, int unused, bool encrypted, const char* key) = 0;
  virtual bool Play(HWND window) = 0;
  virtual bool Pause(int pause) = 0;
  virtual bool Stop() = 0;
  virtual bool OneByOne() = 0;
  virtual bool OneByOneBack() = 0;
  virtual bool Fast() = 0;
  virtual bool Slow() = 0;
  virtual bool RefreshPlayEx() = 0;
  virtual bool PlaySound() = 0;
  virtual bool StopSound() = 0;
  virtual bool SetVolume(int volume) = 0;
  virtual bool SetPlayedTimeEx(int milliseconds) = 0;
  virtual int GetFileTime() = 0;
  virtual int GetPlayedTimeEx() = 0;
  virtual bool RegisterDrawFun(VCX_DrawCallBack callback, void* user) = 0;
  virtual bool FEC_Enable() = 0;
  virtual bool FEC_Disable() = 0;
  virtual bool FEC_GetPort(int* subPort, tagFECPlaceType place, tagFECCorrectType correct) = 0;
  virtual bool FEC_DelPort(int subPort) = 0;
  virtual bool FEC_SetParam(int subPort, tagFECParam* param) = 0;
  virtual bool FEC_GetParam(int subPort, tagFECParam* param) = 0;
  virtual bool FEC_SetWnd(int subPort, HWND window) = 0;
  virtual bool FEC_SetCallBack(int subPort, VCX_FECDrawCallBack callback, void* user) = 0;
  virtual bool FEC_Scan(int subPort, float step, float* x, float* y, tagFECPlaceType place) = 0;
  virtual bool FEC_PTZ2WindowEx(int ptzSubPort, int targetSubPort, float ptzX, float ptzY, float fromX,
                                float fromY, float toX, float toY, float* x, float* y) = 0;
  virtual bool FEC_GetCurrentPTZPort(float x, float y, int* subPort) = 0;
  virtual bool FEC_SetCurrentPTZPort(int subPort) = 0;
  virtual bool FEC_Capture(int subPort, int format, const char* path) = 0;
  virtual bool FEC_SetPTZOutLineShowMode(int mode) = 0;
  virtual bool CaptureToFile(int bmp, const char* path) = 0;
  virtual bool GetPictureSize(int* width, int* height) = 0;
  virtual int GetCurrentFrameNum() = 0;
  virtual int GetFileTotalFrames() = 0;
  virtual bool RenderPrivateData(int mask) = 0;

 protected:
  // The engine port of an implementation; -1 while it has none. The other
  // two are kept at -1.
  int m_nHandle = -1;
  int m_nHandle2 = -1;
  int m_nHandle3 = -1;
};
