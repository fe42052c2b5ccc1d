// The settings store in-process: its file lies beside this test program,
// in a folder of its own.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>

#include "LangText.h"
#include "LocalConfig.h"

// Readable failures: texts as texts.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

// The settings object and the text language are shared by the whole process, so each test starts
// and ends without the object and without its file.
class LocalConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Released before the file is removed, so that the test's first Instance call builds a new
    // object instead of returning one left from earlier.
    CLocalConfig::Release();
    m_ini = QCoreApplication::applicationDirPath() + QStringLiteral("/LocalConfig.ini");
    QFile::remove(m_ini);
    LoadLangTable_en(QStringLiteral(":/Recaster/LanguageXML/Language_en.xml"));
    LoadLangTable_zh(QStringLiteral(":/Recaster/LanguageXML/Language_zh_chs.xml"));
    // 1033 is the Windows language id of US English; it stands in for the system's language, from
    // which a missing setting gets its first value.
    qputenv("SUITE_SYSTEM_LANGID", "1033");
  }
  void TearDown() override {
    CLocalConfig::Release();
    QFile::remove(m_ini);
    qunsetenv("SUITE_SYSTEM_LANGID");
    // Texts are looked up in a process-wide language, which would otherwise carry over into the
    // next test.
    SetTextLanguage(0);
  }
  void Store(const char* key, const QVariant& value) {
    // Local on purpose: the destructor writes the change out, so the value is in the file before
    // the test creates the settings object.
    QSettings s(m_ini, QSettings::IniFormat);
    s.setValue(QLatin1String(key), value);
  }
  QString Stored(const char* key) {
    QSettings s(m_ini, QSettings::IniFormat);
    // A missing key comes back as an empty string, which the password test relies on.
    return s.value(QLatin1String(key)).toString();
  }
  QString m_ini;
};

TEST_F(LocalConfigTest, SettersWriteAtOnceAndSwitchTheTexts) {
  CLocalConfig* config = CLocalConfig::Instance();
  ASSERT_NE(config, nullptr);
  EXPECT_EQ(CLocalConfig::SettingsPath(), m_ini);
  // Nothing is stored yet, so the 1 comes from the system language set in SetUp.
  EXPECT_EQ(config->GetLanguage(), 1);
  EXPECT_EQ(FindLangText(QStringLiteral("FMT_OK")), QStringLiteral("OK"));
  config->SetLanguage(0);
  EXPECT_EQ(Stored("SysCfg/Language"), QStringLiteral("0"));
  EXPECT_EQ(FindLangText(QStringLiteral("FMT_OK")), QString::fromUtf8("确定"));
  config->SetOutputDir(QStringLiteral("/srv/out"));
  EXPECT_EQ(Stored("SysCfg/OutputDir"), QStringLiteral("/srv/out"));
  EXPECT_EQ(config->GetOutputDir(), QStringLiteral("/srv/out"));
  config->SetGranularity(3000);
  EXPECT_EQ(Stored("SysCfg/Granularity"), QStringLiteral("3000"));
  EXPECT_EQ(config->GetGranularity(), 2047);
  // Checked again after the read: GetGranularity limits 3000 to 2047 for the caller but must not
  // write the limited value back.
  EXPECT_EQ(Stored("SysCfg/Granularity"), QStringLiteral("3000"));
  EXPECT_EQ(CLocalConfig::Instance(), config);
}

TEST_F(LocalConfigTest, StoredValuesAreReadAsText) {
  // Stored before the first Instance call, so the object meets these values when it is created.
  Store("SysCfg/Language", QStringLiteral("English"));
  Store("SysCfg/OutputDir", QStringLiteral("/data/converted"));
  Store("SysCfg/Granularity", QStringLiteral("10"));
  CLocalConfig* config = CLocalConfig::Instance();
  ASSERT_NE(config, nullptr);
  // A language that is no number is 0, Chinese; the file keeps its text.
  EXPECT_EQ(config->GetLanguage(), 0);
  EXPECT_EQ(Stored("SysCfg/Language"), QStringLiteral("English"));
  EXPECT_EQ(FindLangText(QStringLiteral("FMT_Tip")), QString::fromUtf8("提示"));
  EXPECT_EQ(config->GetOutputDir(), QStringLiteral("/data/converted"));
  EXPECT_EQ(config->GetGranularity(), 50);
  EXPECT_EQ(Stored("SysCfg/Granularity"), QStringLiteral("10"));
}

TEST_F(LocalConfigTest, TheDevicePasswordIsASettingNeverWritten) {
  CLocalConfig* config = CLocalConfig::Instance();
  ASSERT_NE(config, nullptr);
  EXPECT_EQ(config->GetDevicePassword(), QStringLiteral("80617"));
  // Each setter writes to the file, which gives a stray password the chance to appear there.
  config->SetLanguage(1);
  config->SetOutputDir(QStringLiteral("/tmp"));
  config->SetGranularity(100);
  EXPECT_TRUE(Stored("SysCfg/DevicePassword").isEmpty());
  QFile f(m_ini);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // Searches the raw text as well, so the key would be found under any section.
  EXPECT_FALSE(f.readAll().contains("DevicePassword"));
  f.close();

  // The old object has to go first; the next Instance call then makes one that finds the password
  // in the file, and that value replaces the built-in one.
  CLocalConfig::Release();
  Store("SysCfg/DevicePassword", QStringLiteral("site-wide"));
  EXPECT_EQ(CLocalConfig::Instance()->GetDevicePassword(), QStringLiteral("site-wide"));
}

}  // namespace
