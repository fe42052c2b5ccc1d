// The preview player over one port of the engine, taken when it is made and
// freed when it goes. Its callbacks only tell the window, by signal, that a
// picture was decoded or the file's index is whole.
#pragma once
#include <QObject>

#include "vidcorebase.h"

class CVidcoreOrv : public QObject, public CVidcoreBase {
  Q_OBJECT

 public:
  CVidcoreOrv();
  ~CVidcoreOrv() override;

  bool OpenFile(const char* szPath) override;
  bool CloseFile() override;
  int GetPlayState() override { return m_nPlayState; }
  bool Play(HWND hWnd) override;
  bool ReversePlay() override;
  bool Pause() override;
  bool Stop() override;
  bool Fast() override;
  bool Slow() override;
  bool GotoStart() override;
  bool GotoEnd() override;
  bool OneByOne() override;
  bool OneByOneBack() override;
  bool PlaySound(bool bOn, int nVolume) override;
  unsigned GetPlayedTime() override;
  unsigned GetCurrentFrameNum() override;
  unsigned GetFileTime() override;
  unsigned GetFileTotalFrames() override;
  bool SetCurrentFrameNum(int nFrame) override;
  bool SetTimePos(int nSeconds) override;
  int SetDisplayRegion(int nRegion, RECT rect, HWND hWnd, bool bEnable) override;
  int RefreshPlay() override;
  int RefreshPlayEx(int nRegion) override;
  bool GetPictureSize(int* pWidth, int* pHeight) override;
  bool SetDisplayCallBack(bool bOn) override;
  bool RegisterDrawFun(bool bOn) override;
  bool RegisterIVSDrawFun(bool bOn) override;
  bool SetFileRefCallBack(bool bOn) override;
  bool SetCheckWatermarkCallBack(bool bOn) override;
  bool SetDecCallBack(bool bOn) override;
  bool SetFileEndCallback(bool bOn) override;
  bool SetEncTypeChangeCallBack(bool bOn) override;

  int GetPort() const { return m_nPort; }
  // The time (ms from the first key picture) of the key picture at or
  // before ms, from the open file's index; ms itself when there is none.
  unsigned KeyTimeAtOrBefore(unsigned ms);
  // Whether the engine opens the file, tried on a port of its own so that
  // the file open here stays as it is.
  static bool Opens(const char* szPath);

 signals:
  bool Sig_DecCallBack();
  bool Sig_FileRefDone();

 private:
  // One debug line: the operation, the engine function and its error number.
  void LogFailure(const char* text);

  int m_nPort = -1;
  int m_nPlayState = 0;
};
