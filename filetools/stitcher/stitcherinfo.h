// What Stitcher keeps of each listed file, stored with the row's file-name
// item under Qt::UserRole.
#pragma once
#include <QMetaType>
#include <cstdint>

class QLabel;

struct STITCHER_INFO {
  uint8_t bValid;        // 1 when Vidcore opened the file as it was added
  uint32_t dwFileTime;   // length in whole seconds; 0 when unknown or invalid
  uint32_t dwFileSize;   // the low 32 bits of the file's size
  char szFilePath[512];  // the path as local 8-bit text
  QLabel* pStatusLabel;  // the row's status picture
  int nRow;              // the row at the last rebuild of the merge list
};

Q_DECLARE_METATYPE(STITCHER_INFO)
