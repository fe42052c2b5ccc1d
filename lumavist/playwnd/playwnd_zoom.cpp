// Play window: partial zoom. The engine's region 0 shows the chosen part in
// the main label, region 1 the whole picture in the overview panel.
#include <QBitmap>
#include <QCursor>
#include <QDebug>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <cmath>

#include "Glaze.h"
#include "partzoomwnd.h"
#include "playwnd.h"

namespace {

const int kZoomStep = 30;
const int kMinRegion = 16;
const double kOverviewFactor = 0.29019144;

QCursor ZoomCursor() {
  QPixmap pm(QStringLiteral(":/Resources/PartZoom_MouseCursor.png"));
  if (pm.isNull()) return QCursor(Qt::CrossCursor);
  return QCursor(pm, pm.width() / 2, pm.height() / 2);
}

QPen RectPen() {
  QPen pen(QColor(255, 209, 0));
  pen.setWidth(2);
  pen.setStyle(Qt::SolidLine);
  return pen;
}

QImage SurfaceOf(HDC hdc) {
  auto* s = static_cast<GLZ_DRAW_SURFACE*>(hdc);
  if (!s || !s->pPixels || s->nWidth <= 0 || s->nHeight <= 0) return QImage();
  return QImage(s->pPixels, s->nWidth, s->nHeight, s->nStride, QImage::Format_ARGB32_Premultiplied);
}

bool QuarterTurn(int rotation) { return rotation == 0 || rotation == 1; }

}  // namespace

bool CPlayWnd::SetPartZoom(bool on) {
  if ((m_nPlayState != 1 && m_nPlayState != 2) || on == m_bPartZoom) return false;
  m_bPartZoom = on;
  On_PartZoomReset();
  if (on) {
    RestartTimer(m_nZoomRefreshTimer, 40);
    setCursor(ZoomCursor());
  } else {
    StopTimer(m_nZoomRefreshTimer);
    setCursor(Qt::ArrowCursor);
  }
  return true;
}

bool CPlayWnd::On_PartZoomReset() {
  int w = 0, h = 0;
  if (!GetImageSize(&w, &h)) return false;
  if (QuarterTurn(m_nRotation)) std::swap(w, h);
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_nZoomPicWidth = w;
    m_nZoomPicHeight = h;
    m_stZoomRegion = VCX_RECT{0, 0, w, h};
  }
  UpdateMainWndRegion();
  UpdatePartZoomWnd();
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_ptDragStart = m_ptDragEnd = QPoint(0, 0);
  }
  m_bRegionChosen = false;
  if (!Vcx_SetRotateAngle(m_lPort, 1, m_nRotation)) {
    qDebug("CPlayWnd::SetRotateAngle() Vcx_SetRotateAngle Fail nRegion=%d GetLastError()=%d", 1,
           Vcx_GetLastError(m_lPort));
    return false;
  }
  if (!m_pPartZoomWnd) return false;
  VCX_RECT whole{0, 0, w, h};
  if (!Vcx_SetDisplayRegion(m_lPort, 1, &whole, m_pPartZoomWnd->GetDisplayWndId(), 1)) {
    qDebug("SetDisplayRegion() Fail, Vcx_GetLastError()=%d", Vcx_GetLastError(m_lPort));
    return false;
  }
  return true;
}

bool CPlayWnd::UpdateMainWndRegion() {
  if ((m_nPlayState != 1 && m_nPlayState != 2) || !m_pDisplayWnd || m_lPort < 0) return false;
  VCX_RECT region = m_stZoomRegion;
  if (!Vcx_SetDisplayRegion(m_lPort, 0, &region, DisplayWndId(), 1)) {
    qDebug("UpdateMainWndRegion() Fail nRegion=%d GetLastError()=%d", 1, Vcx_GetLastError(m_lPort));
    return false;
  }
  return true;
}

bool CPlayWnd::UpdatePartZoomWnd() {
  if (!m_pPartZoomWnd) {
    m_pPartZoomWnd = new PartZoomWnd(this);
    if (!m_pPartZoomWnd->Init()) {
      delete m_pPartZoomWnd;
      m_pPartZoomWnd = nullptr;
      return false;
    }
    connect(m_pPartZoomWnd, &PartZoomWnd::Sig_PartZoomReset, this, &CPlayWnd::On_PartZoomReset);
    connect(m_pPartZoomWnd, &PartZoomWnd::Sig_PartZoomRectMove, this, &CPlayWnd::On_PartZoomRectMove);
  }
  if (m_bPartZoom) {
    const int w = qBound(80, static_cast<int>(width() * kOverviewFactor), 226);
    const int h = qBound(60, static_cast<int>(height() * kOverviewFactor), 170);
    m_pPartZoomWnd->resize(w, h);
    m_pPartZoomWnd->move(width() - w - 3, height() - h - 3);
    m_pPartZoomWnd->show();
    m_pPartZoomWnd->raise();
    RestartTimer(m_nZoomHideTimer, 3000);
    RefreshPlayEx(0);
    RefreshPlayEx(1);
  } else {
    m_pPartZoomWnd->hide();
    StopTimer(m_nZoomHideTimer);
  }
  return true;
}

void CPlayWnd::GetPartZoomInfo(int out[6]) {
  out[0] = m_nZoomPicHeight;
  out[1] = m_nZoomPicWidth;
  out[2] = m_stZoomRegion.left;
  out[3] = m_stZoomRegion.top;
  out[4] = m_stZoomRegion.right;
  out[5] = m_stZoomRegion.bottom;
}

bool CPlayWnd::ScalePartZoomRegion(bool zoomIn, float percent) {
  int w = 0, h = 0;
  if (!GetImageSize(&w, &h)) return false;
  if (percent <= 0) percent = 0.01f;
  if (QuarterTurn(m_nRotation)) std::swap(w, h);
  const float cap = std::max(w * 100.0f / kMinRegion, h * 100.0f / kMinRegion);
  if (percent > cap) percent = cap;
  const double fw = w * 100.0 / percent, fh = h * 100.0 / percent;
  int nw = static_cast<int>(zoomIn ? std::floor(fw) : std::ceil(fw));
  int nh = static_cast<int>(zoomIn ? std::floor(fh) : std::ceil(fh));
  nw = std::min(nw, w);
  nh = std::min(nh, h);
  if (nw < kMinRegion || nh < kMinRegion) return false;
  const VCX_RECT cur = m_stZoomRegion;
  const int cx = (cur.left + cur.right) / 2, cy = (cur.top + cur.bottom) / 2;
  VCX_RECT r;
  r.left = cx - nw / 2;
  r.right = r.left + nw;
  r.top = cy - nh / 2;
  r.bottom = cy + nh - nh / 2;
  if (r.bottom > h) {
    r.top = h - nh;
    r.bottom = h;
  }
  if (r.right > w) {
    r.left -= r.right - w;
    r.right = w;
  }
  if (r.top < 0) {
    r.top = 0;
    r.bottom = nh;
  }
  if (r.left < 0) {
    r.left = 0;
    r.right = nw;
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  m_stZoomRegion = r;
  return true;
}

int CPlayWnd::ZoomPercent() const {
  const int rw = m_stZoomRegion.right - m_stZoomRegion.left;
  const int rh = m_stZoomRegion.bottom - m_stZoomRegion.top;
  return std::min(m_nZoomPicWidth * 100 / rw, m_nZoomPicHeight * 100 / rh);
}

bool CPlayWnd::On_PartZoomScalePlus() {
  if ((m_nPlayState != 1 && m_nPlayState != 2) || m_stZoomRegion.right == m_stZoomRegion.left ||
      m_stZoomRegion.bottom == m_stZoomRegion.top)
    return false;
  ScalePartZoomRegion(true, static_cast<float>(ZoomPercent()) + kZoomStep);
  UpdateMainWndRegion();
  UpdatePartZoomWnd();
  return true;
}

bool CPlayWnd::On_PartZoomScaleMinus() {
  if ((m_nPlayState != 1 && m_nPlayState != 2) || m_stZoomRegion.right == m_stZoomRegion.left ||
      m_stZoomRegion.bottom == m_stZoomRegion.top)
    return false;
  ScalePartZoomRegion(false, static_cast<float>(ZoomPercent()) - kZoomStep);
  UpdateMainWndRegion();
  UpdatePartZoomWnd();
  return true;
}

bool CPlayWnd::On_PartZoomRectMove(int dx, int dy) {
  if (m_nZoomPicWidth == 0 || m_nZoomPicHeight == 0) return false;
  VCX_RECT r = m_stZoomRegion;
  r.left += dx;
  r.right += dx;
  r.top += dy;
  r.bottom += dy;
  if (r.left < 0 || r.top < 0 || r.right > m_nZoomPicWidth - 1 || r.bottom > m_nZoomPicHeight - 1) return false;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stZoomRegion = r;
  }
  UpdateMainWndRegion();
  RefreshPlayEx(1);
  UpdatePartZoomWnd();
  return true;
}

bool CPlayWnd::MapToDisplayWnd(QPoint point, QPoint* out) {
  if (!m_pDisplayWnd || !out) return false;
  QPoint p = m_pDisplayWnd->mapFrom(this, point);
  if (p.x() < 0) p.setX(1);
  if (p.x() > m_pDisplayWnd->width()) p.setX(m_pDisplayWnd->width() - 1);
  if (p.y() < 0) p.setY(1);
  if (p.y() > m_pDisplayWnd->height()) p.setY(m_pDisplayWnd->height() - 1);
  *out = p;
  return true;
}

void CPlayWnd::mouseReleaseEvent(QMouseEvent* event) {
  if (!m_bDragging) return;
  QPoint end;
  if (!MapToDisplayWnd(event->pos(), &end)) return;
  QPoint start;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_ptDragEnd = end;
    start = m_ptDragStart;
  }
  m_bDragging = false;
  m_bRegionChosen = true;
  const int lw = m_pDisplayWnd->width(), lh = m_pDisplayWnd->height();
  if (lw == 0 || lh == 0) return;
  const int sl = std::min(start.x(), end.x()), sr = std::max(start.x(), end.x());
  const int st = std::min(start.y(), end.y()), sb = std::max(start.y(), end.y());
  const VCX_RECT cur = m_stZoomRegion;
  const double rw = cur.right - cur.left, rh = cur.bottom - cur.top;
  VCX_RECT r;
  r.left = cur.left + static_cast<int>(sl * rw / lw);
  r.right = cur.left + static_cast<int>(sr * rw / lw);
  r.top = cur.top + static_cast<int>(st * rh / lh);
  r.bottom = cur.top + static_cast<int>(sb * rh / lh);
  if (r.right - r.left < kMinRegion || r.bottom - r.top < kMinRegion) {
    if (m_nPlayState == 2) RefreshPlayEx(0);  // take the rubber band off
    return;
  }
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stZoomRegion = r;
  }
  UpdateMainWndRegion();
  UpdatePartZoomWnd();
}

void CPlayWnd::wheelEvent(QWheelEvent* event) {
  if (!m_pDlgShow || !IsSelectedWnd() || !m_bPartZoom) return;
  const int steps = event->angleDelta().y() / 8 / 15;
  if (steps > 0) On_PartZoomScalePlus();
  else if (steps < 0) On_PartZoomScaleMinus();
}

void CPlayWnd::enterEvent(QEvent*) {
  if (m_bPartZoom) setCursor(ZoomCursor());
}

void CPlayWnd::leaveEvent(QEvent*) {
  if (m_bPartZoom) setCursor(Qt::ArrowCursor);
}

void CPlayWnd::DrawSelectRect(HDC hdc) {
  if (!m_pDisplayWnd || !m_bPartZoom || !m_bDragging) return;
  QImage image = SurfaceOf(hdc);
  if (image.isNull()) return;
  QPoint a, b;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    a = m_ptDragStart;
    b = m_ptDragEnd;
  }
  const int l = std::max(1, std::min(a.x(), b.x())), t = std::max(1, std::min(a.y(), b.y()));
  const int r = std::min(image.width(), std::max(a.x(), b.x()));
  const int bo = std::min(image.height(), std::max(a.y(), b.y()));
  QPainter p(&image);
  p.setPen(RectPen());
  p.setBrush(Qt::NoBrush);
  p.drawRect(QRect(QPoint(l, t), QPoint(r, bo)));
}

void CPlayWnd::DrawPartZoomRect(HDC hdc) {
  // Region 1 draws only into the overview, so the engine calls this only
  // once the overview exists; its pointer is the GUI thread's.
  if (!m_bPartZoom || m_bDragging) return;
  QImage image = SurfaceOf(hdc);
  if (image.isNull()) return;
  int pw, ph;
  VCX_RECT z;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    pw = m_nZoomPicWidth;
    ph = m_nZoomPicHeight;
    z = m_stZoomRegion;
  }
  if (pw <= 0 || ph <= 0) return;
  // The panel's label: its size less the 2-pixel frame on each side; the
  // surface is the label's client area.
  const int iw = image.width(), ih = image.height();
  int l = static_cast<int>(static_cast<double>(z.left) * iw / pw);
  int r = static_cast<int>(static_cast<double>(z.right) * iw / pw);
  int t = static_cast<int>(static_cast<double>(z.top) * ih / ph);
  int b = static_cast<int>(static_cast<double>(z.bottom) * ih / ph);
  l = std::max(l, 1);
  t = std::max(t, 1);
  r = std::min(r, iw);
  b = std::min(b, ih);
  QPainter p(&image);
  p.setPen(RectPen());
  p.setBrush(Qt::NoBrush);
  p.drawRect(QRect(QPoint(l, t), QPoint(r, b)));
}
