// The settings dialog shown under X and driven as a user would; what it
// stores is read back from LocalConfig.ini. The folder picker is the real
// one, answered as a user would.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTimer>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QTest>

#include "DialogTestSupport.h"
#include "SystemSettingDlg.h"

namespace {

// Answers the folder picker once it is up: an empty folder cancels it.
void WhenPickerShown(const QString& folder, QString* title) {
  auto* timer = new QTimer();
  QObject::connect(timer, &QTimer::timeout, [timer, folder, title] {
    auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    // Ticks that come before the picker is up find no QFileDialog and leave the timer running for
    // another try 20 ms later.
    if (!dlg) return;
    timer->stop();
    // The lambda runs as this timer's own slot, so deletion waits for the event loop; deleting it
    // here would destroy the captures still used below.
    timer->deleteLater();
    *title = dlg->windowTitle();
    if (folder.isEmpty()) {
      dlg->reject();
      return;
    }
    dlg->setDirectory(folder);
    // QFileDialog::accept is protected, so it is called by name through the meta-object.
    QMetaObject::invokeMethod(dlg, "accept");
  });
  timer->start(20);
}

// Each test stores its starting values, calls Open, acts on the widgets found there and reads the
// file back. Open may be called again within one test.
class SettingsDlgTest : public RecasterDialogTest {
 protected:
  // Returns void because the ASSERT_ macros leave the function without a value.
  void Open() {
    ASSERT_NE(CLocalConfig::Instance(), nullptr);
    // A second Open destroys the previous dialog here, and the widget pointers are then looked up
    // afresh.
    m_dlg.reset(new SystemSettingDlg());
    ASSERT_TRUE(m_dlg->Init());
    m_dlg->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_dlg.get()));
    slider = m_dlg->findChild<QSlider*>();
    // The two edits are told apart by their read-only state: the saving path cannot be typed into,
    // the size can. The conditional yields the member itself, so the assignment lands in it.
    for (QLineEdit* e : m_dlg->findChildren<QLineEdit*>()) (e->isReadOnly() ? output : size) = e;
    for (QRadioButton* r : m_dlg->findChildren<QRadioButton*>())
      (r->text() == QLatin1String("English") ? english : chinese) = r;
    // Buttons are recognised by their pixel size: 79x24 for OK and Cancel, 30x23 for browse. A
    // change to these sizes in the dialog must be repeated here.
    const QList<CSkinButton*> bottom = SkinButtons(m_dlg.get(), QSize(79, 24));
    const QList<CSkinButton*> browseButtons = SkinButtons(m_dlg.get(), QSize(30, 23));
    ASSERT_TRUE(slider && size && output && english && chinese);
    // The counts are checked first because QList::at needs a valid index. OK must come before
    // Cancel in the list.
    ASSERT_EQ(bottom.size(), 2);
    ASSERT_EQ(browseButtons.size(), 1);
    ok = bottom.at(0);
    cancel = bottom.at(1);
    browse = browseButtons.at(0);
  }
  void Click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center()); }
  void TypeInSize(const QString& keys) {
    size->setFocus();
    // With the old text selected, the first key replaces it. Empty keys send nothing, so the old
    // text stays, still selected.
    size->selectAll();
    QTest::keyClicks(size, keys);
  }

  std::unique_ptr<SystemSettingDlg> m_dlg;
  // These widgets are children of the dialog and die with it, so they are valid only until m_dlg
  // is reset.
  QSlider* slider = nullptr;
  QLineEdit* size = nullptr;
  QLineEdit* output = nullptr;
  QRadioButton* chinese = nullptr;
  QRadioButton* english = nullptr;
  CSkinButton* ok = nullptr;
  CSkinButton* cancel = nullptr;
  CSkinButton* browse = nullptr;
};

TEST_F(SettingsDlgTest, ShowsTheStoredValuesAndItsFrame) {
  Store("SysCfg/Language", 1);
  Store("SysCfg/OutputDir", QStringLiteral("/srv/recordings"));
  Store("SysCfg/Granularity", 700);
  Open();
  EXPECT_EQ(m_dlg->size(), QSize(400, 200));
  EXPECT_TRUE(english->isChecked());
  EXPECT_FALSE(chinese->isChecked());
  EXPECT_EQ(slider->minimum(), 50);
  EXPECT_EQ(slider->maximum(), 2047);
  EXPECT_EQ(slider->value(), 700);
  EXPECT_EQ(size->text(), QStringLiteral("700"));
  EXPECT_EQ(output->text(), QStringLiteral("/srv/recordings"));
  EXPECT_EQ(chinese->text(), QString::fromUtf8("中文"));
  QStringList labels;
  for (QLabel* l : m_dlg->findChildren<QLabel*>()) labels << l->text();
  for (const char* text : {"Language:", "Default Package Size:", "Default Saving Path:", "MB",
                           "System Configuration"})
    EXPECT_TRUE(labels.contains(QLatin1String(text))) << text;
}

// 10 lies under the slider's minimum of 50, so both widgets show 50, and OK replaces the stored 10
// with it.
TEST_F(SettingsDlgTest, ALowStoredSizeShowsAndSaves50) {
  Store("SysCfg/Granularity", 10);
  Open();
  EXPECT_EQ(slider->value(), 50);
  EXPECT_EQ(size->text(), QStringLiteral("50"));
  Click(ok);
  EXPECT_EQ(m_dlg->result(), QDialog::Accepted);
  EXPECT_EQ(Stored("SysCfg/Granularity"), QStringLiteral("50"));
}

// The steps build on one another: what an edit does depends on where the previous step left the
// slider.
TEST_F(SettingsDlgTest, SliderAndEditKeepInStep) {
  Store("SysCfg/Granularity", 100);
  Open();
  // A first typed digit below the range: the slider clamps and rewrites the edit.
  TypeInSize(QStringLiteral("3"));
  // The slider goes from 100 to 50, a real change, so the edit is rewritten from 3 to 50.
  EXPECT_EQ(slider->value(), 50);
  EXPECT_EQ(size->text(), QStringLiteral("50"));
  // At 50 already, a small number may stay while typing.
  TypeInSize(QStringLiteral("4"));
  // 4 also clamps to 50, but the slider already stands there. QSlider signals only real changes,
  // so nothing rewrites the edit.
  EXPECT_EQ(size->text(), QStringLiteral("4"));
  EXPECT_EQ(slider->value(), 50);
  // Typed digit by digit: 1 and 12 clamp to 50, where the slider already is, so they stay in the
  // edit; 123 and then 1234 are in range and move it.
  TypeInSize(QStringLiteral("1234"));
  EXPECT_EQ(slider->value(), 1234);
  EXPECT_EQ(size->text(), QStringLiteral("1234"));
  // Pasting more than the range leaves its top.
  QApplication::clipboard()->setText(QStringLiteral("3000"));
  size->selectAll();
  QTest::keySequence(size, QKeySequence::Paste);
  EXPECT_EQ(size->text(), QStringLiteral("2047"));
  EXPECT_EQ(slider->value(), 2047);
  // Letters are refused by the edit.
  QTest::keyClicks(size, QStringLiteral("ab"));
  EXPECT_EQ(size->text(), QStringLiteral("2047"));
  // A run of digits too long for a number still counts as too large.
  size->selectAll();
  // This number is beyond a 32-bit int, whose top is 2147483647.
  QApplication::clipboard()->setText(QStringLiteral("99999999999"));
  QTest::keySequence(size, QKeySequence::Paste);
  EXPECT_EQ(size->text(), QStringLiteral("2047"));
  // The slider drives the edit.
  slider->setValue(321);
  EXPECT_EQ(size->text(), QStringLiteral("321"));
  Click(ok);
  EXPECT_EQ(Stored("SysCfg/Granularity"), QStringLiteral("321"));
}

// Here OK follows the paste directly, with no look at the widgets in between, so the stored value
// itself shows the limit.
TEST_F(SettingsDlgTest, PastedTooLargeIsSavedAsTheTop) {
  Open();
  QApplication::clipboard()->setText(QStringLiteral("3000"));
  size->selectAll();
  QTest::keySequence(size, QKeySequence::Paste);
  Click(ok);
  EXPECT_EQ(Stored("SysCfg/Granularity"), QStringLiteral("2047"));
}

// With the slider at 50 already, a typed 7 is not rewritten while typing, so the lower limit has
// to show in what OK stores.
TEST_F(SettingsDlgTest, SmallOrEmptySizesAreSavedAs50) {
  for (const char* typed : {"7", ""}) {
    SCOPED_TRACE(typed);
    Store("SysCfg/Granularity", 50);
    // Drops the shared configuration object, so the second pass does not work on what the first
    // left in memory.
    CLocalConfig::Release();
    Open();
    TypeInSize(QString::fromLatin1(typed));
    // Typing an empty string sends no key, so Backspace deletes the selection TypeInSize left and
    // the edit really is empty.
    if (!*typed) QTest::keyClick(size, Qt::Key_Backspace);
    Click(ok);
    EXPECT_EQ(Stored("SysCfg/Granularity"), QStringLiteral("50"));
  }
}

// Three rounds: English then Cancel, English then OK, and back to Chinese with OK. Only the last
// two may change the file.
TEST_F(SettingsDlgTest, TheLanguageChangesOnlyOnOk) {
  Store("SysCfg/Language", 0);
  Open();
  Click(english);
  EXPECT_TRUE(english->isChecked());
  EXPECT_FALSE(chinese->isChecked());
  Click(cancel);
  EXPECT_FALSE(m_dlg->isVisible());
  EXPECT_EQ(m_dlg->result(), QDialog::Rejected);
  EXPECT_EQ(Stored("SysCfg/Language"), QStringLiteral("0"));
  // Cancel must leave the loaded configuration and the live text table alone too, not just the
  // file.
  EXPECT_EQ(CLocalConfig::Instance()->GetLanguage(), 0);
  EXPECT_EQ(FindLangText(QStringLiteral("FMT_OK")), QString::fromUtf8("确定"));

  Open();
  // The new dialog starts from Chinese, so the cancelled click on English was not remembered.
  EXPECT_TRUE(chinese->isChecked());
  Click(english);
  Click(ok);
  EXPECT_EQ(Stored("SysCfg/Language"), QStringLiteral("1"));
  EXPECT_EQ(FindLangText(QStringLiteral("FMT_OK")), QStringLiteral("OK"));

  Open();
  Click(chinese);
  EXPECT_FALSE(english->isChecked());
  Click(ok);
  EXPECT_EQ(Stored("SysCfg/Language"), QStringLiteral("0"));
}

TEST_F(SettingsDlgTest, TheTitleBarCloseStoresNothing) {
  Store("SysCfg/Granularity", 100);
  Open();
  Click(english);
  TypeInSize(QStringLiteral("900"));
  // Open does not keep the close button; it is the only skin button of 24x24.
  const QList<CSkinButton*> close = SkinButtons(m_dlg.get(), QSize(24, 24));
  ASSERT_EQ(close.size(), 1);
  Click(close.first());
  EXPECT_FALSE(m_dlg->isVisible());
  EXPECT_EQ(Stored("SysCfg/Granularity"), QStringLiteral("100"));
  EXPECT_EQ(Stored("SysCfg/Language"), QStringLiteral("1"));  // the English system's default
}

TEST_F(SettingsDlgTest, OkWithoutAChangeWritesAllThreeKeys) {
  Store("SysCfg/Language", 0);
  Store("SysCfg/OutputDir", QStringLiteral("/srv/a"));
  Store("SysCfg/Granularity", 200);
  Open();
  // Comes after Open, so the dialog already holds the values and what is read below has to come
  // from OK.
  ForgetFile();
  Click(ok);
  EXPECT_EQ(Stored("SysCfg/Language"), QStringLiteral("0"));
  EXPECT_EQ(Stored("SysCfg/OutputDir"), QStringLiteral("/srv/a"));
  EXPECT_EQ(Stored("SysCfg/Granularity"), QStringLiteral("200"));
}

TEST_F(SettingsDlgTest, TheFolderPicker) {
  QTemporaryDir chosen;
  Store("SysCfg/OutputDir", QStringLiteral("/srv/before"));
  Open();
  QString title;
  // Armed before the click, because the click does not return until the picker closes; the timer
  // fires inside the picker's own event loop.
  WhenPickerShown(QString(), &title);
  Click(browse);
  EXPECT_EQ(title, QStringLiteral("Please Select a Folder"));
  EXPECT_EQ(output->text(), QStringLiteral("/srv/before"));

  // Cleared so that the second title check cannot pass on the first picker's title.
  title.clear();
  WhenPickerShown(chosen.path(), &title);
  Click(browse);
  EXPECT_EQ(title, QStringLiteral("Please Select a Folder"));
  EXPECT_EQ(output->text(), chosen.path());
  // Only OK stores it.
  EXPECT_EQ(Stored("SysCfg/OutputDir"), QStringLiteral("/srv/before"));
  Click(ok);
  EXPECT_EQ(Stored("SysCfg/OutputDir"), chosen.path());
}

TEST_F(SettingsDlgTest, AnEmptySavingPathIsStoredAsItStands) {
  Store("SysCfg/OutputDir", QString());
  Open();
  EXPECT_TRUE(output->text().isEmpty());
  Click(ok);
  // Read with QSettings directly, since a missing key and an empty value both read as an empty
  // string; contains tells them apart.
  QSettings s(m_ini, QSettings::IniFormat);
  EXPECT_TRUE(s.contains(QStringLiteral("SysCfg/OutputDir")));
  EXPECT_TRUE(s.value(QStringLiteral("SysCfg/OutputDir")).toString().isEmpty());
}

TEST_F(SettingsDlgTest, Screenshots) {
  for (int language : {1, 0}) {
    Store("SysCfg/Language", language);
    Store("SysCfg/OutputDir", QStringLiteral("/home/user/Videos"));
    CLocalConfig::Release();
    Open();
    Screenshot(m_dlg.get(), QStringLiteral("settings-%1.png").arg(language ? "en" : "zh"));
    // Closes this language's dialog before the next pass changes the settings and releases the
    // configuration.
    m_dlg.reset();
  }
}

}  // namespace
