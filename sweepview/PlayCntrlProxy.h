// Forwards every play-control operation to the implementation it owns.
#pragma once
#include "PlayControl.h"

class CPlayCntrlProxy : public CPlayControl {
 public:
  explicit CPlayCntrlProxy(CPlayControl* impl);
  ~CPlayCntrlProxy() override;

  bool OpenFile(const QString& path, int unused, bool encrypted, const char* key) override;
  bool Play(HWND window) override;
  bool Pause(int pause) override;
  bool Stop() override;
  bool OneByOne() override;
  bool OneByOneBack() override;
  bool Fast() override;
  bool Slow() override;
  bool RefreshPlayEx() override;
  bool PlaySound() override;
  bool StopSound() override;
  bool SetVolume(int volume) override;
  bool SetPlayedTimeEx(int milliseconds) override;
  int GetFileTime() override;
  int GetPlayedTimeEx() override;
  bool RegisterDrawFun(VCX_DrawCallBack callback, void* user) override;
  bool FEC_Enable() override;
  bool FEC_Disable() override;
  bool FEC_GetPort(int* subPort, tagFECPlaceType place, tagFECCorrectType correct) override;
  bool FEC_DelPort(int subPort) override;
  bool FEC_SetParam(int subPort, tagFECParam* param) override;
  bool FEC_GetParam(int subPort, tagFECParam* param) override;
  bool FEC_SetWnd(int subPort, HWND window) override;
  bool FEC_SetCallBack(int subPort, VCX_FECDrawCallBack callback, void* user) override;
  bool FEC_Scan(int subPort, float step, float* x, float* y, tagFECPlaceType place) override;
  bool FEC_PTZ2WindowEx(int ptzSubPort, int targetSubPort, float ptzX, float ptzY, float fromX, float fromY,
                        float toX, float toY, float* x, float* y) override;
  bool FEC_GetCurrentPTZPort(float x, float y, int* subPort) override;
  bool FEC_SetCurrentPTZPort(int subPort) override;
  bool FEC_Capture(int subPort, int format, const char* path) override;
  bool FEC_SetPTZOutLineShowMode(int mode) override;
  bool CaptureToFile(int bmp, const char* path) override;
  bool GetPictureSize(int* width, int* height) override;
  int GetCurrentFrameNum() override;
  int GetFileTotalFrames() override;
  bool RenderPrivateData(int mask) override;

 private:
  CPlayControl* m_pImpl;
};
