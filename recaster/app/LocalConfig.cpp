/*
 * Keeps the converter's settings in one shared object backed by an INI file. Instance() creates
 * the object and runs Load(), which picks and opens the file, stores defaults for a missing
 * language, output folder or granularity, and passes the language on to the text tables. Each
 * setter updates its member, then writes and syncs its key at once; without an open file it
 * changes nothing.
 */
#include "LocalConfig.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <unistd.h>

#include "LangText.h"
#include "SysLang.h"

namespace {

const char kKeyLanguage[] = "SysCfg/Language";
const char kKeyOutputDir[] = "SysCfg/OutputDir";
const char kKeyGranularity[] = "SysCfg/Granularity";
const char kKeyDevicePassword[] = "SysCfg/DevicePassword";
// The stream page's password for a device not yet entered; a setting may
// replace it, and the program writes none.
const char kDefaultDevicePassword[] = "80617";
const char kFileName[] = "LocalConfig.ini";

CLocalConfig* g_pInstance = nullptr;

// Creating a file in a folder takes both write and search permission, hence the two flags.
bool WritableFolder(const QString& dir) {
  return !dir.isEmpty() && ::access(QFile::encodeName(dir).constData(), W_OK | X_OK) == 0;
}

QString UserFolder() {
  QString base = QFile::decodeName(qgetenv("XDG_CONFIG_HOME"));
  // A relative XDG_CONFIG_HOME is ignored, as the XDG rules ask; the path would otherwise depend
  // on the working directory.
  if (base.isEmpty() || !QDir::isAbsolutePath(base)) base = QDir::homePath() + QStringLiteral("/.config");
  return base + QStringLiteral("/Recaster");
}

}  // namespace

CLocalConfig::CLocalConfig() : m_strOutputDir(QDir::homePath()) {}

CLocalConfig::~CLocalConfig() { delete m_pSettings; }

CLocalConfig* CLocalConfig::Instance() {
  // A failed first load answers null once; the object stays and stores nothing.
  if (g_pInstance) return g_pInstance;
  g_pInstance = new CLocalConfig();
  return g_pInstance->Load() ? g_pInstance : nullptr;
}

// Pointers handed out by Instance() dangle after this; the next Instance() builds a new object and
// reads the file again.
void CLocalConfig::Release() {
  delete g_pInstance;
  g_pInstance = nullptr;
}

QString CLocalConfig::SettingsPath() {
  const QString appDir = QCoreApplication::applicationDirPath();
  if (WritableFolder(appDir)) return appDir + QLatin1Char('/') + QLatin1String(kFileName);
  return UserFolder() + QLatin1Char('/') + QLatin1String(kFileName);
}

bool CLocalConfig::Load() {
  if (!m_pSettings) {
    const QString path = SettingsPath();
    // The folder under the user's configuration may not exist yet on a first run.
    if (!QDir().mkpath(QFileInfo(path).path())) return false;
    m_pSettings = new QSettings(path, QSettings::IniFormat);
    if (m_pSettings->status() != QSettings::NoError) {
      // Back to null, the sign by which the setters know that there is nowhere to store.
      delete m_pSettings;
      m_pSettings = nullptr;
      return false;
    }
  }
  QSettings& s = *m_pSettings;
  // On a first run the ID 2052 gives 0 and any other 1; the result is stored, so later changes of
  // the system language have no effect.
  if (!s.contains(QLatin1String(kKeyLanguage))) {
    m_nLanguage = Suite_GetSystemDefaultLangID() == 2052 ? 0 : 1;
    s.setValue(QLatin1String(kKeyLanguage), m_nLanguage);
  } else {
    m_nLanguage = s.value(QLatin1String(kKeyLanguage)).toString().toInt();  // not a number: 0
  }
  SetTextLanguage(m_nLanguage);

  if (!s.contains(QLatin1String(kKeyOutputDir)))
    s.setValue(QLatin1String(kKeyOutputDir), m_strOutputDir);
  else
    m_strOutputDir = s.value(QLatin1String(kKeyOutputDir)).toString();

  if (!s.contains(QLatin1String(kKeyGranularity)))
    s.setValue(QLatin1String(kKeyGranularity), m_nGranularity);
  else
    m_nGranularity = s.value(QLatin1String(kKeyGranularity)).toString().toInt();
  s.sync();
  return true;
}

void CLocalConfig::Write(const QString& key, const QVariant& value) {
  m_pSettings->setValue(key, value);
  m_pSettings->sync();
}

void CLocalConfig::SetLanguage(int language) {
  if (!m_pSettings) return;
  m_nLanguage = language;
  Write(QLatin1String(kKeyLanguage), language);
  SetTextLanguage(language);
}

void CLocalConfig::SetOutputDir(const QString& dir) {
  if (!m_pSettings) return;
  m_strOutputDir = dir;
  Write(QLatin1String(kKeyOutputDir), dir);
}

void CLocalConfig::SetGranularity(int granularity) {
  if (!m_pSettings) return;
  m_nGranularity = granularity;
  Write(QLatin1String(kKeyGranularity), granularity);
}

// Clamps to 50..2047 on reading, in memory only: a stored 5000 comes back as 2047 and 10 as 50,
// while the file keeps its number.
int CLocalConfig::GetGranularity() {
  if (m_nGranularity >= 2048) m_nGranularity = 2047;
  if (m_nGranularity < 50) m_nGranularity = 50;
  return m_nGranularity;
}

QString CLocalConfig::GetDevicePassword() const {
  if (!m_pSettings) return QLatin1String(kDefaultDevicePassword);
  return m_pSettings->value(QLatin1String(kKeyDevicePassword), QLatin1String(kDefaultDevicePassword))
      .toString();
}
