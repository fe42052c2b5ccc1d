// The player's own settings and its persisted play list, kept in
// PlayerConfig.xml. The store holds no state: every call takes a path and a
// record.
#pragma once
#include <QList>
#include <QString>

#include "playerhotkeys.h"

class TiXmlElement;

// One persisted play-list entry.
struct PlaylistFileItem {
  int nMediaType = 0;  // 1 local file, 2 network URL, 0 unset
  QString strFilePath;
  bool bIsEncrypt = false;
  QString strDecryptKey;
  int nTransmitMode = 0;
  int nPort = 0;
  int nFilePlayProgress = 0;  // played time in whole seconds

  bool operator==(const PlaylistFileItem& o) const {
    return nMediaType == o.nMediaType && strFilePath == o.strFilePath && bIsEncrypt == o.bIsEncrypt &&
           strDecryptKey == o.strDecryptKey && nTransmitMode == o.nTransmitMode && nPort == o.nPort &&
           nFilePlayProgress == o.nFilePlayProgress;
  }
};

// The settings the store reads and writes. The main window fills the
// defaults (SetDefaults gives them) before reading.
struct PlayerConfigInfo {
  int nLanguage = 2;  // LANGUAGETYPE: 1 simplified Chinese, 2 English
  int nPlayLocateMode = 1;
  bool bExitKeepPlaylistFiles = true;
  bool bKeepPlayProgress = false;
  bool bAutoAddSimilarFileName = false;
  int nHotKeys[HOTKEY_COUNT] = {};
  QString strCapPicFolder;
  int nCapPicSaveType = 1;
  int nConCapPicMode = 0;
  int nConCapPicGap = 1;
  int nMaxConCapPicNum = 100;
  QList<PlaylistFileItem> listPlaylistFiles;

  // The values the player starts with; the capture folder is the program
  // folder followed by "/Screenshot/" in native separators.
  static void SetDefaults(PlayerConfigInfo* info, const QString& programFolder);
};

class CPlayerConfig {
 public:
  CPlayerConfig();
  ~CPlayerConfig();

  // True when the file parsed and has a root element; fields the file names
  // overwrite the record's, all others keep what the caller put there. A
  // file that exists but cannot be parsed is kept beside it as
  // "<name>.bak" before false is returned.
  bool ReadConfigFile(QString path, PlayerConfigInfo* info);
  // Builds the whole document, then replaces the file atomically.
  bool WriteConfigFile(QString path, PlayerConfigInfo* info);

  // Name of a hot key's element, by record slot.
  static const char* HotKeyName(int slot);

 private:
  bool ReadPlayerSetting(TiXmlElement* setting, PlayerConfigInfo* info);
  bool WritePlayerSetting(TiXmlElement* setting, PlayerConfigInfo* info);
  bool ReadPlaylistFiles(TiXmlElement* files, PlayerConfigInfo* info);
  bool WritePlaylistFiles(TiXmlElement* files, PlayerConfigInfo* info);
  TiXmlElement* NewTextElement(const char* name, const QString& text);
  TiXmlElement* NewIntElement(const char* name, int value);
};
