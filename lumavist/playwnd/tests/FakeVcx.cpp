#include "FakeVcx.h"

#include <cstdio>

namespace fakevcx {

State& S() {
  static State s;
  return s;
}

void Reset() { S() = State(); }

std::vector<std::string> Calls(const std::string& prefix) {
  std::vector<std::string> out;
  for (const auto& c : S().calls)
    if (c.compare(0, prefix.size(), prefix) == 0) out.push_back(c);
  return out;
}

int Count(const std::string& prefix) { return static_cast<int>(Calls(prefix).size()); }

}  // namespace fakevcx

namespace {

int Rec(const char* name, const std::string& args = std::string()) {
  auto& s = fakevcx::S();
  s.calls.push_back(std::string(name) + "(" + args + ")");
  auto it = s.results.find(name);
  return it == s.results.end() ? 1 : it->second;
}

std::string I(int v) { return std::to_string(v); }
std::string I2(int a, int b) { return I(a) + "," + I(b); }

}  // namespace

VCX_API int Vcx_GetPort(int* pPort) {
  const int r = Rec("Vcx_GetPort");
  if (r) *pPort = fakevcx::S().nextPort++;
  return r;
}
VCX_API int Vcx_FreePort(int nPort) { return Rec("Vcx_FreePort", I(nPort)); }
VCX_API int Vcx_GetLastError(int) { return 7; }
VCX_API int Vcx_SetStreamOpenMode(int nPort, int nMode) { return Rec("Vcx_SetStreamOpenMode", I2(nPort, nMode)); }
VCX_API int Vcx_OpenFile(int nPort, const char* pPath) {
  fakevcx::S().lastPath = pPath;
  return Rec("Vcx_OpenFile", I(nPort));
}
VCX_API int Vcx_CloseFile(int nPort) { return Rec("Vcx_CloseFile", I(nPort)); }
VCX_API int Vcx_CloseStream(int nPort) { return Rec("Vcx_CloseStream", I(nPort)); }
VCX_API int Vcx_SetSecretKey(int nPort, int nKeyType, const char* pKey, int nKeyBits) {
  fakevcx::S().lastKey.assign(pKey, 16);
  return Rec("Vcx_SetSecretKey", I(nPort) + "," + I(nKeyType) + "," + I(nKeyBits));
}
VCX_API int Vcx_Play(int nPort, HWND hWnd) { return Rec("Vcx_Play", I(nPort) + (hWnd ? ",wnd" : ",0")); }
VCX_API int Vcx_Stop(int nPort) { return Rec("Vcx_Stop", I(nPort)); }
VCX_API int Vcx_Pause(int nPort, int nPause) { return Rec("Vcx_Pause", I2(nPort, nPause)); }
VCX_API int Vcx_Fast(int nPort) { return Rec("Vcx_Fast", I(nPort)); }
VCX_API int Vcx_Slow(int nPort) { return Rec("Vcx_Slow", I(nPort)); }
VCX_API int Vcx_OneByOne(int nPort) { return Rec("Vcx_OneByOne", I(nPort)); }
VCX_API int Vcx_OneByOneBack(int nPort) { return Rec("Vcx_OneByOneBack", I(nPort)); }
VCX_API int Vcx_ReversePlay(int nPort) { return Rec("Vcx_ReversePlay", I(nPort)); }
VCX_API int Vcx_PlaySoundShare(int nPort) { return Rec("Vcx_PlaySoundShare", I(nPort)); }
VCX_API int Vcx_StopSoundShare(int nPort) { return Rec("Vcx_StopSoundShare", I(nPort)); }
VCX_API int Vcx_SetVolume(int nPort, unsigned nVolume) { return Rec("Vcx_SetVolume", I2(nPort, (int)nVolume)); }
VCX_API int Vcx_AdjustWaveAudio(int nPort, int nAdjust) { return Rec("Vcx_AdjustWaveAudio", I2(nPort, nAdjust)); }
VCX_API int Vcx_SetPlayedTimeEx(int nPort, unsigned nTime) { return Rec("Vcx_SetPlayedTimeEx", I2(nPort, (int)nTime)); }
VCX_API int Vcx_SetCurrentFrameNum(int nPort, unsigned n) { return Rec("Vcx_SetCurrentFrameNum", I2(nPort, (int)n)); }
VCX_API int Vcx_GetPlayedTime(int) { return 3; }
VCX_API int Vcx_GetPlayedTimeEx(int) { return 3000; }
VCX_API int Vcx_GetCurrentFrameNum(int) { return fakevcx::S().currentFrame; }
VCX_API int Vcx_GetFileTime(int) { return 4; }
VCX_API int Vcx_GetFileTotalFrames(int) { return fakevcx::S().totalFrames; }
VCX_API int Vcx_GetPictureSize(int nPort, int* pWidth, int* pHeight) {
  *pWidth = fakevcx::S().picWidth;
  *pHeight = fakevcx::S().picHeight;
  return Rec("Vcx_GetPictureSize", I(nPort));
}
VCX_API int Vcx_GetSystemTime(int nPort, VCX_SYSTEM_TIME* pTime) {
  *pTime = VCX_SYSTEM_TIME{2026, 12, 15, 7, 30, 1, 250};
  return Rec("Vcx_GetSystemTime", I(nPort));
}
VCX_API int Vcx_GetKeyFramePos(int nPort, unsigned v, unsigned t, VCX_FRAME_POS*) {
  return Rec("Vcx_GetKeyFramePos", I(nPort) + "," + I((int)v) + "," + I((int)t));
}
VCX_API int Vcx_GetNextKeyFramePos(int nPort, unsigned v, unsigned t, VCX_FRAME_POS*) {
  return Rec("Vcx_GetNextKeyFramePos", I(nPort) + "," + I((int)v) + "," + I((int)t));
}
VCX_API int Vcx_SetSycGroup(int nPort, unsigned nGroup) { return Rec("Vcx_SetSycGroup", I2(nPort, (int)nGroup)); }
VCX_API int Vcx_ThrowBFrameNum(int nPort, unsigned n) { return Rec("Vcx_ThrowBFrameNum", I2(nPort, (int)n)); }
VCX_API int Vcx_SkipErrorData(int nPort, int b) { return Rec("Vcx_SkipErrorData", I2(nPort, b)); }
VCX_API int Vcx_SetDisplayCallBackEx(int nPort, VCX_DisplayCallBackEx fn, void* pUser) {
  fakevcx::S().display = fn;
  fakevcx::S().displayUser = pUser;
  return Rec("Vcx_SetDisplayCallBackEx", I(nPort) + (fn ? ",fn" : ",0"));
}
VCX_API int Vcx_SetDecCallBackExMend(int nPort, VCX_DecCallBack fn, char*, int nDestSize, void* pUser) {
  fakevcx::S().dec = fn;
  fakevcx::S().decUser = pUser;
  return Rec("Vcx_SetDecCallBackExMend", I2(nPort, nDestSize));
}
VCX_API int Vcx_RegisterDrawFunEx(int nPort, int nRegion, VCX_DrawCallBack fn, void* pUser) {
  if (nRegion == 0 || nRegion == 1) {
    fakevcx::S().draw[nRegion] = fn;
    fakevcx::S().drawUser[nRegion] = pUser;
  }
  return Rec("Vcx_RegisterDrawFunEx", I2(nPort, nRegion));
}
VCX_API int Vcx_SetFileRefCallBack(int nPort, VCX_PortCallBack fn, void* pUser) {
  fakevcx::S().fileRef = fn;
  fakevcx::S().fileRefUser = pUser;
  return Rec("Vcx_SetFileRefCallBack", I(nPort));
}
VCX_API int Vcx_SetFileEndCallback(int nPort, VCX_PortCallBack fn, void* pUser) {
  fakevcx::S().fileEnd = fn;
  fakevcx::S().fileEndUser = pUser;
  return Rec("Vcx_SetFileEndCallback", I(nPort));
}
VCX_API int Vcx_SetEncTypeChangeCallBack(int nPort, VCX_PortCallBack, void*) {
  return Rec("Vcx_SetEncTypeChangeCallBack", I(nPort));
}
VCX_API int Vcx_SetCheckWatermarkCallBack(int nPort, VCX_WatermarkCallBack fn, void* pUser) {
  fakevcx::S().watermark = fn;
  fakevcx::S().watermarkUser = pUser;
  return Rec("Vcx_SetCheckWatermarkCallBack", I(nPort));
}
VCX_API int Vcx_SetDisplayRegion(int nPort, int nRegion, VCX_RECT* r, HWND hWnd, int bEnable) {
  std::string a = I2(nPort, nRegion);
  if (r) a += "," + I(r->left) + "," + I(r->top) + "," + I(r->right) + "," + I(r->bottom);
  return Rec("Vcx_SetDisplayRegion", a + (hWnd ? ",wnd," : ",0,") + I(bEnable));
}
VCX_API int Vcx_RefreshPlayEx(int nPort, int nRegion) { return Rec("Vcx_RefreshPlayEx", I2(nPort, nRegion)); }
VCX_API int Vcx_SetRotateAngle(int nPort, int nRegion, int nAngle) {
  return Rec("Vcx_SetRotateAngle", I(nPort) + "," + I(nRegion) + "," + I(nAngle));
}
VCX_API int Vcx_SetColor(int nPort, int nRegion, int b, int c, int s, int h) {
  return Rec("Vcx_SetColor", I2(nPort, nRegion) + "," + I(b) + "," + I(c) + "," + I(s) + "," + I(h));
}
VCX_API int Vcx_GetColor(int nPort, int nRegion, int* b, int* c, int* s, int* h) {
  if (b) *b = 64;
  if (c) *c = 64;
  if (s) *s = 64;
  if (h) *h = 64;
  return Rec("Vcx_GetColor", I2(nPort, nRegion));
}
VCX_API int Vcx_MotionFlow(int nPort, int nMode) { return Rec("Vcx_MotionFlow", I2(nPort, nMode)); }
VCX_API int Vcx_RenderPrivateData(int nPort, int nKind, int bShow) {
  return Rec("Vcx_RenderPrivateData", I(nPort) + "," + I(nKind) + "," + I(bShow));
}
VCX_API int Vcx_VIE_SetModuConfig(int nPort, int nModules, int bEnable) {
  return Rec("Vcx_VIE_SetModuConfig", I(nPort) + "," + I(nModules) + "," + I(bEnable));
}
VCX_API int Vcx_VIE_SetRegion(int nPort, int nRegion, VCX_RECT*) { return Rec("Vcx_VIE_SetRegion", I2(nPort, nRegion)); }
VCX_API int Vcx_VIE_SetParaConfig(int nPort, _VCX_VIE_DYNPARAM_*) { return Rec("Vcx_VIE_SetParaConfig", I(nPort)); }
// Snapshots and streams: recorded only.
VCX_API int Vcx_GetBMP(int nPort, char*, unsigned, unsigned* pSize) {
  if (pSize) *pSize = 0;
  return Rec("Vcx_GetBMP", I(nPort));
}
VCX_API int Vcx_GetJPEG(int nPort, char*, unsigned, unsigned* pSize) {
  if (pSize) *pSize = 0;
  return Rec("Vcx_GetJPEG", I(nPort));
}
VCX_API int Vcx_ConvertToBmp(char*, int, int w, int h, int, char*, int, int* pLen) {
  if (pLen) *pLen = 0;
  return Rec("Vcx_ConvertToBmp", I2(w, h));
}
VCX_API int Vcx_ConvertToBmpFile(char*, int, int w, int h, int, const char*) { return Rec("Vcx_ConvertToBmpFile", I2(w, h)); }
VCX_API int Vcx_ConvertToJpegFile(char*, int, int w, int h, int, const char*) { return Rec("Vcx_ConvertToJpegFile", I2(w, h)); }
VCX_API int Vcx_OpenStreamAdvanced(int nPort, int nKind, _VCX_SESSION_INFO_*, unsigned) {
  return Rec("Vcx_OpenStreamAdvanced", I2(nPort, nKind));
}
VCX_API int Vcx_InputData(int nPort, const char*, unsigned n) { return Rec("Vcx_InputData", I(nPort) + "," + I(static_cast<int>(n))); }
