// The file information dialog over real recordings played by a play window
// through the engine, under Xvfb: duration, size, picture, rate and codecs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QPixmap>
#include <QTest>
#include <fstream>
#include <functional>
#include <memory>

#include "DialogTestSupport.h"
#include "RecordingFiles.h"
#include "fileinfodlg.h"
#include "playwnd.h"

namespace {

std::string Fixture(const char* name) {
  return std::string(SUITE_FIXTURE_DIR) + "/lumavist_fileinfo/" + name;
}

bool WaitFor(const std::function<bool()>& done, int ms = 15000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QTest::qWait(10);
  }
  return true;
}

std::string WriteRecording(gs::TempDir& dir) {
  const std::vector<gs::AccessUnit> aus = gs::SplitAccessUnits(gs::ReadFile(Fixture("clip.264")));
  gs::BuildOptions o;
  o.width = 176;
  o.height = 144;
  const gs::Bytes stream = gs::BuildH264GroupStream(aus, o).stream;
  const std::string path = dir.File("fileinfo clip.orv");
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(stream.data()), static_cast<std::streamsize>(stream.size()));
  return path;
}

QString Value(CFileInfoDlg& dlg, int row) {
  QGridLayout* grid = dlg.findChild<QGridLayout*>(QStringLiteral("gridLayout_2"));
  return qobject_cast<QLabel*>(grid->itemAtPosition(row, 1)->widget())->text();
}

// The header's lines under the file name: name, duration, size.
QStringList Header(CFileInfoDlg& dlg) {
  QStringList out;
  QWidget* block = dlg.findChild<QWidget*>(QStringLiteral("m_pFileNameContainer"));
  for (QLabel* l : block->findChildren<QLabel*>()) out << l->text();
  return out;
}

}  // namespace

TEST(FileInfoDlgEngine, ShowsWhatThePlayWindowAndTheFileSay) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X display";
  dialogtest::UseLanguage(2);
  gs::TempDir dir;
  struct Case {
    std::string path;
    const char* shot;
    const char* container;
    const char* audio;
  };
  const Case cases[] = {
      {WriteRecording(dir), "fileinfodlg_orv_en.png", "orv", "No"},
      {Fixture("clip.ts"), "fileinfodlg_ts_en.png", "TS", "MPEG"},
  };
  const QString shots = (QString::fromUtf8(SUITE_TEST_BIN_DIR) + QStringLiteral("/lumavist_dialog_screenshots"));
  ASSERT_TRUE(QDir().mkpath(shots));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    CPlayWnd wnd(0);
    wnd.resize(352, 288);
    wnd.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&wnd));
    const QString path = QString::fromStdString(c.path);
    ASSERT_TRUE(wnd.OpenFile(path, QString()));
    ASSERT_TRUE(wnd.PlayNotSync(false));
    PlayWndFileInfo info;
    ASSERT_TRUE(WaitFor([&] {
      wnd.GetPlayInfo(&info);
      return info.nWidth > 0 && info.nFrameRate > 0;
    }));
    ASSERT_TRUE(wnd.Pause());
    const int seconds = wnd.GetFileTime();
    EXPECT_GE(seconds, 2);
    EXPECT_LE(seconds, 3);

    QPixmap thumb(70, 54);
    thumb.fill(QColor(200, 40, 40));
    CFileInfoDlg dlg;
    ASSERT_TRUE(dlg.Init());
    dlg.resize(CFileInfoDlg::kWidth, CFileInfoDlg::kHeight);
    ASSERT_TRUE(dlg.ShowFileInfo(&info, uint32_t(seconds), &thumb));
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));

    const QStringList header = Header(dlg);
    ASSERT_EQ(header.size(), 3);
    EXPECT_EQ(header[1], QString::asprintf("00:00:%02d", seconds));
    EXPECT_EQ(header[2], CFileInfoDlg::FormatSize(uint64_t(QFileInfo(path).size())));
    EXPECT_TRUE(header[2].endsWith(QStringLiteral(" KB")));
    EXPECT_EQ(Value(dlg, 0), QLatin1String(c.container));
    EXPECT_EQ(Value(dlg, 1), QStringLiteral("176 * 144"));
    // The engine codes its H.264 as 0x100.
    EXPECT_EQ(Value(dlg, 2), QStringLiteral("AVC264"));
    EXPECT_EQ(Value(dlg, 3), QStringLiteral("25"));
    EXPECT_EQ(Value(dlg, 4), QLatin1String(c.audio));
    QLabel* pathLabel = qobject_cast<QLabel*>(
        dlg.findChild<QGridLayout*>(QStringLiteral("gridLayout_2"))->itemAtPosition(5, 1)->widget());
    EXPECT_EQ(pathLabel->toolTip(), path);
    QLabel* thumbLabel = dlg.findChild<QLabel*>(QStringLiteral("m_pLabelThumb"));
    EXPECT_EQ(thumbLabel->pixmap(Qt::ReturnByValue).size(), QSize(70, 54));

    const QImage shot = dlg.grab().toImage();
    EXPECT_TRUE(shot.save(shots + QLatin1Char('/') + QLatin1String(c.shot)));
    // The thumbnail shows where it was put.
    const QPoint at = thumbLabel->mapTo(&dlg, QPoint(35, 27));
    EXPECT_EQ(shot.pixelColor(at), QColor(200, 40, 40));
    wnd.Close();
  }
}
