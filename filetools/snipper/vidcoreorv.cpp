/*
 * Drives one engine port for the preview: requests go to the Vcx_ functions with m_nPort, and an
 * answer of 1 counts as success. The play state is kept here and not asked of the engine; it moves
 * only after the engine has agreed, so a refused call leaves the old state standing. Engine events
 * travel the other way: a callback gets this object as its user pointer and emits one of its
 * signals. A callback must be switched on through its setter before its signal can come.
 */
#include "vidcoreorv.h"

#include <cstdio>

#include "debuglog.h"

namespace {

// The callbacks run on the engine's threads and only emit.
void DisplayCallBack(VCX_DISPLAY_INFO*) {}
void DrawCallBack(int, HDC, void*) {}
void IvsDrawCallBack(int, HDC, VCX_FRAME_INFO*, VCX_DRAW_EXTRA*, void*) {}
void WatermarkCallBack(int, VCX_WATERMARK_INFO*, void*) {}
void FileEndCallBack(int, void*) {}
void EncTypeChangeCallBack(int, void*) {}

// With Qt's default connection a receiver living in another thread gets the signal through its own
// event loop, so the engine's thread does not run the window's code.
void FileRefCallBack(int, void* pUser) {
  if (pUser) emit static_cast<CVidcoreOrv*>(pUser)->Sig_FileRefDone();
}

void DecCallBack(int, char*, int, VCX_FRAME_INFO* pInfo, void* pUser, int) {
  // pInfo gives the block's type and pUser the object to emit from; without either one the block
  // goes unreported.
  if (!pUser || !pInfo) return;
  // Pictures only; sound blocks (101) and the rest pass.
  if (pInfo->nType == 1 || pInfo->nType == 3 || pInfo->nType == 7)
    emit static_cast<CVidcoreOrv*>(pUser)->Sig_DecCallBack();
}

// The engine answers -1 when it cannot tell; the window then sees 0.
unsigned Known(int value) { return value < 0 ? 0u : static_cast<unsigned>(value); }

}  // namespace

CVidcoreOrv::CVidcoreOrv() : QObject(nullptr) {
  // -1 stands for no port, the value that the guards on m_nPort test for.
  m_nPort = -1;
  Vcx_GetPort(&m_nPort);
  m_nPlayState = 0;
}

CVidcoreOrv::~CVidcoreOrv() {
  // The file is closed while the port is still held. The result is not looked at, so the port is
  // freed even when the engine refuses to close.
  CloseFile();
  if (m_nPort >= 0) {
    Vcx_FreePort(m_nPort);
    m_nPort = -1;
  }
}

// text is a printf format with one %d, filled with the port's last error. Call this straight after
// the failed call, before another engine call can replace that error. A line over 255 bytes is
// cut.
void CVidcoreOrv::LogFailure(const char* text) {
  char line[256];
  std::snprintf(line, sizeof line, text, Vcx_GetLastError(m_nPort));
  widgetry::DebugLine(QString::fromUtf8(line));
}

bool CVidcoreOrv::OpenFile(const char* szPath) {
  if (!szPath || m_nPort < 0) return false;
  if (Vcx_OpenFile(m_nPort, szPath) != 1) return false;
  // Opening does not start the picture: the state is 4 until Play or ReversePlay makes it 1.
  m_nPlayState = 4;
  return true;
}

bool CVidcoreOrv::CloseFile() {
  if (Vcx_CloseFile(m_nPort) != 1) return false;
  m_nPlayState = 0;
  return true;
}

bool CVidcoreOrv::Play(HWND hWnd) {
  if (m_nPort < 0) return false;
  if (Vcx_Play(m_nPort, hWnd) != 1) {
    LogFailure("CVidcoreOrv::Play() Vcx_Play dwErr=%d");
    return false;
  }
  m_nPlayState = 1;
  return true;
}

bool CVidcoreOrv::ReversePlay() {
  if (Vcx_ReversePlay(m_nPort) != 1) return false;
  // Reverse play also counts as 1, so GetPlayState does not tell the direction.
  m_nPlayState = 1;
  return true;
}

bool CVidcoreOrv::Pause() {
  if (Vcx_Pause(m_nPort, 1) != 1) {
    LogFailure("CVidcoreOrv::Pause() Vcx_Pause dwErr=%d");
    return false;
  }
  m_nPlayState = 2;
  return true;
}

// Both steps run whatever the first one answers. If the engine stops but the sound call fails
// while playing, the result is false and the state stays 1.
bool CVidcoreOrv::Stop() {
  const bool stopped = Vcx_Stop(m_nPort) == 1;
  // The sound is stopped in any case; the state follows only when both went.
  const bool soundOff = PlaySound(false, 0);
  if (!stopped || !soundOff) return false;
  m_nPlayState = 3;
  return true;
}

// A change of speed leaves the play state as it was.
bool CVidcoreOrv::Fast() { return Vcx_Fast(m_nPort) == 1; }
bool CVidcoreOrv::Slow() { return Vcx_Slow(m_nPort) == 1; }

bool CVidcoreOrv::GotoStart() {
  if (Vcx_SetCurrentFrameNum(m_nPort, 0) != 1) {
    LogFailure("CVidcoreOrv::GotoStart() Vcx_SetCurrentFrameNum dwErr=%d");
    return false;
  }
  return true;
}

bool CVidcoreOrv::GotoEnd() {
  // Frames count from 0, so the last one is the total less one: 249 in a file of 250.
  return Vcx_SetCurrentFrameNum(m_nPort, static_cast<unsigned>(Vcx_GetFileTotalFrames(m_nPort) - 1)) == 1;
}

bool CVidcoreOrv::OneByOne() { return Vcx_OneByOne(m_nPort) == 1; }
bool CVidcoreOrv::OneByOneBack() { return Vcx_OneByOneBack(m_nPort) == 1; }

// nVolume matters only when the sound goes on. False may also mean that the sound did start and
// only the volume was refused.
bool CVidcoreOrv::PlaySound(bool bOn, int nVolume) {
  if (!bOn) return Vcx_StopSoundShare(m_nPort) == 1;
  if (Vcx_PlaySoundShare(m_nPort) != 1) return false;
  // Only the low 16 bits reach the engine: 0xFFFF stays as it is, while 0x10000 becomes 0.
  return Vcx_SetVolume(m_nPort, static_cast<unsigned>(nVolume) & 0xFFFFu) == 1;
}

// Without a port these four answer 0 and do not ask the engine. A 0 can therefore mean the very
// start as well as an unknown value.
unsigned CVidcoreOrv::GetPlayedTime() { return m_nPort < 0 ? 0u : Known(Vcx_GetPlayedTime(m_nPort)); }
unsigned CVidcoreOrv::GetCurrentFrameNum() { return m_nPort < 0 ? 0u : Known(Vcx_GetCurrentFrameNum(m_nPort)); }
unsigned CVidcoreOrv::GetFileTime() { return m_nPort < 0 ? 0u : Known(Vcx_GetFileTime(m_nPort)); }
unsigned CVidcoreOrv::GetFileTotalFrames() { return m_nPort < 0 ? 0u : Known(Vcx_GetFileTotalFrames(m_nPort)); }

bool CVidcoreOrv::SetCurrentFrameNum(int nFrame) {
  return Vcx_SetCurrentFrameNum(m_nPort, static_cast<unsigned>(nFrame)) == 1;
}

bool CVidcoreOrv::SetTimePos(int nSeconds) {
  // The engine takes milliseconds: 90 seconds go out as 90000.
  if (Vcx_SetPlayedTimeEx(m_nPort, static_cast<unsigned>(nSeconds) * 1000u) != 1) {
    LogFailure("CVidcoreOrv::SetTimePos() Vcx_SetPlayedTimeEx dwErr=%d");
    return false;
  }
  return true;
}

int CVidcoreOrv::SetDisplayRegion(int nRegion, RECT rect, HWND hWnd, bool bEnable) {
  return Vcx_SetDisplayRegion(m_nPort, nRegion, &rect, hWnd, bEnable ? 1 : 0);
}

// Hands back the engine's own number and not a bool; callers must compare with 1.
int CVidcoreOrv::RefreshPlay() {
  const int result = Vcx_RefreshPlay(m_nPort);
  if (result != 1) LogFailure("CVidcoreOrv::RefreshPlay() Vcx_RefreshPlay dwErr=%d");
  return result;
}

// Turns ms into the file's own time by adding the first key picture's time, asks for the key
// picture there, and takes the base off again. With a first key at 5000 and ms 3200 it asks for
// 8200; an answer of 7400 gives 2400.
unsigned CVidcoreOrv::KeyTimeAtOrBefore(unsigned ms) {
  if (m_nPort < 0) return ms;
  // By time (type 2); the first key picture's time is the file's start.
  VCX_FRAME_POS first{}, at{};
  if (Vcx_GetKeyFramePos(m_nPort, 0, 2, &first) != 1) return ms;
  const unsigned base = static_cast<unsigned>(first.nFrameTime);
  if (Vcx_GetKeyFramePos(m_nPort, base + ms, 2, &at) != 1) return ms;
  const unsigned key = static_cast<unsigned>(at.nFrameTime) - base;
  // The subtraction is unsigned, so a key time below the base wraps to a huge number and fails
  // this test, as does a key later than asked. The result is thus never above ms.
  return key <= ms ? key : ms;
}

bool CVidcoreOrv::Opens(const char* szPath) {
  if (!szPath) return false;
  int port = -1;
  if (Vcx_GetPort(&port) != 1) return false;
  const bool ok = Vcx_OpenFile(port, szPath) == 1;
  // Only a file that did open is closed, but the trial port is freed either way.
  if (ok) Vcx_CloseFile(port);
  Vcx_FreePort(port);
  return ok;
}

int CVidcoreOrv::RefreshPlayEx(int nRegion) { return Vcx_RefreshPlayEx(m_nPort, nRegion); }

bool CVidcoreOrv::GetPictureSize(int* pWidth, int* pHeight) {
  return Vcx_GetPictureSize(m_nPort, pWidth, pHeight) == 1;
}

// Switching off passes null for both the function and the user pointer; the setters below do the
// same.
bool CVidcoreOrv::SetDisplayCallBack(bool bOn) {
  if (m_nPort < 0) return false;
  return Vcx_SetDisplayCallBackEx(m_nPort, bOn ? DisplayCallBack : nullptr, bOn ? this : nullptr) == 1;
}

bool CVidcoreOrv::RegisterDrawFun(bool bOn) {
  if (m_nPort < 0) return false;
  return Vcx_RegisterDrawFun(m_nPort, bOn ? DrawCallBack : nullptr, bOn ? this : nullptr) == 1;
}

bool CVidcoreOrv::RegisterIVSDrawFun(bool bOn) {
  if (m_nPort < 0) return false;
  return Vcx_RegisterIVSDrawFunCB(m_nPort, bOn ? IvsDrawCallBack : nullptr, bOn ? this : nullptr) == 1;
}

bool CVidcoreOrv::SetFileRefCallBack(bool bOn) {
  if (m_nPort < 0) return false;
  return Vcx_SetFileRefCallBack(m_nPort, bOn ? FileRefCallBack : nullptr, bOn ? this : nullptr) == 1;
}

bool CVidcoreOrv::SetCheckWatermarkCallBack(bool bOn) {
  if (m_nPort < 0) return false;
  return Vcx_SetCheckWatermarkCallBack(m_nPort, bOn ? WatermarkCallBack : nullptr, bOn ? this : nullptr) == 1;
}

// Sig_DecCallBack comes once for each picture block reported, so whatever is connected to it runs
// often during play.
bool CVidcoreOrv::SetDecCallBack(bool bOn) {
  if (m_nPort < 0) return false;
  return Vcx_SetDecCallBackExMend(m_nPort, bOn ? DecCallBack : nullptr, nullptr, 0, bOn ? this : nullptr) == 1;
}

bool CVidcoreOrv::SetFileEndCallback(bool bOn) {
  if (m_nPort < 0) return false;
  return Vcx_SetFileEndCallback(m_nPort, bOn ? FileEndCallBack : nullptr, bOn ? this : nullptr) == 1;
}

bool CVidcoreOrv::SetEncTypeChangeCallBack(bool bOn) {
  if (m_nPort < 0) return false;
  return Vcx_SetEncTypeChangeCallBack(m_nPort, bOn ? EncTypeChangeCallBack : nullptr, bOn ? this : nullptr) == 1;
}
