// The preview player as Snipper's window sees it: open, play, pause, seek and
// the callbacks of one recording, whatever engine stands behind it.
#pragma once
#include "VcxApi.h"

typedef VCX_RECT RECT;

class CVidcoreBase {
 public:
  virtual ~CVidcoreBase() {}

  virtual bool OpenFile(const char* szPath) = 0;
  virtual bool CloseFile() = 0;
  // 0 nothing open, 1 playing, 2 paused, 3 stopped, 4 opened.
  virtual int GetPlayState() = 0;
  virtual bool Play(HWND hWnd) = 0;
  virtual bool ReversePlay() = 0;
  virtual bool Pause() = 0;
  virtual bool Stop() = 0;
  virtual bool Fast() = 0;
  virtual bool Slow() = 0;
  virtual bool GotoStart() = 0;
  virtual bool GotoEnd() = 0;
  virtual bool OneByOne() = 0;
  virtual bool OneByOneBack() = 0;
  virtual bool PlaySound(bool bOn, int nVolume) = 0;
  // Whole seconds and frame numbers; 0 when the engine cannot tell.
  virtual unsigned GetPlayedTime() = 0;
  virtual unsigned GetCurrentFrameNum() = 0;
  virtual unsigned GetFileTime() = 0;
  virtual unsigned GetFileTotalFrames() = 0;
  virtual bool SetCurrentFrameNum(int nFrame) = 0;
  virtual bool SetTimePos(int nSeconds) = 0;
  virtual int SetDisplayRegion(int nRegion, RECT rect, HWND hWnd, bool bEnable) = 0;
  virtual int RefreshPlay() = 0;
  virtual int RefreshPlayEx(int nRegion) = 0;
  virtual bool GetPictureSize(int* pWidth, int* pHeight) = 0;
  virtual bool SetDisplayCallBack(bool bOn) = 0;
  virtual bool RegisterDrawFun(bool bOn) = 0;
  virtual bool RegisterIVSDrawFun(bool bOn) = 0;
  virtual bool SetFileRefCallBack(bool bOn) = 0;
  virtual bool SetCheckWatermarkCallBack(bool bOn) = 0;
  virtual bool SetDecCallBack(bool bOn) = 0;
  virtual bool SetFileEndCallback(bool bOn) = 0;
  virtual bool SetEncTypeChangeCallBack(bool bOn) = 0;
};
