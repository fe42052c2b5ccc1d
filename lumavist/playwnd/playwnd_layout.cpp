// Play window: the label's place in the window, refreshes, the on-screen text
// drawn on the engine's drawing surface, and pointer input.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDebug>
#include <QDesktopServices>
#include <QFileInfo>
#include <QFont>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>
#include <QUrl>

#include "Glaze.h"
#include "languageparser.h"
#include "partzoomwnd.h"
#include "playhelper.h"
#include "playwnd.h"

// ---------------------------------------------------------------- layout

bool CPlayWnd::CalcImageScaleRect(int mode, const QRect& rect, QRect* out) {
  if (rect.left() < 0 || rect.top() < 0 || rect.width() < 1 || rect.height() < 1) return false;
  const int W = rect.width(), H = rect.height();
  const float r = static_cast<float>(W) / static_cast<float>(H);
  int w = W, h = H;
  switch (mode) {
    case 1: {
      const int p = m_nPicWidth, q = m_nPicHeight;
      if (p < 1 || q < 1) return false;
      if (static_cast<float>(p) / static_cast<float>(q) <= r) {
        w = static_cast<int>(static_cast<double>(H) * p / q);
        h = H;
      } else {
        h = static_cast<int>(static_cast<double>(W) * q / p);
        w = W;
      }
      break;
    }
    case 2:
      if (r >= 1.3333334f) {
        w = static_cast<int>(H * 4.0 / 3.0);
        h = H;
      } else {
        h = static_cast<int>(W * 3.0 / 4.0);
        w = W;
      }
      break;
    case 3:
      if (r >= 1.7777778f) {
        w = static_cast<int>(H * 16.0 / 9.0);
        h = H;
      } else {
        h = static_cast<int>(W * 9.0 / 16.0);
        w = W;
      }
      break;
    default:
      break;
  }
  *out = QRect(0, 0, w, h);
  return true;
}

void CPlayWnd::PlaceDisplayWnd(const QRect& display) {
  const QRect wnd = WndRect();
  const int w = display.width(), h = display.height();
  m_pDisplayWnd->setGeometry((wnd.width() - w) / 2, (wnd.height() - h) / 2, w, h);
}

bool CPlayWnd::ApplyImageScaleMode(int mode) {
  if (!m_pDisplayWnd) return false;
  const QRect wnd = WndRect();
  QRect display = wnd;
  if (m_nPlayState == 1 || m_nPlayState == 2) {
    if (!CalcImageScaleRect(mode, wnd, &display)) display = wnd;
  }
  PlaceDisplayWnd(display);
  m_nImageScaleMode = mode;
  return true;
}

bool CPlayWnd::GetDisplaySize(int* width, int* height) {
  if (!width || !height || m_nPicWidth <= 0 || m_nPicHeight <= 0) return false;
  *width = m_nPicWidth;
  if (m_nImageScaleMode == 2) *height = *width * 3 / 4;
  else if (m_nImageScaleMode == 3) *height = *width * 9 / 16;
  else *height = m_nPicHeight;
  return true;
}

bool CPlayWnd::CalcPrecentModeRect(int mode, const QRect& rect, QRect* out) {
  if (rect.left() < 0 || rect.top() < 0 || rect.width() <= 0 || rect.height() <= 0) return false;
  int p = 0, q = 0;
  if (!GetDisplaySize(&p, &q)) return false;
  int w = p, h = q;
  switch (mode) {
    case 2: w = 2 * p; h = 2 * q; break;
    case 3: w = p / 2; h = q / 2; break;
    case 4: w = p / 4; h = q / 4; break;
    default: break;
  }
  const int W = rect.width(), H = rect.height();
  if (w > W || h > H) {
    if (static_cast<float>(W) / H <= static_cast<float>(p) / q) {
      w = W;
      h = static_cast<int>(static_cast<double>(W) * q / p);
    } else {
      h = H;
      w = static_cast<int>(static_cast<double>(H) * p / q);
    }
  }
  *out = QRect(0, 0, w, h);
  return true;
}

bool CPlayWnd::SetPlayWndPrecentMode(int mode) {
  if (mode < 0 || mode > 4 || !m_pDisplayWnd) return false;
  m_nWndSizeMode = mode;
  const QRect wnd = WndRect();
  QRect display = wnd;
  // Mode 0 (no fixed scale) lets the picture fill the window.
  if ((m_nPlayState == 1 || m_nPlayState == 2) && mode != 0) {
    if (!CalcPrecentModeRect(mode, wnd, &display)) display = wnd;
  }
  PlaceDisplayWnd(display);
  return true;
}

bool CPlayWnd::On_WidthHeightChange() {
  ApplyImageScaleMode(m_nImageScaleMode);
  if (m_bPartZoom) On_PartZoomReset();
  return true;
}

bool CPlayWnd::On_FileDecLowFrameRate(bool low) {
  StopTimer(m_nLowRateTimer);
  if (low) m_nLowRateTimer = startTimer(40);
  return true;
}

bool CPlayWnd::On_DelayDisplayInfoTimer(bool on) {
  StopTimer(m_nOSDTimer);
  if (on) m_nOSDTimer = startTimer(3000);
  return true;
}

// The engine draws into the label's own X window; a new id is given to it.
void CPlayWnd::RebindWindow() {
  if (m_lPort < 0 || (m_nPlayState != 1 && m_nPlayState != 2) || m_bReverse || !m_pDisplayWnd) return;
  const WId id = m_pDisplayWnd->winId();
  if (id == m_nBoundWnd) return;
  if (!Vcx_Play(m_lPort, static_cast<HWND>(id))) {
    qDebug("CPlayWnd::RebindWindow() Vcx_Play Fail m_lPort=%d, dwErrorCode=%d", m_lPort, Vcx_GetLastError(m_lPort));
    return;
  }
  if (m_nPlayState == 2) Vcx_Pause(m_lPort, 1);
  m_nBoundWnd = id;
  if (m_bPartZoom) UpdateMainWndRegion();
}

void CPlayWnd::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::ParentChange) RebindWindow();
}

void CPlayWnd::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QStyleOption opt;
  opt.initFrom(this);
  style()->drawPrimitive(QStyle::PE_Widget, &opt, &painter, this);
  if (m_nImageScaleMode != 0 || m_nPlayState == 3) painter.fillRect(rect(), QColor(15, 15, 15));
  RebindWindow();
  if (m_nPlayState == 1 || m_nPlayState == 2) RefreshPlayEx(0);
}

void CPlayWnd::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  ApplyImageScaleMode(m_nImageScaleMode);
  RestartTimer(m_nRefreshTimer, 100);
}

void CPlayWnd::timerEvent(QTimerEvent* event) {
  const int id = event->timerId();
  if (id == m_nZoomHideTimer) {
    if (m_pPartZoomWnd) m_pPartZoomWnd->hide();
    StopTimer(m_nZoomHideTimer);
  }
  if (id == m_nZoomRefreshTimer && m_nPlayState == 2) RefreshPlayEx(1);
  if (id == m_nOSDTimer) {
    StopTimer(m_nOSDTimer);
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_strOSDText.clear();
      m_strLinkPath.clear();
      m_bOSDIsLink = false;
      m_bOverLink = false;
    }
    if (m_nPlayState == 2) RefreshPlayEx(0);
  }
  if (id == m_nRefreshTimer) {
    StopTimer(m_nRefreshTimer);
    RefreshPlayEx(0);
  }
  if (id == m_nLowRateTimer) RefreshPlayEx(0);
  if (id == m_nNoDataTimer) {
    StopTimer(m_nNoDataTimer);
    emit Sig_NetStreamDisconnect();
  }
}

// ---------------------------------------------------------------- on-screen text

QString CPlayWnd::GetOSDText() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_strOSDText;
}

void CPlayWnd::AfterOSDChange() {
  if (m_nPlayState == 2) RefreshPlayEx(0);
  On_DelayDisplayInfoTimer(true);
}

void CPlayWnd::ShowOSDText(const QString& text) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_strOSDText = text;
    m_bOSDIsLink = false;
    m_strLinkPath.clear();
    m_nLinkHeight = 0;
  }
  AfterOSDChange();
}

void CPlayWnd::ShowOSDLink(const QString& text, const QString& path) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_strOSDText = text;
    m_bOSDIsLink = true;
    m_strLinkPath = path;
  }
  AfterOSDChange();
}

void CPlayWnd::DrawFunCallBack(int, HDC hdc, void* user) {
  if (!user || !hdc) return;
  CPlayWnd* self = static_cast<CPlayWnd*>(user);
  const QString text = self->GetOSDText();
  if (!text.isEmpty()) self->DrawOSDText(hdc, text);
  self->DrawSelectRect(hdc);
}

void CPlayWnd::PartZoomDrawFunCallBack(int, HDC hdc, void* user) {
  if (!user || !hdc) return;
  static_cast<CPlayWnd*>(user)->DrawPartZoomRect(hdc);
}

namespace {
// The engine's drawing surface as a QImage over its own pixels.
QImage SurfaceImage(HDC hdc) {
  auto* s = static_cast<GLZ_DRAW_SURFACE*>(hdc);
  if (!s->pPixels || s->nWidth <= 0 || s->nHeight <= 0) return QImage();
  return QImage(s->pPixels, s->nWidth, s->nHeight, s->nStride, QImage::Format_ARGB32_Premultiplied);
}
}  // namespace

void CPlayWnd::DrawOSDText(HDC hdc, const QString& text) {
  QImage image = SurfaceImage(hdc);
  if (image.isNull()) return;
  const int language = CLanguageParser::CurrentLanguageType();
  QRect box(5, 5, image.width() - 5, image.height() - 5);
  QPainter p(&image);
  QFont font(language == 1 ? QStringLiteral("WenQuanYi Zen Hei") : QStringLiteral("Arial"));
  font.setPixelSize(14);
  font.setWeight(QFont::Normal);
  font.setStyleHint(language == 1 ? QFont::AnyStyle : QFont::SansSerif);
  p.setFont(font);
  p.setPen(QColor(255, 255, 0));
  const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
  bool link = false;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    link = m_bOSDIsLink;
  }
  if (link) {
    const QRect measured = p.boundingRect(box, flags, text);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_nLinkHeight = measured.height();
    box = measured;
  } else {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_nLinkHeight = 0;
  }
  p.drawText(box, flags, text);
}

// ---------------------------------------------------------------- pointer

QRect CPlayWnd::LinkRect() const {
  return QRect(0, 0, width() + 1, m_nLinkHeight + 5 + 1);
}

void CPlayWnd::OpenLink() {
  QString path;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    path = m_strLinkPath;
  }
  bool exists = false;
  if (!CPlayHelper::IsFileExist(path, &exists) || !exists) return;
  const QUrl url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
  call << QStringList(url.toString()) << QString();
  const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 3000);
  if (reply.type() == QDBusMessage::ReplyMessage) return;
  QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

void CPlayWnd::mousePressEvent(QMouseEvent* event) {
  emit Sig_LButtonClickPlayWnd(m_nSubWndIndex);
  if (event->button() == Qt::LeftButton) {
    if (m_bPartZoom && m_pPartZoomWnd && m_pDisplayWnd->geometry().contains(event->pos()) &&
        (!m_pPartZoomWnd->isVisible() || !m_pPartZoomWnd->geometry().contains(event->pos()))) {
      const QPoint at = m_pDisplayWnd->mapFrom(this, event->pos());
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ptDragStart = m_ptDragEnd = at;
      }
      m_bDragging = true;
    }
    bool link;
    int height;
    QString path;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      link = m_bOSDIsLink;
      height = m_nLinkHeight;
      path = m_strLinkPath;
    }
    if (link && height > 0 && !path.isEmpty() && LinkRect().contains(event->pos())) OpenLink();
  }
  emit Sig_MousePressEvent(event);
}

void CPlayWnd::mouseMoveEvent(QMouseEvent* event) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bOverLink = m_bOSDIsLink && m_nLinkHeight > 0 && !m_strLinkPath.isEmpty() &&
                  QRect(0, 0, width() + 1, m_nLinkHeight + 6).contains(event->pos());
  }
  if (m_bDragging && (m_nPlayState == 1 || m_nPlayState == 2)) {
    QPoint end;
    if (MapToDisplayWnd(event->pos(), &end)) {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_ptDragEnd = end;
    }
    UpdatePartZoomWnd();
  }
  emit Sig_MouseMoveEvent(event);
}

void CPlayWnd::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  if (m_pPartZoomWnd && m_pPartZoomWnd->isVisible()) m_pPartZoomWnd->hide();
  emit Sig_DbClickPlayWnd(m_nSubWndIndex);
}
