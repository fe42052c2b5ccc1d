// The circle calibration dialog over the recording fake of the port
// functions: handle geometry, dragging, the circle it sends back, its
// preview port's calls and the overlay it draws.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <memory>

#include "AdjustDlg.h"
#include "FakeVcx.h"
#include "Glaze.h"

namespace {

class Adjust : public ::testing::Test {
 protected:
  void SetUp() override {
    fakevcx::Reset();
    dlg.reset(new AdjustDlg(nullptr));
    QObject::connect(dlg.get(), &AdjustDlg::SignalSetCirclePrama, [this](CYCLEPARAM* c) {
      sent.push_back(*c);
    });
    dlg->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
  }
  void TearDown() override {
    dlg.reset();
    fakevcx::Reset();
  }
  // A mouse event straight to the dialog at a point of its own, with the
  // buttons held given explicitly.
  void Mouse(QEvent::Type type, QPoint at, Qt::MouseButtons held, QPoint global = {}) {
    if (global.isNull()) global = dlg->mapToGlobal(at);
    QMouseEvent e(type, at, global, type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held,
                  Qt::NoModifier);
    QApplication::sendEvent(dlg.get(), &e);
  }
  void Drag(QPoint from, QPoint to) {
    Mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
    Mouse(QEvent::MouseMove, to, Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, to, Qt::NoButton);
  }
  QPushButton* B(const char* name) { return dlg->findChild<QPushButton*>(name); }
  std::unique_ptr<AdjustDlg> dlg;
  std::vector<tagCycleParam> sent;
};

TEST_F(Adjust, LayoutAndHandlesOfTheWholePreview) {
  EXPECT_EQ(dlg->objectName(), "AdjustDlg");
  EXPECT_TRUE(dlg->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(dlg->size(), QSize(380, 356));
  QWidget* preview = dlg->findChild<QWidget*>("m_labPreView");
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(preview->geometry(), QRect(0, 35, 380, 280));
  for (const char* name : {"m_headline", "m_labCCCalib", "m_btnClose", "widget", "m_btnAdjust", "m_btnCancel"})
    EXPECT_NE(dlg->findChild<QWidget*>(name), nullptr) << name;
  EXPECT_EQ(dlg->Ellipse(), QRectF(0, 0, 380, 280));
  // top, bottom, left, right: 10 x 10 about the side's midpoint.
  const QRectF want[4] = {{185, -5, 10, 10}, {185, 275, 10, 10}, {-5, 135, 10, 10}, {375, 135, 10, 10}};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(dlg->Handle(i), want[i]) << i;
  QTest::mouseClick(B("m_btnAdjust"), Qt::LeftButton);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_FLOAT_EQ(sent[0].fLeft, 0);
  EXPECT_FLOAT_EQ(sent[0].fTop, 0);
  EXPECT_FLOAT_EQ(sent[0].fRight, 1);
  EXPECT_FLOAT_EQ(sent[0].fBottom, 1);
  EXPECT_FALSE(dlg->isVisible());
}

TEST_F(Adjust, DraggingHandlesMovesTheSidesAndTheCircleFollows) {
  // Left handle (centre (0, 140) of the preview) to x 38; the handles follow.
  Drag({2, 35 + 140}, {38, 35 + 140});
  EXPECT_EQ(dlg->Ellipse(), QRectF(QPointF(38, 0), QPointF(380, 280)));
  EXPECT_EQ(dlg->Handle(2), QRectF(33, 135, 10, 10));
  EXPECT_EQ(dlg->Handle(0), QRectF(204, -5, 10, 10));  // midpoint (38 + 380) / 2
  // Top handle taken at dialog y 36 (preview y 1); a move below the preview is
  // ignored, then the side follows to preview y 28.
  Mouse(QEvent::MouseButtonPress, {209, 36}, Qt::LeftButton);
  Mouse(QEvent::MouseMove, {209, 320}, Qt::LeftButton);
  EXPECT_EQ(dlg->Ellipse().top(), 0);
  Mouse(QEvent::MouseMove, {209, 35 + 28}, Qt::LeftButton);
  Mouse(QEvent::MouseButtonRelease, {209, 35 + 28}, Qt::NoButton);
  // Right and bottom handles inwards.
  Drag({380, 35 + 154}, {342, 35 + 154});
  Drag({190, 35 + 280}, {190, 35 + 252});
  EXPECT_EQ(dlg->Ellipse(), QRectF(QPointF(38, 28), QPointF(342, 252)));
  // After the release nothing is held: a move changes nothing.
  Mouse(QEvent::MouseMove, {100, 100}, Qt::NoButton);
  EXPECT_EQ(dlg->Ellipse(), QRectF(QPointF(38, 28), QPointF(342, 252)));
  // A press away from every handle selects none.
  Drag({190, 35 + 140}, {150, 35 + 100});
  EXPECT_EQ(dlg->Ellipse(), QRectF(QPointF(38, 28), QPointF(342, 252)));

  QTest::mouseClick(B("m_btnAdjust"), Qt::LeftButton);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_FLOAT_EQ(sent[0].fLeft, 0.1f);
  EXPECT_FLOAT_EQ(sent[0].fTop, 0.1f);
  EXPECT_FLOAT_EQ(sent[0].fRight, 0.9f);
  EXPECT_FLOAT_EQ(sent[0].fBottom, 0.9f);

  // The ellipse survives a closing; ResetCircle makes it whole again.
  EXPECT_EQ(dlg->Ellipse(), QRectF(QPointF(38, 28), QPointF(342, 252)));
  dlg->ResetCircle();
  EXPECT_EQ(dlg->Ellipse(), QRectF(0, 0, 380, 280));
}

TEST_F(Adjust, TheTitleBarDragsTheDialogAndNothingElseDoes) {
  const QPoint start = dlg->pos();
  const QPoint g = dlg->mapToGlobal(QPoint(100, 10));
  Mouse(QEvent::MouseButtonPress, {100, 10}, Qt::LeftButton, g);
  Mouse(QEvent::MouseMove, {130, 30}, Qt::LeftButton, g + QPoint(30, 20));
  Mouse(QEvent::MouseButtonRelease, {130, 30}, Qt::NoButton, g + QPoint(30, 20));
  for (int i = 0; i < 500 && dlg->pos() != start + QPoint(30, 20); ++i) QTest::qWait(20);
  EXPECT_EQ(dlg->pos(), start + QPoint(30, 20));
  const QPoint moved = dlg->pos();
  const QPoint g2 = dlg->mapToGlobal(QPoint(100, 150));
  Mouse(QEvent::MouseButtonPress, {100, 150}, Qt::LeftButton, g2);
  Mouse(QEvent::MouseMove, {130, 170}, Qt::LeftButton, g2 + QPoint(30, 20));
  Mouse(QEvent::MouseButtonRelease, {130, 170}, Qt::NoButton, g2 + QPoint(30, 20));
  EXPECT_EQ(dlg->pos(), moved);
}

TEST_F(Adjust, PreviewPortCallsKeyBeforePlayAndCancelSendsNothing) {
  dlg->SetFilePath("/rec/fish eye.ts");
  ASSERT_TRUE(dlg->OpenPreview(true, "abc"));
  EXPECT_EQ(dlg->PreviewPort(), fakevcx::kPort);
  EXPECT_EQ(fakevcx::Names(), (std::vector<std::string>{"Vcx_GetPort", "Vcx_SetFileEndCallback",
                                                        "Vcx_RegisterDrawFun", "Vcx_OpenFile", "Vcx_SetSecretKey",
                                                        "Vcx_Play"}));
  EXPECT_EQ(fakevcx::CallsOf("Vcx_OpenFile")[0].bytes, "/rec/fish eye.ts");
  const FakeCall key = fakevcx::CallsOf("Vcx_SetSecretKey")[0];
  EXPECT_EQ(key.args, (std::vector<double>{fakevcx::kPort, 1, 128}));
  EXPECT_EQ(key.bytes, std::string("abc") + std::string(13, '\0'));
  // The refresh timer redraws the preview every 25 ms.
  for (int i = 0; i < 200 && fakevcx::Count("Vcx_RefreshPlayEx") < 2; ++i) QTest::qWait(20);
  EXPECT_GE(fakevcx::Count("Vcx_RefreshPlayEx"), 2u);
  EXPECT_EQ(fakevcx::CallsOf("Vcx_RefreshPlayEx")[0].args, (std::vector<double>{fakevcx::kPort, 0}));

  fakevcx::Reset();
  QTest::mouseClick(B("m_btnCancel"), Qt::LeftButton);
  EXPECT_FALSE(dlg->isVisible());
  EXPECT_TRUE(sent.empty());
  EXPECT_EQ(fakevcx::Names(), (std::vector<std::string>{"Vcx_Stop", "Vcx_CloseFile", "Vcx_FreePort"}));
  EXPECT_EQ(dlg->PreviewPort(), -1);
  QTest::qWait(100);
  EXPECT_EQ(fakevcx::Count("Vcx_RefreshPlayEx"), 0u);

  // A second opening, without the key; the close button closes it, and
  // failures on the way are only logged.
  dlg->show();
  fakevcx::Reset();
  fakevcx::Fail("Vcx_OpenFile");
  fakevcx::Fail("Vcx_Play");
  ASSERT_TRUE(dlg->OpenPreview(false, "abc"));
  EXPECT_EQ(fakevcx::Count("Vcx_SetSecretKey"), 0u);
  EXPECT_EQ(fakevcx::Count("Vcx_Play"), 1u);
  QTest::mouseClick(B("m_btnClose"), Qt::LeftButton);
  EXPECT_EQ(fakevcx::Count("Vcx_FreePort"), 1u);
  EXPECT_TRUE(sent.empty());
}

TEST_F(Adjust, OverlayIsTheEllipseItsBoxAndFilledHandles) {
  Drag({2, 35 + 140}, {40, 35 + 140});
  Drag({380, 35 + 140}, {340, 35 + 140});
  Drag({190, 36}, {190, 35 + 20});
  Drag({190, 35 + 280}, {190, 35 + 260});
  ASSERT_EQ(dlg->Ellipse(), QRectF(QPointF(40, 20), QPointF(340, 260)));
  QImage img(380, 280, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::black);
  GLZ_DRAW_SURFACE s{img.bits(), img.width(), img.height(), static_cast<int32_t>(img.bytesPerLine())};
  AdjustDlg::DrawCallBack(0, &s, nullptr);  // no user value: nothing drawn
  EXPECT_EQ(img.pixel(40, 20), qRgb(0, 0, 0));
  AdjustDlg::DrawCallBack(0, &s, dlg.get());
  img.save(QString(SUITE_TEST_BIN_DIR) + "/sweepview_adjust_overlay.png");
  const QRgb red = qRgb(255, 0, 0), green = qRgb(84, 209, 87), black = qRgb(0, 0, 0);
  // The box: left, top and the last column and row inside the right and bottom edges.
  EXPECT_EQ(img.pixel(40, 100), green);
  EXPECT_EQ(img.pixel(100, 20), green);
  EXPECT_EQ(img.pixel(339, 100), green);
  EXPECT_EQ(img.pixel(100, 259), green);
  EXPECT_EQ(img.pixel(341, 100), black);
  EXPECT_EQ(img.pixel(100, 261), black);
  // Handles filled about the side midpoints (190, 20), (190, 260), (40, 140), (340, 140).
  for (QPoint c : {QPoint(190, 20), QPoint(190, 258), QPoint(42, 140), QPoint(338, 140)})
    EXPECT_EQ(img.pixel(c), green) << c.x() << "," << c.y();
  EXPECT_EQ(img.pixel(40 + 6, 140 + 6), black);
  // The ellipse: red near 45 degrees, black inside and outside it.
  int reds = 0;
  for (int y = 35; y < 80; ++y)
    for (int x = 260; x < 320; ++x) reds += img.pixel(x, y) == red;
  EXPECT_GT(reds, 5);
  EXPECT_EQ(img.pixel(190, 140), black);
  EXPECT_EQ(img.pixel(45, 25), black);
}

}  // namespace
