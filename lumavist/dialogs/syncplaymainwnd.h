// What the synchronised-playback timelines ask of the main window.
#pragma once

class SyncPlayMainWnd {
 public:
  virtual ~SyncPlayMainWnd() = default;
  // The display area's selected play window, 0 without one.
  virtual int GetSelWndIndex() = 0;
  // 1 playing, 2 paused, 3 stopped, 0 without a display area.
  virtual int GetPlayState() = 0;
  virtual bool On_PlayOrPause() = 0;
  virtual bool IsSyncPlay() = 0;
};
