/*
 * Plays one recording through an engine port whose number, m_nHandle, goes into nearly every
 * engine call. OpenFile() takes the port, registers the callbacks, opens the file and hands over a
 * key if there is one; Play() then starts playback in a window, and the destructor undoes it all
 * through ReleasePlayResource(). The FEC_ methods forward to a CFecCtrl that FEC_Enable() creates,
 * and return false while there is none. Time and frame queries turn the engine's -1 into 0, so
 * callers cannot tell a failure from a real zero.
 */
#include "FileVidcore.h"

#include <QFile>
#include <cstdio>
#include <cstring>
#include <new>

#include "FecCtrl.h"
#include "VexLog.h"

// Works from the port alone; the object registered as the user pointer is not touched.
void FileEndCB(int port, void*) {
  VexLog("vexlog::FileEndCB\n");
  if (!Vcx_SetPlayPos(port, 0.0f)) VexLog("vexlog::FileEndCB Vcx_SetPlayPos Fail\n");
}

void FileRefCB(int, void*) {}

CFileVidcore::CFileVidcore() = default;

CFileVidcore::~CFileVidcore() { ReleasePlayResource(); }

void CFileVidcore::KeyBlock(const char* key, char block[16]) {
  // Clearing first supplies the padding: a 5-byte key leaves 11 zero bytes behind it. strnlen()
  // stops at 16, so a longer key is cut and a 16-byte key fills the block without a terminator.
  std::memset(block, 0, 16);
  if (key) std::memcpy(block, key, strnlen(key, 16));
}

bool CFileVidcore::OpenFile(const QString& path, int, bool encrypted, const char* key) {
  int port = -1;
  if (!Vcx_GetPort(&port)) return false;
  // Recorded before the steps that can fail, so that after a failed open the destructor still
  // finds the port and frees it.
  m_nHandle = port;
  // Both callbacks are registered before the file is opened, so they are in place by the time the
  // engine starts on it.
  if (!Vcx_SetFileRefCallBack(port, FileRefCB, this)) return false;
  if (!Vcx_SetFileEndCallback(port, FileEndCB, this)) return false;
  // 8-bit paths are UTF-8 here.
  const QByteArray path8 = QFile::encodeName(path);
  if (!Vcx_OpenFile(port, path8.constData())) return false;
  if (encrypted) {
    // The engine reads all 128 bits: a shorter key is padded, never read past.
    char block[17];
    KeyBlock(key, block);
    // The 17th byte is not part of the 128 bits; it ends the block as a string even when the key
    // fills all 16 bytes.
    block[16] = 0;
    Vcx_SetSecretKey(port, 1, block, 128);
  }
  VexLog("vexlog::Vcx_OpenFile Succ Port %d FileName %s \n", port, path8.constData());
  return true;
}

bool CFileVidcore::Play(HWND window) {
  if (!Vcx_Play(m_nHandle, window)) return false;
  VexLog("vexlog::Vcx_Play Succ %d %x\n", m_nHandle, static_cast<unsigned>(window));
  return true;
}

bool CFileVidcore::Pause(int pause) { return Vcx_Pause(m_nHandle, pause) != 0; }

bool CFileVidcore::Stop() {
  if (!m_pFec) return false;
  if (!Vcx_Stop(m_nHandle)) return false;
  VexLog("vexlog::Vcx_Stop Succ \n");
  return true;
}

bool CFileVidcore::OneByOne() { return Vcx_OneByOne(m_nHandle) != 0; }
bool CFileVidcore::OneByOneBack() { return Vcx_OneByOneBack(m_nHandle) != 0; }
bool CFileVidcore::Fast() { return Vcx_Fast(m_nHandle) != 0; }
bool CFileVidcore::Slow() { return Vcx_Slow(m_nHandle) != 0; }

bool CFileVidcore::RefreshPlayEx() {
  if (!Vcx_RefreshPlayEx(m_nHandle, 0)) {
    VexLog("vexlog::Vcx_RefreshPlayEx Fail %d\n", Vcx_GetLastError(m_nHandle));
    return false;
  }
  return true;
}

bool CFileVidcore::PlaySound() { return Vcx_PlaySound(m_nHandle) != 0; }
bool CFileVidcore::StopSound() { return Vcx_StopSound() != 0; }

bool CFileVidcore::SetVolume(int volume) {
  // Only the low 16 bits reach the engine, so keep the volume within 0 to 65535: 65536 would
  // arrive as 0.
  return Vcx_SetVolume(m_nHandle, static_cast<unsigned>(volume) & 0xFFFFu) != 0;
}

bool CFileVidcore::SetPlayedTimeEx(int milliseconds) {
  return Vcx_SetPlayedTimeEx(m_nHandle, static_cast<unsigned>(milliseconds)) != 0;
}

int CFileVidcore::GetFileTime() {
  const int seconds = Vcx_GetFileTime(m_nHandle);
  // The engine answers in seconds and this method in milliseconds, the unit of GetPlayedTimeEx():
  // 90 becomes 90000. The -1 is caught before the multiplication, which would make it -1000.
  return seconds == -1 ? 0 : seconds * 1000;
}

int CFileVidcore::GetPlayedTimeEx() {
  const int ms = Vcx_GetPlayedTimeEx(m_nHandle);
  return ms == -1 ? 0 : ms;
}

bool CFileVidcore::RegisterDrawFun(VCX_DrawCallBack callback, void* user) {
  return Vcx_RegisterDrawFun(m_nHandle, callback, user) != 0;
}

bool CFileVidcore::FEC_Enable() {
  // Created on first use and kept through FEC_Disable(), so enabling again reuses the same
  // controller. The nothrow form turns a failed allocation into a false result instead of an
  // exception.
  if (!m_pFec) {
    m_pFec = new (std::nothrow) CFecCtrl;
    if (!m_pFec) return false;
  }
  return m_pFec->Enable(m_nHandle);
}

bool CFileVidcore::FEC_Disable() { return m_pFec && m_pFec->Disable(); }

bool CFileVidcore::FEC_GetPort(int* subPort, tagFECPlaceType place, tagFECCorrectType correct) {
  return m_pFec && subPort && m_pFec->GetPort(subPort, place, correct);
}

bool CFileVidcore::FEC_DelPort(int subPort) { return m_pFec && m_pFec->DelPort(subPort); }

bool CFileVidcore::FEC_SetParam(int subPort, tagFECParam* param) {
  return m_pFec && param && m_pFec->UpdateFECParam(subPort, param);
}

bool CFileVidcore::FEC_GetParam(int subPort, tagFECParam* param) {
  return m_pFec && param && m_pFec->GetParam(subPort, param);
}

bool CFileVidcore::FEC_SetWnd(int subPort, HWND window) { return m_pFec && m_pFec->SetWnd(subPort, window); }

bool CFileVidcore::FEC_SetCallBack(int subPort, VCX_FECDrawCallBack callback, void* user) {
  return m_pFec && m_pFec->SetCallBack(subPort, callback, user);
}

bool CFileVidcore::FEC_Scan(int subPort, float step, float* x, float* y, tagFECPlaceType place) {
  return m_pFec && x && y && m_pFec->Scan(subPort, step, x, y, place);
}

bool CFileVidcore::FEC_PTZ2WindowEx(int ptzSubPort, int targetSubPort, float ptzX, float ptzY, float fromX,
                                    float fromY, float toX, float toY, float* x, float* y) {
  return m_pFec && x && y &&
         m_pFec->PTZ2WindowEx(ptzSubPort, targetSubPort, ptzX, ptzY, fromX, fromY, toX, toY, x, y);
}

bool CFileVidcore::FEC_GetCurrentPTZPort(float x, float y, int* subPort) {
  return m_pFec && subPort && m_pFec->GetCurrentPTZPort(x, y, subPort);
}

bool CFileVidcore::FEC_SetCurrentPTZPort(int subPort) { return m_pFec && m_pFec->SetCurrentPTZPort(subPort); }

bool CFileVidcore::FEC_Capture(int subPort, int format, const char* path) {
  return m_pFec && path && m_pFec->Capture(subPort, format, path);
}

bool CFileVidcore::FEC_SetPTZOutLineShowMode(int mode) { return m_pFec && m_pFec->SetPTZOutLineShowMode(mode); }

bool CFileVidcore::CaptureToFile(int bmp, const char* path) {
  if (!path) return false;
  int width = 0, height = 0;
  if (!Vcx_GetPictureSize(m_nHandle, &width, &height)) return false;
  if (width <= 0 || height <= 0) return false;
  // Allows ten bytes per pixel. The product is formed in 64 bits because large pictures exceed 32:
  // 1920 x 1080 needs 20,736,000 bytes, while 30000 x 20000 needs 6,000,000,000 and is refused
  // below.
  const uint64_t needed64 = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 10u;
  if (needed64 > 0xFFFFFFFFu) return false;
  const uint32_t needed = static_cast<uint32_t>(needed64);
  // The buffer is kept between captures and only grows, so a smaller picture reuses it. Pointer
  // and capacity are cleared together, so they still agree if the new allocation fails.
  if (m_pCaptureBuf && m_nCaptureCapacity < needed) {
    delete[] m_pCaptureBuf;
    m_pCaptureBuf = nullptr;
    m_nCaptureCapacity = 0;
  }
  if (!m_pCaptureBuf) {
    m_pCaptureBuf = new (std::nothrow) unsigned char[needed];
    if (!m_pCaptureBuf) return false;
    m_nCaptureCapacity = needed;
  }
  unsigned length = 0;
  char* buffer = reinterpret_cast<char*>(m_pCaptureBuf);
  // On success, length holds the number of bytes to write, which can be far less than the buffer
  // size.
  const int got = bmp ? Vcx_GetBMP(m_nHandle, buffer, m_nCaptureCapacity, &length)
                      : Vcx_GetJPEG(m_nHandle, buffer, needed, &length);
  if (!got) {
    VexLog("Vcx_GetBMP Failed %d", Vcx_GetLastError(m_nHandle));
    return false;
  }
  FILE* f = std::fopen(path, "wb+");
  if (!f) return false;
  std::fseek(f, 0, SEEK_SET);
  // A file cut short is no snapshot: a short write, or one that fails when
  // the buffer is flushed at close, is a failure.
  bool whole = std::fwrite(m_pCaptureBuf, 1, length, f) == length;
  if (!whole) VexLog("CapOnePic fail");
  if (std::fclose(f) != 0) whole = false;
  return whole;
}

bool CFileVidcore::GetPictureSize(int* width, int* height) {
  return Vcx_GetPictureSize(m_nHandle, width, height) != 0;
}

int CFileVidcore::GetCurrentFrameNum() {
  const int n = Vcx_GetCurrentFrameNum(m_nHandle);
  return n == -1 ? 0 : n;
}

int CFileVidcore::GetFileTotalFrames() {
  const int n = Vcx_GetFileTotalFrames(m_nHandle);
  return n == -1 ? 0 : n;
}

bool CFileVidcore::RenderPrivateData(int mask) {
  // Each bit sets its overlay explicitly on or off, so one call fixes all three: mask 5 turns on
  // the first and third and turns off the second. The engine's answers are ignored.
  Vcx_RenderPrivateData(m_nHandle, VCX_RENDER_ANA_INTEL_DATA, (mask & 1) ? 1 : 0);
  Vcx_RenderPrivateData(m_nHandle, VCX_RENDER_MD, (mask & 2) ? 1 : 0);
  Vcx_RenderPrivateData(m_nHandle, VCX_RENDER_ADD_POS, (mask & 4) ? 1 : 0);
  return true;
}

bool CFileVidcore::CheckFile(const QString& path) {
  if (path.isEmpty()) return false;
  int port = -1;
  if (!Vcx_GetPort(&port)) return false;
  // Call this only while no file is open here: the handle is overwritten by the trial port and
  // ends at -1.
  m_nHandle = port;
  // The encoded name is a temporary that lives until the end of this statement, long enough for
  // the call.
  const bool opened = Vcx_OpenFile(port, QFile::encodeName(path).constData()) != 0;
  // The trial port is freed whether or not the file opened. A failed close or free is logged but
  // does not change the answer, which is only about opening.
  if (opened && !Vcx_CloseFile(port))
    VexLog("vexlog::CheckFile Vcx_CloseFile Fail %d\n", Vcx_GetLastError(port));
  if (!Vcx_FreePort(port)) VexLog("vexlog::CheckFile Vcx_FreePort Fail %d\n", Vcx_GetLastError(port));
  m_nHandle = -1;
  return opened;
}

bool CFileVidcore::CloseFile() {
  // A failure in either step keeps m_nHandle, so the port is still known to the destructor.
  if (!Vcx_CloseFile(m_nHandle)) return false;
  if (!Vcx_FreePort(m_nHandle)) return false;
  VexLog("vexlog::Vcx_CloseFile Succ Vcx_FreePort Succ %d\n", m_nHandle);
  m_nHandle = -1;
  return true;
}

void CFileVidcore::ReleasePlayResource() {
  if (m_nHandle != -1) {
    VexLog("vexlog::ReleasePlayResource In");
    // Teardown runs from the dependent parts to the port: correction, sound, playback, file, and
    // the port number last because the earlier calls need it. A failed step is logged and the rest
    // still run.
    if (m_pFec) {
      if (!m_pFec->Disable()) VexLog("vexlog::ReleasePlayResource DisableFEC Fail \n");
      delete m_pFec;
      m_pFec = nullptr;
    }
    Vcx_StopSound();
    if (!Vcx_Stop(m_nHandle))
      VexLog("vexlog::ReleasePlayResource Vcx_Stop Fail %d\n", Vcx_GetLastError(m_nHandle));
    if (!Vcx_CloseFile(m_nHandle))
      VexLog("vexlog::ReleasePlayResource Vcx_CloseFile Fail %d\n", Vcx_GetLastError(m_nHandle));
    if (!Vcx_FreePort(m_nHandle))
      VexLog("vexlog::ReleasePlayResource Vcx_FreePort Fail %d\n", Vcx_GetLastError(m_nHandle));
    VexLog("vexlog::ReleasePlayResource Out");
  }
  delete m_pFec;  // a controller without a port: nothing to disable
  m_pFec = nullptr;
  // Freed outside the port check because the buffer can outlast the port: CloseFile() resets the
  // handle but leaves the buffer.
  delete[] m_pCaptureBuf;
  m_pCaptureBuf = nullptr;
  m_nCaptureCapacity = 0;
}
