// The play control over one engine port playing one recording file, with
// fisheye correction on that port through CFecCtrl.
#pragma once
#include <cstdint>

#include "PlayControl.h"

class CFecCtrl;

class CFileVidcore : public CPlayControl {
 public:
  CFileVidcore();
  ~CFileVidcore() override;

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

  bool CheckFile(const QString& path);
  bool CloseFile();

  int Port() const { return m_nHandle; }
  uint32_t CaptureBufferCapacity() const { return m_nCaptureCapacity; }

  // The stream key as the engine takes it: the key's bytes, at most 16,
  // zero-padded to 16.
  static void KeyBlock(const char* key, char block[16]);

 private:
  void ReleasePlayResource();

  CFecCtrl* m_pFec = nullptr;
  unsigned char* m_pCaptureBuf = nullptr;
  uint32_t m_nCaptureCapacity = 0;
};

// File end: plays the file again from its start.
void FileEndCB(int port, void* user);
// File index built: nothing to do.
void FileRefCB(int port, void* user);
