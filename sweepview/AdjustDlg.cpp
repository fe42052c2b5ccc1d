/*
 * Runs a frameless dialog that plays a recording in a small preview and lets the user drag an
 * ellipse over it. OpenPreview takes an engine port and plays into the label's native window, a
 * timer keeps asking for refreshes, and the engine calls back to have the ellipse and handles
 * painted on its surface. Mouse events change the ellipse, and the handles are recomputed from it;
 * one mutex guards both because painting happens on the engine's thread. Confirming emits the
 * ellipse as fractions of the preview size. Confirming and cancelling both end in close(), whose
 * close event gives the port back.
 */
#include "AdjustDlg.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSpacerItem>
#include <QTimer>
#include <cmath>

#include "FileVidcore.h"
#include "PanelStyle.h"
#include "VexLog.h"
#include "Glaze.h"
#include "playhelper.h"

namespace {
// The preview label lies below the 35-pixel title bar and is 380 x 280.
constexpr int kTitleHeight = 35;
constexpr int kPreviewWidth = 380;
constexpr int kPreviewHeight = 280;

QPushButton* TextButton(QWidget* parent, const char* name, const QString& images) {
  auto* b = new QPushButton(parent);
  b->setObjectName(name);
  b->setFixedSize(60, 24);
  // Push buttons in a QDialog are auto-default, so without this the Enter key could press one.
  b->setAutoDefault(false);
  b->setStyleSheet(ButtonStyle(images, true) + "QPushButton{color: #cecfd0;}\n");
  return b;
}
}  // namespace

// Holds plain pointers only. The widgets belong to the dialog through Qt's parent chain, so
// deleting this struct does not delete them.
struct Ui_AdjustDlg {
  QVBoxLayout* verticalLayout;
  QWidget* m_headline;
  QLabel* m_labCCCalib;
  QPushButton* m_btnClose;
  QLabel* m_labPreView;
  QWidget* widget;
  QPushButton* m_btnAdjust;
  QPushButton* m_btnCancel;

  void setupUi(QDialog* d) {
    if (d->objectName().isEmpty()) d->setObjectName("AdjustDlg");
    // The height is the sum of the three rows: 35 for the title, 280 for the preview and 41 for
    // the button bar.
    d->resize(380, 356);
    d->setStyleSheet("QWidget{\n\tbackground-color: #212425\n}\n\nQWidet#Form{\n\tborder:1px solid;\n\t\n\tcolor: #cecfd0;\n}\n");
    verticalLayout = new QVBoxLayout(d);
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);

    m_headline = new QWidget(d);
    m_headline->setObjectName("m_headline");
    m_headline->setMinimumHeight(35);
    m_headline->setStyleSheet("background-color: #001c27;");
    auto* head = new QHBoxLayout(m_headline);
    m_labCCCalib = new QLabel(m_headline);
    m_labCCCalib->setObjectName("m_labCCCalib");
    m_labCCCalib->setStyleSheet("color:#cecfd0;\n");
    head->addWidget(m_labCCCalib);
    head->addItem(new QSpacerItem(217, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_btnClose = new QPushButton(m_headline);
    m_btnClose->setObjectName("m_btnClose");
    m_btnClose->setFixedSize(20, 20);
    m_btnClose->setFlat(true);
    m_btnClose->setStyleSheet(ButtonStyle("other/close", false));
    head->addWidget(m_btnClose);
    verticalLayout->addWidget(m_headline);

    m_labPreView = new QLabel(d);
    m_labPreView->setObjectName("m_labPreView");
    // The fixed size keeps the mouse arithmetic and the fractions sent on calibration valid;
    // mouseMoveEvent checks against the same constants.
    m_labPreView->setFixedSize(kPreviewWidth, kPreviewHeight);
    m_labPreView->setFrameShape(QFrame::NoFrame);
    verticalLayout->addWidget(m_labPreView);

    widget = new QWidget(d);
    widget->setObjectName("widget");
    widget->setMinimumHeight(41);
    widget->setStyleSheet("QWidget{\n\tbackground-color: #011a24\n}\n");
    auto* bar = new QHBoxLayout(widget);
    bar->addItem(new QSpacerItem(190, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_btnAdjust = TextButton(widget, "m_btnAdjust", "other/btn1");
    m_btnCancel = TextButton(widget, "m_btnCancel", "other/btn");
    bar->addWidget(m_btnAdjust);
    bar->addWidget(m_btnCancel);
    verticalLayout->addWidget(widget);

    d->setWindowTitle("Form");
    m_labCCCalib->setText(QString::fromUtf8("圆心校准"));
    m_btnAdjust->setText(QString::fromUtf8("校准"));
    m_btnCancel->setText(QString::fromUtf8("取消"));
  }
};

AdjustDlg::AdjustDlg(QWidget* parent) : QDialog(parent, Qt::FramelessWindowHint) {
  m_pUi = new Ui_AdjustDlg;
  m_pUi->setupUi(this);
  m_nPort = -1;
  m_nSelected = -1;
  m_bMoving = false;
  m_strFilePath = "E:/1.mp4";
  // The engine draws into the label's own X window.
  m_pUi->m_labPreView->setAttribute(Qt::WA_DontCreateNativeAncestors);
  // Making a widget native also makes its ancestors native unless the attribute above is already
  // set.
  m_pUi->m_labPreView->setAttribute(Qt::WA_NativeWindow);
  m_hPreviewWnd = static_cast<HWND>(m_pUi->m_labPreView->winId());
  m_pRefreshTimer = new QTimer(this);
  connect(m_pUi->m_btnClose, &QPushButton::clicked, this, &AdjustDlg::SlotClose);
  connect(m_pUi->m_btnCancel, &QPushButton::clicked, this, &AdjustDlg::SlotClose);
  connect(m_pUi->m_btnAdjust, &QPushButton::clicked, this, &AdjustDlg::SlotSetCirclePrama);
  connect(m_pRefreshTimer, &QTimer::timeout, this, &AdjustDlg::SlotRefresh);
  // Has to follow setupUi, since it reads the label's size; the first ellipse fills the whole
  // preview.
  ResetCircle();
}

// The preview closes first: ClosePreview still uses the label through m_pUi, and the engine holds
// this dialog as its callback pointer.
AdjustDlg::~AdjustDlg() {
  ClosePreview();
  delete m_pUi;
}

// Only stores the path; a preview already playing keeps its file until the next OpenPreview.
bool AdjustDlg::SetFilePath(const QString& path) {
  m_strFilePath = path;
  return true;
}

bool AdjustDlg::SetTexts(const QString& title, const QString& ok, const QString& cancel) {
  m_pUi->m_labCCCalib->setText(title);
  m_pUi->m_btnAdjust->setText(ok);
  m_pUi->m_btnCancel->setText(cancel);
  return true;
}

// Goes through port, callbacks, file, key and play in that order. A failed callback, open or play
// step is logged and the next one still runs, so a true result does not prove that a picture is
// showing.
bool AdjustDlg::OpenPreview(bool encrypted, const QString& key) {
  // A preview left open (no close event seen) goes first: never two ports.
  if (m_nPort >= 0) ClosePreview();
  int port = -1;
  Vcx_GetPort(&port);
  m_nPort = port;
  if (!Vcx_SetFileEndCallback(m_nPort, FileEndCB, this))
    VexLog("vexlog::Vcx_SetFileEndCallback Fail %d %d\n", m_nPort, Vcx_GetLastError(m_nPort));
  if (!Vcx_RegisterDrawFun(m_nPort, &AdjustDlg::DrawCallBack, this))
    VexLog("vexlog::Vcx_RegisterDrawFun Fail %d %d\n", m_nPort, Vcx_GetLastError(m_nPort));
  const QByteArray path8 = QFile::encodeName(m_strFilePath);
  if (!Vcx_OpenFile(m_nPort, path8.constData()))
    VexLog("vexlog::Vcx_OpenFile Fail %d %d\n", m_nPort, Vcx_GetLastError(m_nPort));
  // The key goes in before playback starts, so the first frames decrypt too.
  // The engine reads all 128 bits: a shorter key is padded, never read past.
  if (encrypted) {
    // 16 bytes make the 128 bits passed below; the seventeenth is a closing zero.
    char block[17];
    CFileVidcore::KeyBlock(CPlayHelper::StreamKeyBytes(key).constData(), block);
    block[16] = 0;
    Vcx_SetSecretKey(m_nPort, 1, block, 128);
  }
  // Stops Qt from painting the label over the engine's picture; ClosePreview turns updates on
  // again.
  m_pUi->m_labPreView->setUpdatesEnabled(false);
  if (!Vcx_Play(m_nPort, m_hPreviewWnd)) VexLog("vexlog::Vcx_Play Fail %d %d\n", m_nPort, Vcx_GetLastError(m_nPort));
  // One refresh every 25 ms, about 40 a second, so a dragged ellipse is redrawn promptly.
  m_pRefreshTimer->start(25);
  return true;
}

bool AdjustDlg::ResetCircle() {
  std::lock_guard<std::mutex> hold(m_lock);
  m_rcEllipse = QRectF(0, 0, m_pUi->m_labPreView->width(), m_pUi->m_labPreView->height());
  PlaceHandles();
  return true;
}

// Stops, closes and frees the port, in that order. It may be called repeatedly: once m_nPort is -1
// the engine calls are skipped, which the destructor relies on after a normal close.
bool AdjustDlg::ClosePreview() {
  if (m_nPort >= 0) {
    if (!Vcx_Stop(m_nPort)) VexLog("vexlog::Vcx_Stop Fail %d %d\n", m_nPort, Vcx_GetLastError(m_nPort));
    if (!Vcx_CloseFile(m_nPort)) VexLog("vexlog::Vcx_CloseFile Fail %d %d\n", m_nPort, Vcx_GetLastError(m_nPort));
    if (!Vcx_FreePort(m_nPort)) VexLog("vexlog::Vcx_FreePort Fail %d %d\n", m_nPort, Vcx_GetLastError(m_nPort));
  }
  m_nPort = -1;
  m_pRefreshTimer->stop();
  m_pUi->m_labPreView->setUpdatesEnabled(true);
  return true;
}

// The caller must hold m_lock; it is not recursive, so this method cannot take it itself. Each
// handle is a 10 x 10 square centred on the middle of an edge: for the full 380 x 280 ellipse the
// top one spans x 185 to 195 and y -5 to 5.
void AdjustDlg::PlaceHandles() {
  const double l = m_rcEllipse.left(), r = m_rcEllipse.right();
  const double t = m_rcEllipse.top(), b = m_rcEllipse.bottom();
  const double mx = (l + r) / 2, my = (t + b) / 2;
  // The order top, bottom, left, right is what the switch in mouseMoveEvent expects.
  const double centres[4][2] = {{mx, t}, {mx, b}, {l, my}, {r, my}};
  for (int i = 0; i < 4; ++i) {
    const float x0 = float(centres[i][0] - 5), y0 = float(centres[i][1] - 5);
    const float x1 = float(centres[i][0] + 5), y1 = float(centres[i][1] + 5);
    m_rcHandle[i] = QRectF(QPointF(x0, y0), QPointF(x1, y1));
  }
}

void AdjustDlg::SlotClose() { close(); }

void AdjustDlg::SlotRefresh() { Vcx_RefreshPlayEx(m_nPort, 0); }

// Divides the edges by the label's size, so a left edge at 95 of 380 becomes 0.25. The signal
// carries a pointer to a member, which the next calibration overwrites.
void AdjustDlg::SlotSetCirclePrama() {
  const double w = m_pUi->m_labPreView->width(), h = m_pUi->m_labPreView->height();
  m_stCircle.fLeft = float(m_rcEllipse.left() / w);
  m_stCircle.fTop = float(m_rcEllipse.top() / h);
  m_stCircle.fRight = float(m_rcEllipse.right() / w);
  m_stCircle.fBottom = float(m_rcEllipse.bottom() / h);
  emit SignalSetCirclePrama(&m_stCircle);
  close();
}

void AdjustDlg::closeEvent(QCloseEvent* event) {
  ClosePreview();
  QDialog::closeEvent(event);
}

void AdjustDlg::mousePressEvent(QMouseEvent* event) {
  // Dialog coordinates become label coordinates: a press at y 37 lies at y 2 in the preview,
  // inside the top handle of a full-size ellipse.
  const QPointF at(event->pos().x(), event->pos().y() - kTitleHeight);
  // There is no break, so where handles overlap the highest index wins.
  for (int i = 0; i < 4; ++i)
    if (m_rcHandle[i].contains(at)) m_nSelected = i;
  if (event->button() == Qt::LeftButton && !m_bMoving) {
    const QRect title(m_pUi->m_headline->mapToGlobal(QPoint(0, 0)), m_pUi->m_headline->size());
    if (title.contains(event->globalPos())) {
      // Keeping the pointer's distance from the window corner lets the window follow the drag
      // without jumping.
      m_ptDragOffset = event->globalPos() - normalGeometry().topLeft();
      m_bMoving = true;
    }
  }
  QDialog::mousePressEvent(event);
}

void AdjustDlg::mouseMoveEvent(QMouseEvent* event) {
  if (event->buttons() != Qt::NoButton && m_bMoving) move(event->globalPos() - m_ptDragOffset);
  const QPoint p = event->pos();
  // Outside the preview the dragged edge stays at its last accepted position.
  if (p.y() < kTitleHeight || p.y() > kTitleHeight + kPreviewHeight || p.x() < 0 || p.x() > kPreviewWidth) return;
  const double x = p.x(), y = p.y() - kTitleHeight;
  std::unique_lock<std::mutex> hold(m_lock);
  // Each setter moves one edge and leaves the opposite one in place. With the bottom at 280,
  // dragging the top to 70 puts the side handles at y 175.
  switch (m_nSelected) {
    case 0: m_rcEllipse.setTop(y); break;
    case 1: m_rcEllipse.setBottom(y); break;
    case 2: m_rcEllipse.setLeft(x); break;
    case 3: m_rcEllipse.setRight(x); break;
    default: break;
  }
  if (m_nSelected >= 0) PlaceHandles();
  hold.unlock();
  QDialog::mouseMoveEvent(event);
}

void AdjustDlg::mouseReleaseEvent(QMouseEvent* event) {
  m_nSelected = -1;
  m_bMoving = false;
  QDialog::mouseReleaseEvent(event);
}

// Passes the engine's plain function callback on to the dialog given as user pointer at
// registration.
void AdjustDlg::DrawCallBack(int, HDC dc, void* user) {
  if (user) static_cast<const AdjustDlg*>(user)->DrawOverlay(dc);
}

namespace {
// A rectangle given by its edges, drawn the way the desktop drawing calls do:
// the fractions dropped, the right and bottom edges outside the figure.
QRect EdgeRect(const QRectF& r) {
  int l = int(r.left()), t = int(r.top()), rr = int(r.right()), b = int(r.bottom());
  // A handle dragged past the opposite edge leaves the edges in reverse order.
  if (l > rr) std::swap(l, rr);
  if (t > b) std::swap(t, b);
  // A one-pixel pen covers one pixel more than the width: edges 0 and 380 give width 379 and paint
  // columns 0 to 379.
  return QRect(l, t, std::max(0, rr - l - 1), std::max(0, b - t - 1));
}
}  // namespace

bool AdjustDlg::DrawOverlay(void* dc) const {
  auto* s = static_cast<GLZ_DRAW_SURFACE*>(dc);
  if (!s || !s->pPixels || s->nWidth <= 0 || s->nHeight <= 0) return false;
  // The image wraps the engine's pixels without copying, so painting lands directly on the
  // surface.
  QImage surface(s->pPixels, s->nWidth, s->nHeight, s->nStride, QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&surface);
  const QColor green(84, 209, 87);
  const QPen red(QColor(255, 0, 0), 1, Qt::SolidLine);
  const QPen outline(green, 1, Qt::SolidLine);
  QRectF ellipse, handles[4];
  {
    // Copies under the lock and paints after it, so a drag never waits for the drawing.
    std::lock_guard<std::mutex> hold(m_lock);
    ellipse = m_rcEllipse;
    for (int i = 0; i < 4; ++i) handles[i] = m_rcHandle[i];
  }
  painter.setPen(red);
  painter.setBrush(Qt::NoBrush);
  painter.drawEllipse(EdgeRect(ellipse));
  painter.setPen(outline);
  painter.drawRect(EdgeRect(ellipse));
  painter.setBrush(green);
  for (const QRectF& h : handles) painter.drawRect(EdgeRect(h));
  return true;
}
