// The three kinds of publishing task.
#pragma once

enum EFILEITEMTYPE {
  FILE_ITEM_LOCAL = 0,    // a local recording file
  FILE_ITEM_STREAM = 1,   // a network stream pulled over RTSP
  FILE_ITEM_DESKTOP = 2,  // the captured desktop
};
