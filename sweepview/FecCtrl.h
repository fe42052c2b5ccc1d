// Fisheye correction on one engine port: every call goes to the port on
// which correction was enabled (-1 before).
#pragma once
#include "VcxApi.h"

// Holds only the port number and has no destructor of its own, so deleting an enabled object does
// not switch correction off. The owner calls Disable() first, as CFileVidcore does when it
// releases its play resources.
class CFecCtrl {
 public:
  bool Enable(int port);
  bool Disable();
  bool UpdateFECParam(int subPort, tagFECParam* param);
  bool GetPort(int* subPort, tagFECPlaceType place, tagFECCorrectType correct);
  bool GetParam(int subPort, tagFECParam* param);
  bool SetWnd(int subPort, HWND window);
  bool SetCallBack(int subPort, VCX_FECDrawCallBack callback, void* user);
  bool Scan(int subPort, float step, float* x, float* y, tagFECPlaceType place);
  bool PTZ2WindowEx(int ptzSubPort, int targetSubPort, float ptzX, float ptzY, float fromX, float fromY, float toX,
                    float toY, float* x, float* y);
  bool DelPort(int subPort);
  bool GetCurrentPTZPort(float x, float y, int* subPort);
  bool SetCurrentPTZPort(int subPort);
  bool Capture(int subPort, int format, const char* path);
  bool SetPTZOutLineShowMode(int mode);

  int Port() const { return m_nPort; }

 private:
  // Changed only by a successful Enable() or Disable().
  int m_nPort = -1;
};
