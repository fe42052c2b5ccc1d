// The player's settings as one value record, carried between the main window
// and the settings dialog. The record checks nothing; the dialog maps any
// value it is given onto its controls.
#pragma once
#include <QString>

// Hot-key slots, in the order every user of the 19 codes keeps them.
enum PlayerHotKeySlot {
  HOTKEY_OpenFiles = 0,
  HOTKEY_OpenFolder,
  HOTKEY_OpenURL,
  HOTKEY_PlayOrPause,
  HOTKEY_Stop,
  HOTKEY_FrameForward,
  HOTKEY_FrameBackward,
  HOTKEY_Fast,
  HOTKEY_Slow,
  HOTKEY_RestoreSpeed,
  HOTKEY_VolumeUp,
  HOTKEY_VolumeDown,
  HOTKEY_GotoBegin,
  HOTKEY_GotoEnd,
  HOTKEY_CapPic,
  HOTKEY_FullScreen,
  HOTKEY_Exit,
  HOTKEY_RepeatAB,
  HOTKEY_FisheyeExpansion,
  HOTKEY_COUNT
};

// A hot-key code is a Qt key code plus these modifier bits.
constexpr int kHotKeyCtrl = 0x04000000;
constexpr int kHotKeyAlt = 0x08000000;
constexpr int kHotKeyShift = 0x02000000;

// The default code of each slot, pairwise different.
constexpr int kDefaultHotKeys[HOTKEY_COUNT] = {
    0x0400004F,  // Ctrl+O
    0x04000044,  // Ctrl+D
    0x04000055,  // Ctrl+U
    0x00000020,  // Space
    0x04000053,  // Ctrl+S
    0x01000014,  // Right
    0x01000012,  // Left
    0x05000014,  // Ctrl+Right
    0x05000012,  // Ctrl+Left
    0x04000052,  // Ctrl+R
    0x01000013,  // Up
    0x01000015,  // Down
    0x0400004B,  // Ctrl+K
    0x0400004A,  // Ctrl+J
    0x0100003A,  // F11
    0x04000046,  // Ctrl+F
    0x04000057,  // Ctrl+W
    0x04000043,  // Ctrl+C
    0x04000050,  // Ctrl+P
};

// The element name of each slot in the settings file.
constexpr const char* kHotKeySlotNames[HOTKEY_COUNT] = {
    "OpenFiles", "OpenFolder",   "OpenURL",   "PlayOrPause", "Stop",
    "FrameForward", "FrameBackward", "Fast",  "Slow",        "RestoreSpeed",
    "VolumeUp",  "VolumeDown",   "GotoBegin", "GotoEnd",     "CapPic",
    "FullScreen", "Exit",        "RepeatAB",  "FisheyeExpansion",
};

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
