// One recording of a synchronised run as the display area keeps it.
#pragma once
#include <QString>
#include <cstdint>

#include "playhelper.h"

struct WND_FILE_INFO_SYNC {
  int nWndIndex = 0;  // play window 0 to 15
  int nPort = -1;
  QString strFilePath;
  FILE_INFO_SYNC stFileTime{};
  uint64_t nBeginStamp = 0;
  uint64_t nEndStamp = 0;
};
