// The converter's own settings, LocalConfig.ini: text language, default output
// folder and default package size of live-stream conversion.
#pragma once
#include <QString>

class QSettings;
class QVariant;

class CLocalConfig {
 public:
  // The one settings object; null when the settings file could not be opened
  // at its creation (later calls return the object, which then stores nothing).
  static CLocalConfig* Instance();
  static void Release();

  bool Load();

  void SetLanguage(int language);
  int GetLanguage() const { return m_nLanguage; }
  void SetOutputDir(const QString& dir);
  QString GetOutputDir() const { return m_strOutputDir; }
  void SetGranularity(int granularity);
  // The package size within 50..2047; the stored value is left as it is.
  int GetGranularity();
  // The password the stream page offers for a new device; never stored.
  QString GetDevicePassword() const;

  // Beside the program, or under $XDG_CONFIG_HOME/Recaster/ when the program's
  // folder cannot be written.
  static QString SettingsPath();

 private:
  CLocalConfig();
  ~CLocalConfig();
  CLocalConfig(const CLocalConfig&) = delete;
  CLocalConfig& operator=(const CLocalConfig&) = delete;

  void Write(const QString& key, const QVariant& value);

  QString m_strOutputDir;
  int m_nLanguage = 0;
  int m_nGranularity = 100;
  QSettings* m_pSettings = nullptr;
};
