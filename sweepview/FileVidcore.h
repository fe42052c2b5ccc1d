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

  PLAY_CONTROL_OVERRIDES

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
