// One thing to open and one play-list entry; a plain value record.
#pragma once
#include <QString>

struct OpenInfo {
  int nMediaType = 0;  // 0 not stated, 1 local file, 2 network stream URL
  QString strPath;
  bool bEncrypted = false;
  QString strDecryptKey;
  bool bInfoKnown = false;
  int nTransmitMode = 0;
  int nPort = 0;

  bool operator==(const OpenInfo& o) const {
    return nMediaType == o.nMediaType && strPath == o.strPath && bEncrypted == o.bEncrypted &&
           strDecryptKey == o.strDecryptKey && bInfoKnown == o.bInfoKnown &&
           nTransmitMode == o.nTransmitMode && nPort == o.nPort;
  }
  bool operator!=(const OpenInfo& o) const { return !(*this == o); }
};
