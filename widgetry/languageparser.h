// The process-wide language table through which every user text is found by key.
#pragma once
#include <QString>
#include <atomic>

#include "widgetry_export.h"

class TiXmlDocument;

// 1 simplified Chinese, 2 English; the loader treats any value but 1 as English.
typedef int LANGUAGETYPE;

class WIDGETRY_EXPORT CLanguageParser {
 public:
  CLanguageParser();
  ~CLanguageParser();
  CLanguageParser(const CLanguageParser&) = delete;
  CLanguageParser& operator=(const CLanguageParser&) = delete;

  static CLanguageParser* GetInstance();
  static bool DeleteInstance();

  bool LoadStringFile(int type);
  static bool FindString(const char* key, QString& out, QString defaultText);
  bool FindSingleString(const char* key, QString& out, QString defaultText);

  // Safe to call from any thread (render threads pick overlay fonts with it).
  static int CurrentLanguageType();
  // Font family for texts of the current language.
  static QString CurrentLanguageTypeStr();

  static std::atomic<CLanguageParser*> m_pInstance;

 private:
  // The fuzz target of the table reader.
  friend struct LanguageTableFuzz;
  bool SaveXMLToTempPath(QString path, void* data, unsigned long length);

  std::atomic<int> m_nLanguageType;
  TiXmlDocument* m_pDoc;
};
