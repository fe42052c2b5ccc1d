// The player's 19 hot keys: their slots in every record that holds them, the
// modifier bits of a hot-key code, the default codes and the slots' element
// names in the settings file.
#pragma once

// Slots of the hot keys, in the records' order.
enum PlayerHotKey {
  HOTKEY_OPENFILES = 0,
  HOTKEY_OPENFOLDER,
  HOTKEY_OPENURL,
  HOTKEY_PLAYORPAUSE,
  HOTKEY_STOP,
  HOTKEY_FRAMEFORWARD,
  HOTKEY_FRAMEBACKWARD,
  HOTKEY_FAST,
  HOTKEY_SLOW,
  HOTKEY_RESTORESPEED,
  HOTKEY_VOLUMEUP,
  HOTKEY_VOLUMEDOWN,
  HOTKEY_GOTOBEGIN,
  HOTKEY_GOTOEND,
  HOTKEY_CAPPIC,
  HOTKEY_FULLSCREEN,
  HOTKEY_EXIT,
  HOTKEY_REPEATAB,
  HOTKEY_FISHEYEEXPANSION,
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
