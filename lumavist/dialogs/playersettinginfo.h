// The player's settings as one value record, carried between the main window
// and the settings dialog. The record checks nothing; the dialog maps any
// value it is given onto its controls.
#pragma once
#include <QString>

#include "../config/playerhotkeys.h"

struct PlayerSettingInfo {
  int nTopMode = 0;         // 0 never on top, 1 while playing, 2 always
  int nPlayLocateMode = 1;  // 0 by time stamp, 1 by frame number
  bool bExitKeepPlaylistFiles = false;
  bool bKeepPlayProgress = false;
  bool bAutoAddSimilarFileName = false;
  bool bAutoShowGuide = false;
  QString strCapPicFolder = QStringLiteral("c:\\");
  int nCapPicSaveType = 0;  // 0 BMP, 1 JPEG
  int nConCapPicMode = 0;   // 0 by time (seconds), 1 by frame index
  int nConCapPicGap = 1;
  int nMaxConCapPicNum = 100;
  int nHotKeys[HOTKEY_COUNT];

  PlayerSettingInfo() {
    for (int i = 0; i < HOTKEY_COUNT; ++i) nHotKeys[i] = kDefaultHotKeys[i];
  }
};
