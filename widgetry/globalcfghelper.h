// GlobalConfig.xml: the settings every program of the suite shares.
#pragma once
#include <QString>

#include "languageparser.h"
#include "widgetry_export.h"

struct AllGlobalConfig {
  LANGUAGETYPE nLanguageType;
};

class WIDGETRY_EXPORT GlobalCfgHelper {
 public:
  GlobalCfgHelper();
  ~GlobalCfgHelper();

  // True when the language type was read; the record is untouched otherwise.
  bool ReadConfigFile(QString path, AllGlobalConfig* config);
  // Replaces the file at once (a temporary file renamed over it). A file that
  // cannot be parsed is first kept beside it as "<name>.bak".
  bool WriteConfigFile(QString path, AllGlobalConfig* config);
};
