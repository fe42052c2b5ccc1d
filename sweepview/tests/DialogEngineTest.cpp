// The panorama dialog from libsweepview.so on a fisheye recording through
// the real engine, under Xvfb: widget tree, grid per mode, enlarging, full
// screen and a snapshot that FFmpeg decodes.
#include <QDir>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <map>
#include <thread>

#include "DialogFixture.h"

namespace {

// Runs the dialog on a real clip and checks what ends up in its layout, on the screen and on disk.
// SetUp starts playback with a temporary folder for snapshots, so a test begins with a shown
// dialog. Tests press its buttons by object name, then read back grid positions, window state, the
// saved file or grabbed pixels. Pictures come at the engine's own pace, so the code waits with
// QTest::qWait, which keeps the event loop turning.
QString Clip() { return QString(SUITE_FIXTURE_DIR) + "/sweepview/fisheye.ts"; }

class DialogEngine : public DialogFixture {
 protected:
  // Format 0 goes with the .bmp name that the snapshot test expects; the fake suite passes 1 and
  // expects .jpg.
  void SetUp() override { Start(Clip(), dir.path(), 0); }
  // View number -> (row, column, row span, column span) of the views in the grid.
  std::map<int, std::vector<int>> InGrid() {
    std::map<int, std::vector<int>> out;
    for (int v = 0; v < 12; ++v) {
      const int at = Grid()->indexOf(Cell(v));
      // indexOf gives -1 for a cell the layout does not hold. Such a view gets no entry, so
      // comparing whole maps also proves that no other view is in the grid.
      if (at < 0) continue;
      int r, c, rs, cs;
      Grid()->getItemPosition(at, &r, &c, &rs, &cs);
      out[v] = {r, c, rs, cs};
    }
    return out;
  }
  QTemporaryDir dir;
};

TEST_F(DialogEngine, OpensWithItsWidgetTree) {
  for (const char* name :
       {"m_headline", "m_labFisheyeExp", "m_labelFileName", "m_labelFrame", "m_btnMaxSize", "m_btnClose",
        "m_pClientWnd", "m_operatingarea", "m_pDisplayArea", "widget", "m_labelHints", "m_btnAdjustDlgOpen",
        "m_btnCapture", "m_btnFullScreen", "widget_2", "m_widgetPlayDlg", "m_multimediaarea", "m_headInstallStyle",
        "m_widgetInstall", "m_widgetDisplay", "m_widgetCradleHead", "m_sliderProgressBar", "m_sliderVoice",
        "m_sliderCruiseSpeed", "m_sliderPanSpeed", "m_sliderTiltSpeed"})
    EXPECT_NE(dlg->findChild<QWidget*>(name), nullptr) << name;
  EXPECT_EQ(dlg->objectName(), "Sweepview");
  EXPECT_TRUE(dlg->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(W<QLabel>("m_labelFileName")->text(), "fisheye.ts");
  EXPECT_EQ(W<QLabel>("m_labelHints")->text(), "Play");
  EXPECT_EQ(W("m_operatingarea")->width(), 190);
  EXPECT_EQ(InGrid(), (std::map<int, std::vector<int>>{{11, {0, 0, 1, 1}}}));
}

TEST_F(DialogEngine, ModeButtonsArrangeTheGridAndDoubleClickEnlarges) {
  QTest::mouseClick(B("m_btnCeilingView_1P_8PTZ"), Qt::LeftButton);  // mode 6
  // Views 0 to 7 run clockwise round the edge from the top left corner, with the panorama view 9
  // in the middle.
  const std::map<int, std::vector<int>> ring = {{0, {0, 0, 1, 1}}, {1, {0, 1, 1, 1}}, {2, {0, 2, 1, 1}},
                                                {7, {1, 0, 1, 1}}, {9, {1, 1, 1, 1}}, {3, {1, 2, 1, 1}},
                                                {6, {2, 0, 1, 1}}, {5, {2, 1, 1, 1}}, {4, {2, 2, 1, 1}}};
  EXPECT_EQ(InGrid(), ring);
  QTest::mouseClick(B("m_btnCeilingView_1P_6PTZ"), Qt::LeftButton);  // mode 5
  // View 9 now spans all three columns of the bottom row. If it were missing, operator[] would
  // give an empty vector and the comparison would fail.
  EXPECT_EQ(InGrid()[9], (std::vector<int>{2, 0, 1, 3}));
  QTest::mouseClick(B("m_btnCeilingView_1P_8PTZ"), Qt::LeftButton);
  QTest::mouseDClick(View(3), Qt::LeftButton, {}, QPoint(5, 5));
  // The enlarged view is alone in the grid at the origin. The second double click must bring back
  // the exact ring, so the arrangement has to outlive the enlarging.
  EXPECT_EQ(InGrid(), (std::map<int, std::vector<int>>{{3, {0, 0, 1, 1}}}));
  QTest::mouseDClick(View(3), Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(InGrid(), ring);

  // Full screen by its button and back; then the views get pictures.
  QTest::mouseClick(B("m_btnFullScreen"), Qt::LeftButton);
  // As a window of its own the play widget must stay a QObject child of the dialog, because W and
  // B look it up through the dialog.
  EXPECT_TRUE(W("m_widgetPlayDlg")->isWindow());
  QTest::mouseClick(B("m_btnFullScreen"), Qt::LeftButton);
  EXPECT_FALSE(W("m_widgetPlayDlg")->isWindow());
  QTest::qWait(300);
  for (int i = 0; i < 50; ++i) QTest::qWait(20);
  // Both pictures are for looking at. grab() renders the widgets through Qt, while the screen grab
  // also has what was drawn straight into a native window.
  dlg->grab().save(QString(SUITE_TEST_BIN_DIR) + "/sweepview_dialog.png");
  QGuiApplication::primaryScreen()->grabWindow(dlg->winId()).save(QString(SUITE_TEST_BIN_DIR) +
                                                                   "/sweepview_dialog_screen.png");
}

TEST_F(DialogEngine, SnapshotOfTheWholePictureDecodes) {
  // The capture button is enabled once playing; window 11 is the whole picture.
  bool written = false;
  // Clicks on a disabled button do nothing, so the click is repeated every 100 ms, up to 100
  // times, until a file appears. The folder starts empty, so a file there is the snapshot.
  for (int i = 0; i < 100 && !written; ++i) {
    QTest::mouseClick(B("m_btnCapture"), Qt::LeftButton);
    written = !QDir(dir.path()).entryList(QDir::Files).isEmpty();
    if (!written) QTest::qWait(100);
  }
  const QStringList files = QDir(dir.path()).entryList(QDir::Files);
  ASSERT_FALSE(files.isEmpty());
  const QString path = dir.path() + "/" + files[0];
  EXPECT_TRUE(files[0].endsWith(".bmp"));
  // ffprobe prints one line such as 256,256. Without two numbers to read, fscanf returns something
  // other than 2.
  FILE* f = popen(("ffprobe -v error -show_entries stream=width,height -of csv=p=0 '" + path + "'").toUtf8(), "r");
  int w = 0, h = 0;
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(std::fscanf(f, "%d,%d", &w, &h), 2);
  pclose(f);
  EXPECT_EQ(w, 256);
  EXPECT_EQ(h, 256);
}

TEST_F(DialogEngine, CalibrationDrawsTheEllipseAndHandlesOverThePreview) {
  QImage shot;
  // The timer is armed before the click that opens the dialog, because that click returns only
  // once the dialog has closed. The steps therefore run inside the dialog's event loop, and the
  // locals captured by reference are still alive.
  QTimer::singleShot(0, dlg.get(), [&] {
    QDialog* adjust = dlg->findChild<QDialog*>("AdjustDlg");
    for (int i = 0; i < 500 && !(adjust && adjust->isVisible()); ++i) QTest::qWait(20);
    ASSERT_TRUE(adjust && adjust->isVisible());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(adjust));
    auto send = [adjust](QEvent::Type type, QPoint at, Qt::MouseButtons held) {
      QMouseEvent e(type, at, adjust->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                    held, Qt::NoModifier);
      QApplication::sendEvent(adjust, &e);
    };
    // Left side to 60 and right side to 320 of the 380 x 280 preview.
    for (auto d : {std::make_pair(QPoint(0, 175), QPoint(60, 175)), std::make_pair(QPoint(380, 175), QPoint(320, 175))}) {
      // The preview starts 35 pixels below the dialog's top, so y 175 here is y 140 in the
      // preview, half its height, where the side handles sit.
      send(QEvent::MouseButtonPress, d.first, Qt::LeftButton);
      send(QEvent::MouseMove, d.second, Qt::LeftButton);
      send(QEvent::MouseButtonRelease, d.second, Qt::NoButton);
    }
    QWidget* preview = adjust->findChild<QWidget*>("m_labPreView");
    // Poll until the engine has drawn a picture with the overlay on it: the
    // red ellipse near 45 degrees and the green left handle at (60, 140).
    auto red = [](QRgb p) { return qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60; };
    auto green = [](QRgb p) { return std::abs(qRed(p) - 84) < 20 && std::abs(qGreen(p) - 209) < 20 && std::abs(qBlue(p) - 87) < 20; };
    bool drawn = false;
    for (int i = 0; i < 400 && !drawn; ++i) {
      shot = QGuiApplication::primaryScreen()->grabWindow(preview->winId()).toImage().convertToFormat(QImage::Format_RGB32);
      int reds = 0, colours = 0;
      // The dragged ellipse has its centre at x (60 + 320) / 2 = 190 and y 140, with radii 130 and
      // 140. At 45 degrees it passes near x 190 + 92 = 282 and y 140 - 99 = 41, inside this box.
      for (int y = 30; y < 70; ++y)
        for (int x = 250; x < 300; ++x) reds += red(shot.pixel(x, y));
      // Takes 20 x 20 samples near the middle and counts those whose channels sum to more than
      // 120. Over 50 of the 400 must pass, so an overlay on a black preview is not enough.
      for (int y = 100; y < 180; y += 4)
        for (int x = 150; x < 230; x += 4) colours += qRed(shot.pixel(x, y)) + qGreen(shot.pixel(x, y)) + qBlue(shot.pixel(x, y)) > 120;
      drawn = shot.width() == 380 && reds > 3 && green(shot.pixel(60, 140)) && colours > 50;
      if (!drawn) QTest::qWait(50);
    }
    shot.save(QString(SUITE_TEST_BIN_DIR) + "/sweepview_adjust_screen.png");
    QGuiApplication::primaryScreen()->grabWindow(adjust->winId()).save(QString(SUITE_TEST_BIN_DIR) + "/sweepview_adjust_dialog.png");
    EXPECT_TRUE(drawn);
    QTest::mouseClick(adjust->findChild<QPushButton*>("m_btnCancel"), Qt::LeftButton);
  });
  QTest::mouseClick(B("m_btnAdjustDlgOpen"), Qt::LeftButton);
  // An ASSERT inside the lambda leaves only the lambda, so this also checks that the steps got as
  // far as grabbing the preview.
  EXPECT_FALSE(shot.isNull());
}

}  // namespace
