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

  // The one folder of settings the whole suite shares when a program's own
  // folder is not used: $XDG_CONFIG_HOME/Lumavist (~/.config/Lumavist when
  // that is not set). Not made here.
  static QString SuiteConfigFolder();
  // The language of a tool whose command line named none: the type in
  // GlobalConfig.xml beside the program, else in the suite's folder, taken as
  // it stands; without either, 1 on a system whose default language is 2052
  // (Chinese, China), else 2.
  static LANGUAGETYPE StartLanguage();
};
