/*
 * Drives the engine's Vcx_FEC_ calls for one port. Enable() records the port once the engine
 * accepts it, the calls after it pass that number on together with the sub-port they act on, and
 * Disable() sets it back to -1. GetPort() fills in the sub-port number that the per-view calls
 * take, so the order is Enable(), GetPort(), then the rest. A refused call is logged with the
 * engine's last error and, except in DelPort(), reported as false.
 */
#include "FecCtrl.h"

#include "VexLog.h"

bool CFecCtrl::Enable(int port) {
  // An object that is already enabled reports success whatever port is passed: after Enable(3),
  // Enable(5) returns true and correction stays on port 3. Changing ports takes a Disable() first.
  if (m_nPort != -1) return true;
  if (!Vcx_FEC_Enable(port)) {
    VexLog("vexlog::Vcx_FEC_Enable Fail %d\n", Vcx_GetLastError(port));
    return false;
  }
  // Stored only after the engine accepts, so a failed Enable() leaves -1 and can be tried again.
  m_nPort = port;
  VexLog("vexlog::Vcx_FEC_Enable  %d\n", port);
  return true;
}

bool CFecCtrl::Disable() {
  if (!Vcx_FEC_Disable(m_nPort)) {
    VexLog("vexlog::Vcx_FEC_Disable Fail %d %d\n", m_nPort, Vcx_GetLastError(m_nPort));
    return false;
  }
  VexLog("vexlog::Vcx_FEC_Disable  %d\n", m_nPort);
  // A failed Disable() returns before this line and keeps the port, so the call can be repeated.
  m_nPort = -1;
  return true;
}

bool CFecCtrl::UpdateFECParam(int subPort, tagFECParam* param) {
  if (!Vcx_FEC_SetParam(m_nPort, subPort, param)) {
    VexLog("vexlog::UpdateFECParam Fail %d %d\n", subPort, Vcx_GetLastError(m_nPort));
    return false;
  }
  VexLog("vexlog::UpdateFECParam Success");
  return true;
}

bool CFecCtrl::GetPort(int* subPort, tagFECPlaceType place, tagFECCorrectType correct) {
  if (!subPort) return false;
  if (!Vcx_FEC_GetPort(m_nPort, subPort, place, correct)) {
    VexLog("vexlog::Vcx_FEC_GetPort %x %x Fail %d\n", place, correct, Vcx_GetLastError(m_nPort));
    return false;
  }
  return true;
}

bool CFecCtrl::GetParam(int subPort, tagFECParam* param) {
  if (!param) return false;
  if (!Vcx_FEC_GetParam(m_nPort, subPort, param)) {
    VexLog("vexlog::Vcx_FEC_GetParam Fail %d %d\n", subPort, Vcx_GetLastError(m_nPort));
    return false;
  }
  return true;
}

bool CFecCtrl::SetWnd(int subPort, HWND window) {
  if (!Vcx_FEC_SetWnd(m_nPort, subPort, window)) {
    VexLog("vexlog::Vcx_FEC_SetWnd Fail %d %d\n", subPort, Vcx_GetLastError(m_nPort));
    return false;
  }
  return true;
}

bool CFecCtrl::SetCallBack(int subPort, VCX_FECDrawCallBack callback, void* user) {
  if (!Vcx_FEC_SetCallBack(m_nPort, subPort, callback, user)) {
    VexLog("vexlog::Vcx_FEC_SetCallBack Fail %d %d\n", subPort, Vcx_GetLastError(m_nPort));
    return false;
  }
  return true;
}

bool CFecCtrl::Scan(int subPort, float step, float* x, float* y, tagFECPlaceType place) {
  if (!x || !y) return false;
  if (!Vcx_FEC_Scan(m_nPort, subPort, step, x, y, place)) {
    VexLog("vexlog::Vcx_FEC_Scan Fail %d %d\n", subPort, Vcx_GetLastError(m_nPort));
    return false;
  }
  return true;
}

bool CFecCtrl::PTZ2WindowEx(int ptzSubPort, int targetSubPort, float ptzX, float ptzY, float fromX, float fromY,
                            float toX, float toY, float* x, float* y) {
  if (!x || !y) return false;
  // The six loose floats are packed in pairs, in the order ptz, from, to; the result comes back
  // through x and y.
  if (!Vcx_FEC_PTZ2WindowEx(m_nPort, ptzSubPort, targetSubPort, tagPTZParam{ptzX, ptzY}, tagPTZParam{fromX, fromY},
                            tagPTZParam{toX, toY}, x, y)) {
    VexLog("vexlog::Vcx_FEC_PTZ2WindowEx Fail %d %d\n", m_nPort, Vcx_GetLastError(m_nPort));
    return false;
  }
  VexLog("vexlog::Vcx_FEC_PTZ2WindowEx Success \n");
  return true;
}

bool CFecCtrl::DelPort(int subPort) {
  // Deleting is best effort: a refusal is logged, but the result is true either way.
  if (!Vcx_FEC_DelPort(m_nPort, subPort))
    VexLog("vexlog::Vcx_FEC_DelPort Fail %d %d\n", subPort, Vcx_GetLastError(m_nPort));
  return true;
}

bool CFecCtrl::GetCurrentPTZPort(float x, float y, int* subPort) {
  if (!subPort) return false;
  if (!Vcx_FEC_GetCurrentPTZPort(m_nPort, x, y, subPort)) {
    VexLog("vexlog::Vcx_FEC_GetCurrentPTZPort Fail %d %d\n", *subPort, Vcx_GetLastError(m_nPort));
    return false;
  }
  return true;
}

bool CFecCtrl::SetCurrentPTZPort(int subPort) {
  if (!Vcx_FEC_SetCurrentPTZPort(m_nPort, subPort)) {
    VexLog("vexlog::Vcx_FEC_SetCurrentPTZPort Fail %d %d\n", m_nPort, Vcx_GetLastError(m_nPort));
    return false;
  }
  return true;
}

bool CFecCtrl::Capture(int subPort, int format, const char* path) {
  if (!path) return false;
  if (!Vcx_FEC_Capture(m_nPort, subPort, format, path)) {
    VexLog("vexlog::Vcx_FEC_Capture Fail %d %d\n", subPort, Vcx_GetLastError(m_nPort));
    return false;
  }
  return true;
}

bool CFecCtrl::SetPTZOutLineShowMode(int mode) {
  if (!Vcx_FEC_SetPTZOutLineShowMode(m_nPort, mode)) {
    VexLog("vexlog::Vcx_FEC_SetPTZOutLineShowMode Fail %d %d\n", m_nPort, Vcx_GetLastError(m_nPort));
    return false;
  }
  return true;
}
