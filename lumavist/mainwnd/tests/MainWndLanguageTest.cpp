// The main window's language: which table a start picks, a live switch that
// renews every text the window shows, and the two tables' keys. Also the
// progress arithmetic and the progress slider's pointer mapping.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QDomDocument>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "MainWndTestSupport.h"
#include "customplayerslider.h"
#include "globalcfghelper.h"
#include "languageparser.h"
#include "skinbutton.h"
#include "themedcontrols.h"

using A = LumavistDlgTestAccess;

namespace {

// Parses one table file into a key-to-text map. The expectations here are non-fatal, so a file
// that can't be opened or parsed is reported and the caller carries on with an empty or partial
// map.
QMap<QString, QString> Table(const char* name) {
  QMap<QString, QString> out;
  QFile file((QString::fromUtf8(LUMAVIST_LANGUAGE_DIR) + QStringLiteral("/")) + QLatin1String(name));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
  QDomDocument doc;
  EXPECT_TRUE(doc.setContent(&file)) << name;
  for (QDomElement e = doc.documentElement().firstChildElement(QStringLiteral("String")); !e.isNull();
       e = e.nextSiblingElement(QStringLiteral("String"))) {
    // QMap::insert overwrites silently, so a repeated key has to be caught before the insert or
    // the earlier text would vanish unnoticed.
    EXPECT_FALSE(out.contains(e.attribute(QStringLiteral("Key")))) << e.attribute(QStringLiteral("Key")).toStdString();
    out.insert(e.attribute(QStringLiteral("Key")), e.text());
  }
  return out;
}

// Every text, tool tip and menu entry the window now shows.
QStringList ShownTexts(CLumavistDlg* dlg) {
  QStringList out;
  for (QWidget* w : dlg->findChildren<QWidget*>()) {
    // Visibility is judged relative to the dialog, so widgets on hidden pages are left out even
    // though findChildren returns them.
    if (!w->isVisibleTo(dlg)) continue;
    if (auto* l = qobject_cast<QLabel*>(w)) out << l->text();
    if (!w->toolTip().isEmpty()) out << w->toolTip();
  }
  for (QMenu* m : A::Menus(dlg)) {
    out << m->title();
    for (QAction* a : m->actions()) out << a->text();
  }
  // Separators and labels without text yield empty strings, which would say nothing about the
  // language.
  out.removeAll(QString());
  return out;
}

}  // namespace

// QMap returns its keys sorted, so the comparison ignores the order of entries in the files. A new
// key has to go into both tables, and the count here must change with it.
TEST(LumavistTables, BothTablesHoldTheSame492Keys) {
  const QMap<QString, QString> en = Table("Language_en.xml"), zh = Table("Language_zh_chs.xml");
  EXPECT_EQ(en.size(), 492);
  EXPECT_EQ(en.keys(), zh.keys());
  for (auto it = en.cbegin(); it != en.cend(); ++it) {
    EXPECT_FALSE(it.value().trimmed().isEmpty()) << it.key().toStdString();
    // A key missing from the second table reads as an empty string, so this line names the key
    // that the list comparison above only shows as a difference.
    EXPECT_FALSE(zh.value(it.key()).trimmed().isEmpty()) << it.key().toStdString();
  }
}

class MainWndLanguage : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    CLumavistDlg::SetConfigFolder(dir.path());
    // The parser is a shared instance, so it is dropped before and after each test to keep a
    // language loaded by one test from reaching the next.
    CLanguageParser::DeleteInstance();
  }
  void TearDown() override {
    // The folder is set on the class, not on a dialog, and would otherwise still point at the
    // temporary directory after the fixture removes it.
    CLumavistDlg::SetConfigFolder(QString());
    qunsetenv("SUITE_SYSTEM_LANGID");
    CLanguageParser::DeleteInstance();
  }
  // Writes a player file with the given language. A failed ASSERT in here leaves only this helper,
  // so the calling test goes on.
  void WritePlayerConfig(int lang, bool dropLanguage) {
    PlayerConfigInfo info;
    PlayerConfigInfo::SetDefaults(&info, dir.path());
    info.nLanguage = lang;
    // Serves as a marker: cases without a player file expect 1, so reading 0 back proves that this
    // file was loaded.
    info.nPlayLocateMode = 0;
    CPlayerConfig store;
    const QString path = dir.filePath(QStringLiteral("PlayerConfig.xml"));
    ASSERT_TRUE(store.WriteConfigFile(path, &info));
    if (dropLanguage) {
      QFile f(path);
      ASSERT_TRUE(f.open(QIODevice::ReadOnly));
      QString xml = QString::fromUtf8(f.readAll());
      f.close();
      // Strips only the language element and leaves the marker setting, which separates a file
      // lacking a language from no file at all.
      xml.remove(QRegularExpression(QStringLiteral("<Language>[^<]*</Language>")));
      ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
      f.write(xml.toUtf8());
    }
  }
  QTemporaryDir dir;
};

// A player file decides alone: language 1 beats a global 2, and a file without the element gives 2
// even when the global file says 1. Without a player file the global value is taken, and with
// neither file the system id decides: 2052 gives 1, 1033 gives 2.
TEST_F(MainWndLanguage, FallBackRulePicksTheLanguage) {
  struct Case {
    int player;  // -1 no file, 0 file without a Language element, else its value
    int global;  // -1 no file
    int sysLang;
    int want;
    int wantLocate;  // the player file's other settings only when it was read
  } cases[] = {
      {1, 2, 1033, 1, 0},    {2, 1, 2052, 2, 0},   {0, 1, 2052, 2, 0},  {-1, 1, 1033, 1, 1},
      {-1, 2, 2052, 2, 1},   {-1, 3, 2052, 3, 1},  {-1, -1, 2052, 1, 1}, {-1, -1, 1033, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "player " << c.player << " global " << c.global << " sys " << c.sysLang);
    // All cases share one directory, so files left by the previous case must go first.
    QFile::remove(dir.filePath(QStringLiteral("PlayerConfig.xml")));
    QFile::remove(dir.filePath(QStringLiteral("GlobalConfig.xml")));
    // For case 0 the value 1 is written and then stripped, so the expected 2 can't have come from
    // the file.
    if (c.player >= 0) WritePlayerConfig(c.player == 0 ? 1 : c.player, c.player == 0);
    if (c.global >= 0) {
      GlobalCfgHelper helper;
      AllGlobalConfig g{c.global};
      ASSERT_TRUE(helper.WriteConfigFile(dir.filePath(QStringLiteral("GlobalConfig.xml")), &g));
    }
    qputenv("SUITE_SYSTEM_LANGID", QByteArray::number(c.sysLang));
    CLumavistDlg dlg;
    EXPECT_TRUE(dlg.LoadConfig());
    EXPECT_EQ(A::Config(&dlg).nLanguage, c.want);
    EXPECT_EQ(A::Config(&dlg).nPlayLocateMode, c.wantLocate);
  }
}

TEST_F(MainWndLanguage, LiveSwitchRenewsEveryShownText) {
  const QMap<QString, QString> en = Table("Language_en.xml"), zh = Table("Language_zh_chs.xml");
  // Keys whose text is the same in both tables are left out, since such a text can't show which
  // language is in force.
  QSet<QString> english, chinese;
  for (auto it = en.cbegin(); it != en.cend(); ++it)
    if (zh.value(it.key()) != it.value()) {
      english.insert(it.value());
      chinese.insert(zh.value(it.key()));
    }

  WritePlayerConfig(2, false);
  CLumavistDlg dlg;
  ASSERT_TRUE(dlg.Init());
  dlg.show();
  const auto count = [](const QStringList& shown, const QSet<QString>& table) {
    int n = 0;
    for (const QString& s : shown) n += table.contains(s);
    return n;
  };
  QStringList before = ShownTexts(&dlg);
  // The lower bound keeps the checks for leftovers from passing merely because few or no texts
  // were collected.
  EXPECT_GE(count(before, english), 25) << before.join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(count(before, chinese), 0);
  EXPECT_EQ(A::LanguageButton(&dlg)->toolTip(), QStringLiteral("English"));
  EXPECT_EQ(A::PlayState(&dlg)->text(), QStringLiteral("Ready"));

  // The title bar's button switches to Chinese and every table text follows.
  A::LanguageButton(&dlg)->click();
  EXPECT_EQ(A::Config(&dlg).nLanguage, 1);
  QStringList after = ShownTexts(&dlg);
  for (const QString& s : after) EXPECT_FALSE(english.contains(s)) << "still English: " << s.toStdString();
  EXPECT_GE(count(after, chinese), 25);
  EXPECT_EQ(A::LanguageButton(&dlg)->toolTip(), zh.value(QStringLiteral("IDS_MainWnd_LangChinese_SI")));

  // The language menu: the language in force does nothing; English switches back.
  EXPECT_FALSE(dlg.On_SwitchLanguage(A::LanguageAction(&dlg, 1)));
  EXPECT_TRUE(dlg.On_SwitchLanguage(A::LanguageAction(&dlg, 2)));
  after = ShownTexts(&dlg);
  for (const QString& s : after) EXPECT_FALSE(chinese.contains(s)) << "still Chinese: " << s.toStdString();
}

TEST_F(MainWndLanguage, LanguageThreeHidesTheButtonAndReadsEnglish) {
  GlobalCfgHelper helper;
  AllGlobalConfig g{3};
  ASSERT_TRUE(helper.WriteConfigFile(dir.filePath(QStringLiteral("GlobalConfig.xml")), &g));
  CLumavistDlg dlg;
  ASSERT_TRUE(dlg.Init());
  dlg.show();
  // A child of a hidden window is never visible, so this check means something only after show().
  EXPECT_FALSE(A::LanguageButton(&dlg)->isVisible());
  EXPECT_EQ(A::PlayState(&dlg)->text(), QStringLiteral("Ready"));
  // The toggle must leave 3 alone instead of moving to 1 or 2.
  dlg.On_ChangeLanguageCN_EN();
  EXPECT_EQ(A::Config(&dlg).nLanguage, 3);
}

// The product 86399 * 65535 is about 5.66 billion, beyond 32 bits. Divided by 86400 it gives
// 65534.24, which is truncated to 65534.
TEST(MainWndProgress, SixtyFourBitArithmeticForADayLongRecording) {
  // A day: 86400 s, 25 frames a second.
  EXPECT_EQ(A::ProgressOf(86399, 86400, 0, 0), 65534);
  EXPECT_EQ(A::ProgressOf(43200, 86400, 0, 0), 32767);
  // With no duration the frame numbers are used, counted from zero: frame 2159999 of 2160000
  // counts as the last and gives the full 65535.
  EXPECT_EQ(A::ProgressOf(0, 0, 2159999, 2160000), 65535);
  EXPECT_EQ(A::ProgressOf(0, 0, 1079999, 2160000), 32767);
  // A frame index equal to the frame count still yields 65535, not more.
  EXPECT_EQ(A::ProgressOf(0, 0, 1, 1), 65535);
  EXPECT_EQ(A::ProgressOf(5, 10, 0, 0), 32767);
  EXPECT_EQ(A::TimeText(86399), QStringLiteral("23:59:59"));
  // 90061 s is 25 h, 1 min and 1 s; hours run past 24 instead of wrapping.
  EXPECT_EQ(A::TimeText(90061), QStringLiteral("25:01:01"));
}

TEST(MainWndProgress, SliderPointerMapping) {
  CustomPlayerSlider slider;
  slider.Init();
  slider.SetMinimum(0);
  slider.SetMaximum(65535);
  slider.resize(516, 24);  // a 500-pixel groove
  slider.show();
  ASSERT_TRUE(WaitFor([&] { return slider.Groove()->width() == 500; }));
  const QRect g = slider.GetGrooveRect();
  EXPECT_EQ(g.left(), 8);
  EXPECT_EQ(g.top(), 13);
  EXPECT_EQ(g.height(), 8);
  // Starts at a nonzero value so that the 0 expected below proves the call wrote to it.
  unsigned v = 1;
  EXPECT_TRUE(slider.GetValueByPos(QPoint(8, 15), v));
  EXPECT_EQ(v, 0u);
  // Halfway along the groove, 250 * 65535 / 500 is 32767.5, truncated to 32767.
  EXPECT_TRUE(slider.GetValueByPos(QPoint(8 + 250, 15), v));
  EXPECT_EQ(v, 32767u);
  // The right end is inclusive: offset 500 maps to the maximum, while 501 is refused.
  EXPECT_TRUE(slider.GetValueByPos(QPoint(8 + 500, 15), v));
  EXPECT_EQ(v, 65535u);
  EXPECT_FALSE(slider.GetValueByPos(QPoint(8 + 501, 15), v));
  EXPECT_FALSE(slider.GetValueByPos(QPoint(7, 15), v));

  QSignalSpy press(&slider, &CustomPlayerSlider::Sig_MousePress), change(&slider, &CustomPlayerSlider::Sig_ChangeValue);
  // y = 13 is the top row of the groove, so this also tests that its edge accepts a click.
  QTest::mousePress(&slider, Qt::LeftButton, Qt::NoModifier, QPoint(8 + 250, 15 - 2));
  QTest::mouseRelease(&slider, Qt::LeftButton, Qt::NoModifier, QPoint(8 + 250, 15 - 2));
  EXPECT_EQ(press.count(), 1);
  ASSERT_EQ(change.count(), 1);
  EXPECT_EQ(change.at(0).at(0).toInt(), 32767);
  QTest::mousePress(&slider, Qt::LeftButton, Qt::NoModifier, QPoint(8 + 100, 15 + 6));  // 3 below the groove
  // This point lies inside the groove, so only the button can be why no further change is
  // signalled.
  QTest::mousePress(&slider, Qt::RightButton, Qt::NoModifier, QPoint(8 + 100, 16));
  EXPECT_EQ(change.count(), 1);

  // A value above the maximum is ignored, not clamped: the 32767 set by the click stays.
  slider.SetValue(70000);
  EXPECT_EQ(slider.GetValue(), 32767);
  // Setting B with no A places A at 0, so the repeat range always has a start.
  EXPECT_TRUE(slider.SetRepeatBPoint(40000));
  EXPECT_TRUE(slider.IsAPointSet());
  EXPECT_EQ(slider.GetAPoint(), 0u);
  EXPECT_TRUE(slider.APointLabel()->isVisibleTo(&slider));
  slider.SetActive(false);
  EXPECT_FALSE(slider.BPointLabel()->isVisibleTo(&slider));
  // Deactivating drops the repeat points instead of just hiding their labels, so B is still unset
  // after reactivation.
  slider.SetActive(true);
  EXPECT_FALSE(slider.IsBPointSet());
}
