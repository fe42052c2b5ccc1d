// The main window's dialog commands under X over the real engine: the user
// manual by language, the settings dialog and its application, the
// watermark window following the selection, colour adjustment, file
// information, the about box and the accessors.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QKeySequence>
#include <QLabel>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <memory>

#include "MessageBoxWatcher.h"
#include "MainWndRecordings.h"
#include "MainWndTestSupport.h"
#include "dlgshow.h"
#include "fileinfodlg.h"
#include "languageparser.h"
#include "VcxApi.h"
#include "settingsdlgbridge.h"
#include "watermarkdlg.h"

using A = LumavistDlgTestAccess;

namespace {

// Takes the documents the window hands to the desktop.
class UrlCatcher : public QObject {
  Q_OBJECT
 public slots:
  // QDesktopServices calls this by its name through the meta-object, so it has to stay a slot of a
  // Q_OBJECT class with this exact name and argument.
  void Open(const QUrl& url) { urls << url; }

 public:
  QList<QUrl> urls;
};

// Runs `check` on the first modal dialog that shows, then closes it.
class ModalCloser : public QObject {
 public:
  // Build it before the command that shows the dialog: that command blocks in the dialog's own
  // event loop, and only this timer still runs there. Afterwards the test reads `seen` to learn
  // whether a dialog came up at all.
  explicit ModalCloser(std::function<void(QDialog*)> check) : m_check(std::move(check)) {
    m_timer.setInterval(20);
    QObject::connect(&m_timer, &QTimer::timeout, [this]() {
      QDialog* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (!d || !d->isVisible()) return;
      // Stopped before the check runs, so a check that spins the event loop cannot be entered a
      // second time.
      m_timer.stop();
      seen = true;
      if (m_check) m_check(d);
      // A failed ASSERT inside the check returns only from the check, so the dialog is still
      // closed and the blocked command can return.
      d->reject();
    });
    m_timer.start();
  }
  bool seen = false;

 private:
  std::function<void(QDialog*)> m_check;
  QTimer m_timer;
};

// The search goes through nested children too. Callers look for a text anywhere in the list, so
// the tests do not depend on the order of the labels.
QStringList LabelTexts(QWidget* w) {
  QStringList out;
  for (QLabel* l : w->findChildren<QLabel*>()) out << l->text();
  return out;
}

// A watermark as the engine hands it: packed time, serial, MAC, type, info, channel.
WndWatermarkInfo Watermark(int serial, uint8_t macLast) {
  // Numbers are stored lowest byte first: serial 1234 is 0x04D2, so bytes 4 to 7 become D2 04 00
  // 00. The time packs year 24, month 5, day 17 and 10:30:15 into 32 bits, with the seconds in the
  // lowest six. Bytes 0 to 16 are filled, which is the length of 17 the watermark test passes on.
  WndWatermarkInfo w{};
  const uint32_t stamp = (24u << 26) | (5u << 22) | (17u << 17) | (10u << 12) | (30u << 6) | 15u;
  for (int i = 0; i < 4; ++i) w.bytes[i] = uint8_t(stamp >> (8 * i));
  for (int i = 0; i < 4; ++i) w.bytes[4 + i] = uint8_t(uint32_t(serial) >> (8 * i));
  const uint8_t mac[6] = {0x01, 0x02, 0x03, 0x04, 0x05, macLast};
  for (int i = 0; i < 6; ++i) w.bytes[8 + i] = mac[i];
  w.bytes[14] = 3;
  w.bytes[15] = 4;
  w.bytes[16] = 5;
  return w;
}

}  // namespace

class MainDialogs : public MainWndTest {
 protected:
  QString Record(const char* name) {
    return WriteMainWndRecording(dir.path() + QLatin1Char('/') + QLatin1String(name), 8, 10);
  }
  // The path is checked along with play state 1, so a file that was already playing in the window
  // cannot satisfy the wait.
  bool Playing(int index, const QString& path) {
    return WaitFor([&] { return Show()->GetWndPlayState(index) == 1 && Show()->GetWndFilePath(index) == path; });
  }
};

TEST_F(MainDialogs, UserManualByLanguageAndItsAbsence) {
  QTemporaryDir manuals;
  ASSERT_TRUE(manuals.isValid());
  CLumavistDlg::SetManualFolder(manuals.path());
  // Empty files are enough, because the handler below takes the URL and nothing reads the
  // contents.
  for (const char* name : {"Lumavist V7.2.0_CN.pdf", "Lumavist V7.2.0_EN.pdf"}) {
    QFile f(manuals.path() + QLatin1Char('/') + QLatin1String(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  UrlCatcher catcher;
  // From here on file URLs go to the catcher, so no viewer starts on the desktop.
  QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "Open");
  const struct {
    int language;
    const char* file;
  } cases[] = {{1, "Lumavist V7.2.0_CN.pdf"}, {2, "Lumavist V7.2.0_EN.pdf"}, {3, "Lumavist V7.2.0_EN.pdf"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    // Writing the setting directly is enough here, as only the choice of file is tested. Language
    // 3 has no manual of its own in the folder and gets the English one.
    A::Config(dlg.get()).nLanguage = c.language;
    catcher.urls.clear();
    EXPECT_TRUE(dlg->On_ShowUserManual());
    ASSERT_EQ(catcher.urls.size(), 1);
    EXPECT_EQ(catcher.urls[0], QUrl::fromLocalFile(manuals.path() + QLatin1Char('/') + QLatin1String(c.file)));
  }

  // Without the files: the current table's message, nothing opened. The
  // menu action reaches the same command.
  QFile::remove(manuals.path() + QStringLiteral("/Lumavist V7.2.0_CN.pdf"));
  QFile::remove(manuals.path() + QStringLiteral("/Lumavist V7.2.0_EN.pdf"));
  catcher.urls.clear();
  const struct {
    int language;
    QString text;
  } missing[] = {{2, QStringLiteral("No user manual found.")}, {1, QString::fromUtf8("找不到用户手册。")}};
  for (const auto& m : missing) {
    SCOPED_TRACE(m.language);
    // The message text comes from the loaded language table, so this time the language is really
    // switched instead of only written to the settings.
    dlg->On_SwitchLanguage(A::LanguageAction(dlg.get(), m.language));
    ASSERT_EQ(A::Config(dlg.get()).nLanguage, m.language);
    {
      // The inner scope ends this watcher before the next one starts, so the menu action has to
      // produce its own message.
      MessageWatcher watcher;
      EXPECT_FALSE(dlg->On_ShowUserManual());
      EXPECT_TRUE(watcher.texts.contains(m.text)) << watcher.texts.join(QLatin1Char('|')).toStdString();
    }
    MessageWatcher again;
    A::UserManualAction(dlg.get())->trigger();
    EXPECT_TRUE(again.texts.contains(m.text));
  }
  EXPECT_TRUE(catcher.urls.isEmpty());
  // The handler is global to the process and refers to a local object, so it is removed before the
  // catcher goes away.
  QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

TEST_F(MainDialogs, SettingsAreShownOnceAppliedBackAndTopModeSet) {
  EXPECT_FALSE(dlg->On_ApplyPlayerSetting());  // no dialog yet
  // This is a reference to the window's live settings, so the checks after the dialog closes see
  // what Apply wrote.
  PlayerConfigInfo& cfg = A::Config(dlg.get());
  cfg.nPlayLocateMode = 1;
  cfg.bExitKeepPlaylistFiles = false;
  cfg.strCapPicFolder = dir.path() + QStringLiteral("/shots");
  cfg.nCapPicSaveType = 1;
  cfg.nConCapPicGap = 3;
  cfg.nHotKeys[HOTKEY_VOLUMEUP] = 0x01000030;  // F1
  ASSERT_TRUE(dlg->SetTopMode(0));

  bool reopened = false;
  // These checks run while the trigger below is blocked in the dialog.
  ModalCloser closer([&](QDialog* d) {
    ASSERT_EQ(d, lumavist::PlayerSetDlgWindow(A::PlayerSetDlg(dlg.get())));
    lumavist::PlayerSettingValues shown;
    ASSERT_TRUE(lumavist::GetPlayerSettingValues(A::PlayerSetDlg(dlg.get()), &shown));
    EXPECT_EQ(shown.strCapPicFolder, cfg.strCapPicFolder);
    EXPECT_EQ(shown.nCapPicSaveType, 1);
    EXPECT_EQ(shown.nConCapPicGap, 3);
    EXPECT_EQ(shown.nHotKeys[HOTKEY_VOLUMEUP], 0x01000030);

    // A second request while it is up leaves its fields alone.
    cfg.strCapPicFolder = QStringLiteral("/elsewhere");
    // The result is kept and checked after the dialog has closed. The folder in the settings was
    // changed just before, so refilling the open dialog would show "/elsewhere".
    reopened = dlg->On_ShowPlaySettingDlg();
    lumavist::PlayerSettingValues again;
    lumavist::GetPlayerSettingValues(A::PlayerSetDlg(dlg.get()), &again);
    EXPECT_EQ(again.strCapPicFolder, dir.path() + QStringLiteral("/shots"));

    // Apply copies the dialog's values back.
    lumavist::PlayerSettingValues v = shown;
    // Each value the test set at the start gets a different one here, so a field that Apply failed
    // to copy would show up below.
    v.nTopMode = 2;
    v.nPlayLocateMode = 0;
    v.bExitKeepPlaylistFiles = true;
    v.bKeepPlayProgress = true;
    v.bAutoAddSimilarFileName = true;
    v.strCapPicFolder = dir.path() + QStringLiteral("/new");
    v.nCapPicSaveType = 0;
    v.nConCapPicMode = 1;
    v.nConCapPicGap = 7;
    v.nMaxConCapPicNum = 42;
    // The code is the sum of Qt's Ctrl 0x04000000, Shift 0x02000000 and the letter U, 0x55.
    v.nHotKeys[HOTKEY_VOLUMEUP] = 0x06000055;  // Ctrl+Shift+U
    ASSERT_TRUE(lumavist::SetPlayerSettingValues(A::PlayerSetDlg(dlg.get()), v));
    // The closer rejects the dialog right after this, so the test also shows that closing this way
    // does not undo what was applied.
    ASSERT_TRUE(QMetaObject::invokeMethod(d, "On_Apply"));
  });
  A::SettingsAction(dlg.get())->trigger();
  ASSERT_TRUE(closer.seen);
  EXPECT_TRUE(reopened);

  EXPECT_EQ(cfg.nPlayLocateMode, 0);
  EXPECT_TRUE(cfg.bExitKeepPlaylistFiles);
  EXPECT_TRUE(cfg.bKeepPlayProgress);
  EXPECT_TRUE(cfg.bAutoAddSimilarFileName);
  EXPECT_EQ(cfg.strCapPicFolder, dir.path() + QStringLiteral("/new"));
  EXPECT_EQ(cfg.nCapPicSaveType, 0);
  EXPECT_EQ(cfg.nConCapPicMode, 1);
  EXPECT_EQ(cfg.nConCapPicGap, 7);
  EXPECT_EQ(cfg.nMaxConCapPicNum, 42);
  EXPECT_EQ(cfg.nHotKeys[HOTKEY_VOLUMEUP], 0x06000055);
  // The top mode is read from the window and not from the settings, and the window flag shows that
  // it took effect.
  EXPECT_EQ(A::StickOnTopMode(dlg.get()), 2);
  EXPECT_TRUE(dlg->windowFlags().testFlag(Qt::WindowStaysOnTopHint));

  // The kept dialog is filled afresh from the window when shown again.
  ModalCloser second([&](QDialog*) {
    lumavist::PlayerSettingValues shown;
    lumavist::GetPlayerSettingValues(A::PlayerSetDlg(dlg.get()), &shown);
    EXPECT_EQ(shown.nTopMode, 2);
    EXPECT_EQ(shown.nMaxConCapPicNum, 42);
  });
  EXPECT_TRUE(dlg->On_ShowPlaySettingDlg());
  EXPECT_TRUE(second.seen);
}

TEST_F(MainDialogs, WatermarkWindowSitsOnTheDisplayAreaAndFollowsTheSelection) {
  ASSERT_TRUE(dlg->On_ChangePlayWndNum(4));
  WndWatermarkInfo marks[2] = {Watermark(1234, 0x06), Watermark(5678, 0x0a)};
  for (int i = 0; i < 2; ++i) {
    VCX_WATERMARK_INFO info{};
    info.pData = reinterpret_cast<char*>(marks[i].bytes);
    // Four bytes of time, four of serial, six of MAC and three single bytes make 17.
    info.nLength = 17;
    ASSERT_TRUE(Show()->GetPlayWnd(i)->SetWatermarkInfo(&info));
  }
  const auto texts = [&] { return LabelTexts(A::WatermarkDlg(dlg.get())); };

  A::WatermarkAction(dlg.get())->trigger();
  CWatermarkDlg* wm = A::WatermarkDlg(dlg.get());
  ASSERT_NE(wm, nullptr);
  EXPECT_TRUE(wm->isVisible());
  EXPECT_EQ(wm->size(), QSize(320, 260));
  const QPoint bottomLeft = Show()->mapToGlobal(QPoint(0, Show()->height()));
  // The dialog's lower left corner meets that of the display area: with the corner at (100, 700)
  // and a height of 260, the dialog sits at (100, 440). A move under X may settle late, hence the
  // wait.
  EXPECT_TRUE(WaitFor([&] { return wm->pos() == bottomLeft - QPoint(0, wm->height()); }))
      << wm->pos().x() << "," << wm->pos().y() << " want " << bottomLeft.x() << "," << bottomLeft.y() - wm->height();
  // Shown at once, not only at the next tick.
  EXPECT_TRUE(texts().contains(QStringLiteral("1234")));
  EXPECT_TRUE(texts().contains(QStringLiteral("01:02:03:04:05:06")));

  ASSERT_TRUE(Show()->On_ChangeSelWnd(1));
  // The selection change reaches the fields with a later timer tick, so the text is waited for.
  EXPECT_TRUE(WaitFor([&] { return texts().contains(QStringLiteral("5678")); }));
  EXPECT_TRUE(texts().contains(QStringLiteral("01:02:03:04:05:0a")));
  // A window without a watermark empties the fields.
  ASSERT_TRUE(Show()->On_ChangeSelWnd(2));
  EXPECT_TRUE(WaitFor([&] { return !texts().contains(QStringLiteral("5678")); }));

  // The same window is kept and shown again.
  wm->hide();
  EXPECT_TRUE(dlg->On_ShowWatermarkDlg());
  // The same pointer shows that the hidden dialog was reused and not built again.
  EXPECT_EQ(A::WatermarkDlg(dlg.get()), wm);
  EXPECT_TRUE(wm->isVisible());
  wm->hide();
}

TEST_F(MainDialogs, ColourAdjustAppliesToEveryOpenWindowAndIsKept) {
  const QString a = Record("a.rec"), b = Record("b.rec");
  ASSERT_TRUE(dlg->On_ChangePlayWndNum(4));
  // The refusal comes back without a dialog, so no closer is needed here.
  EXPECT_FALSE(dlg->On_ShowColorAdjustDlg());  // nothing plays
  ASSERT_TRUE(dlg->OpenFileList({a, b}));
  ASSERT_TRUE(Playing(0, a));
  ASSERT_TRUE(Playing(1, b));

  ModalCloser closer([&](QDialog* d) {
    QSlider* brightness = d->findChild<QSlider*>(QStringLiteral("m_pSlider_Brightness"));
    QSlider* hue = d->findChild<QSlider*>(QStringLiteral("m_pSlider_Hue"));
    ASSERT_TRUE(brightness && hue);
    EXPECT_EQ(brightness->value(), 64);
    // No button is pressed: moving the slider alone must reach the windows, and the reject that
    // follows must not take it back.
    brightness->setValue(90);
    hue->setValue(20);
  });
  A::ColorAdjustAction(dlg.get())->trigger();
  ASSERT_TRUE(closer.seen);
  // The order is brightness, contrast, saturation, hue. Only the first and last sliders were
  // moved, so the middle two keep 64.
  EXPECT_EQ(A::Colors(dlg.get()), (QList<int>{90, 64, 64, 20}));
  for (int i = 0; i < 2; ++i) {
    int br = -1, co = -1, sa = -1, hu = -1;
    // Both windows are read back, as the adjustment has to reach more than the selected one.
    Show()->GetPlayWnd(i)->GetColor(&br, &co, &sa, &hu);
    EXPECT_EQ(QList<int>({br, co, sa, hu}), (QList<int>{90, 64, 64, 20})) << "window " << i;
  }

  // Shown again with the kept values.
  ModalCloser again([&](QDialog* d) {
    QSlider* brightness = d->findChild<QSlider*>(QStringLiteral("m_pSlider_Brightness"));
    ASSERT_NE(brightness, nullptr);
    EXPECT_EQ(brightness->value(), 90);
  });
  EXPECT_TRUE(dlg->On_ShowColorAdjustDlg());
  EXPECT_TRUE(again.seen);

  // A stopped selection refuses and keeps the values.
  ASSERT_TRUE(dlg->On_Stop());
  EXPECT_FALSE(dlg->On_AdjustSelWndColor(1, 2, 3, 4));
  EXPECT_EQ(A::Colors(dlg.get()), (QList<int>{90, 64, 64, 20}));
}

TEST_F(MainDialogs, FileInformationAndAccessorsOfAPlayingRecording) {
  const QString a = Record("a.rec");
  ASSERT_TRUE(dlg->OpenFileList({a}));
  ASSERT_TRUE(Playing(0, a));
  // The picture size and frame rate may not be known as soon as play starts, and the dialog's
  // texts depend on them.
  ASSERT_TRUE(WaitFor([&] {
    PlayWndFileInfo info;
    return Show()->GetSelWndFileInfo(&info) && info.nWidth == 320 && info.nFrameRate > 0;
  }));

  EXPECT_EQ(dlg->GetSelWndFilePath(), a);
  // Two repeats make 100 frames, so the eight recorded here make 400, about 16 seconds at 25
  // frames a second. That also leaves room for the seek to 8.
  EXPECT_GT(dlg->GetFileTime(), 10);
  EXPECT_EQ(dlg->GetFileTime(), Show()->GetFileTime());
  EXPECT_EQ(dlg->GetLanguage(), A::Config(dlg.get()).nLanguage);
  EXPECT_TRUE(dlg->SetTimePos(8));
  EXPECT_TRUE(WaitFor([&] { return dlg->GetPlayedTime() >= 8; })) << dlg->GetPlayedTime();

  // A disabled QAction ignores trigger, so the menu states are brought up to date first.
  dlg->UpdateRightMenuState();
  ModalCloser closer([&](QDialog* d) {
    EXPECT_NE(qobject_cast<CFileInfoDlg*>(d), nullptr);
    EXPECT_EQ(d->size(), QSize(400, 320));
    const QStringList t = LabelTexts(d);
    EXPECT_TRUE(t.contains(QStringLiteral("320 * 180"))) << t.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(t.contains(QStringLiteral("25"))) << t.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(t.contains(CFileInfoDlg::FormatDuration(uint32_t(Show()->GetFileTime()))));
  });
  A::FileInfoAction(dlg.get())->trigger();
  EXPECT_TRUE(closer.seen);

  // The volume hint names the volume-up key as the settings hold it.
  EXPECT_EQ(dlg->HotKeyToString(), QKeySequence(Qt::Key_Up).toString(QKeySequence::NativeText));
  // The setting is changed directly, with no apply step, so the key's text has to be built from
  // the settings at each call.
  A::Config(dlg.get()).nHotKeys[HOTKEY_VOLUMEUP] = 0x06000055;
  EXPECT_EQ(dlg->HotKeyToString(), QStringLiteral("Ctrl+Shift+U"));
  EXPECT_EQ(Show()->GetHotKeyText(), QStringLiteral("Ctrl+Shift+U"));
  ASSERT_TRUE(dlg->SetVolume(100));
  EXPECT_TRUE(Show()->GetPlayWnd(0)->GetOSDText().contains(QStringLiteral("Press Ctrl+Shift+U to Increase Volume")))
      << Show()->GetPlayWnd(0)->GetOSDText().toStdString();

  // Stopped: no dialog, but the command is taken.
  ASSERT_TRUE(dlg->On_Stop());
  ModalCloser none([](QDialog*) {});
  EXPECT_TRUE(dlg->On_ShowFileInfoDlg());
  // The closer polls every 20 ms, so 100 ms gives it several chances to notice a dialog that
  // should not be there.
  QTest::qWait(100);
  EXPECT_FALSE(none.seen);
}

TEST_F(MainDialogs, AboutShowsTheEngineVersion) {
  const unsigned v = Vcx_GetSdkVersion();
  // The version holds one part per byte, highest first: 0x01020304 would read V1.2.3.4.
  const QString want = QString::asprintf("Vidcore.dll, V%u.%u.%u.%u", (v >> 24) & 0xFF, (v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
  ModalCloser closer([&](QDialog* d) {
    EXPECT_EQ(d->size(), QSize(350, 200));
    EXPECT_TRUE(LabelTexts(d).contains(want)) << LabelTexts(d).join(QLatin1Char('|')).toStdString();
  });
  A::AboutAction(dlg.get())->trigger();
  EXPECT_TRUE(closer.seen);
}

// A plain TEST without the fixture, so the window is only constructed. Each command must cope with
// the absent display area and dialogs.
TEST(MainDialogsWithoutDisplayArea, RefuseOrAnswerEmpty) {
  CLumavistDlg d;  // not initialised: no display area, no dialogs
  EXPECT_EQ(d.GetFileTime(), 0);
  EXPECT_EQ(d.GetPlayedTime(), 0);
  EXPECT_FALSE(d.SetTimePos(3));
  EXPECT_TRUE(d.GetSelWndFilePath().isEmpty());
  // Here the command itself is refused, unlike with a stopped file in an initialised window, where
  // it returns true without showing a dialog.
  EXPECT_FALSE(d.On_ShowFileInfoDlg());
  EXPECT_FALSE(d.On_ShowColorAdjustDlg());
  EXPECT_FALSE(d.On_AdjustSelWndColor(1, 2, 3, 4));
  EXPECT_FALSE(d.On_ApplyPlayerSetting());
  // A timer tick with no watermark dialog to fill still counts as handled.
  EXPECT_TRUE(d.On_WatermarkTimer());
}

#include "MainDialogsTest.moc"
