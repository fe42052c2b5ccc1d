#include "syncplaytimeline.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QScrollArea>
#include <QScrollBar>

#include "syncplaymainwnd.h"

using namespace syncruler;

namespace {

void ShowPicture(QWidget* w, const QPixmap& pix) {
  QPalette pal = w->palette();
  pal.setBrush(QPalette::Window, QBrush(pix));
  w->setPalette(pal);
  w->setAutoFillBackground(true);
  w->resize(pix.size());
}

}  // namespace

SyncPlayTimeline::SyncPlayTimeline(QWidget* parent, const Layout& layout)
    : QDialog(parent, Qt::FramelessWindowHint), m_layout(layout), m_pixRuler(20, layout.rulerHeight) {
  m_stRangeFirst.stStart = m_stRangeFirst.stEnd = EmptyDay();
  m_stRangeLast = m_stRangeFirst;
}

SyncPlayTimeline::~SyncPlayTimeline() = default;

bool SyncPlayTimeline::BuildRulerRow() {
  if (!Make(m_pScrollAreaRulerContainer, this, "m_pScrollAreaRulerContainer")) return false;
  m_pScrollAreaRulerContainer->setFixedHeight(m_layout.rulerHeight);
  horizontalLayout_2 = new (std::nothrow) QHBoxLayout(m_pScrollAreaRulerContainer);
  if (!horizontalLayout_2) return false;
  horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
  horizontalLayout_2->setSpacing(0);
  horizontalLayout_2->setContentsMargins(0, 0, 0, 0);
  if (!Make(m_pScrollAreaRuler, m_pScrollAreaRulerContainer, "m_pScrollAreaRuler")) return false;
  m_pScrollAreaRuler->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  m_pScrollAreaRuler->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_pScrollAreaRuler->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_pScrollAreaRuler->setWidgetResizable(false);
  m_pScrollAreaRuler->setFrameShape(QFrame::NoFrame);
  m_pWndTimeRuler = new (std::nothrow) QWidget();
  if (!m_pWndTimeRuler) return false;
  m_pWndTimeRuler->setObjectName(QStringLiteral("m_pWndTimeRuler"));
  m_pWndTimeRuler->setGeometry(0, 0, 442, 69);
  m_pScrollAreaRuler->setWidget(m_pWndTimeRuler);
  horizontalLayout_2->addWidget(m_pScrollAreaRuler);
  if (!Make(m_pLabelSpace, m_pScrollAreaRulerContainer, "m_pLabelSpace")) return false;
  m_pLabelSpace->setFixedWidth(15);
  horizontalLayout_2->addWidget(m_pLabelSpace);
  return true;
}

bool SyncPlayTimeline::BuildBarsArea(Qt::ScrollBarPolicy horizontal) {
  if (!Make(m_pScrollAreaTimes, this, "m_pScrollAreaTimes")) return false;
  m_pScrollAreaTimes->setHorizontalScrollBarPolicy(horizontal);
  m_pScrollAreaTimes->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  m_pScrollAreaTimes->setWidgetResizable(false);
  m_pScrollAreaTimes->setFrameShape(QFrame::NoFrame);
  m_pWndPlayTimes = new (std::nothrow) QWidget();
  if (!m_pWndPlayTimes) return false;
  m_pWndPlayTimes->setObjectName(QStringLiteral("m_pWndPlayTimes"));
  m_pWndPlayTimes->setGeometry(0, 0, 467, 133);
  m_pScrollAreaTimes->setWidget(m_pWndPlayTimes);
  return true;
}

void SyncPlayTimeline::StyleRulerAndBars() {
  if (m_pScrollAreaRuler)
    m_pScrollAreaRuler->setStyleSheet(
        QStringLiteral("QScrollArea{background-color: rgb(13, 34, 42); border: 0px;}"));
  if (m_pLabelSpace) {
    m_pLabelSpace->setAttribute(Qt::WA_StyledBackground, true);
    m_pLabelSpace->setStyleSheet(QStringLiteral("background-color: rgb(13, 34, 42);"));
  }
  if (m_pScrollAreaTimes) {
    m_pScrollAreaTimes->setStyleSheet(
        QStringLiteral("QScrollArea{background-color: rgb(10, 25, 31); border: 0px;}") +
        ScrollBarStyle());
    QScrollBar* v = m_pScrollAreaTimes->verticalScrollBar();
    v->setValue(0);
    v->setSingleStep(m_layout.rowPitch);
    v->setPageStep(m_layout.rowPitch);
  }
}

bool SyncPlayTimeline::ConnectVScroll() {
  if (!m_pScrollAreaTimes) return false;
  QScrollBar* v = m_pScrollAreaTimes->verticalScrollBar();
  bool ok = connect(v, SIGNAL(valueChanged(int)), this, SLOT(On_VScrollBarValueChange(int)),
                    Qt::UniqueConnection);
  ok = connect(v, SIGNAL(sliderReleased()), this, SLOT(On_VScrollBarSliderRelease()),
               Qt::UniqueConnection) && ok;
  return ok;
}

bool SyncPlayTimeline::MakePointer(const QString& image, int width, int height) {
  if (m_pLabelPointer) return true;
  m_pLabelPointer = new (std::nothrow) QLabel(this);
  if (!m_pLabelPointer) return false;
  m_pLabelPointer->resize(width, height);
  const QPixmap pointer(image);
  m_pLabelPointer->setPixmap(pointer);
  m_pLabelPointer->resize(pointer.size());
  m_pLabelPointer->show();
  return true;
}

int SyncPlayTimeline::GetViewportWidth() const {
  if (!m_pScrollAreaTimes) return 0;
  // The vertical scroll bar is always on, so the viewport is as wide as it
  // gets.
  return m_pScrollAreaTimes->viewport()->width();
}

int SyncPlayTimeline::GetHScrollPos() const {
  if (!m_pScrollAreaTimes || !m_pScrollAreaTimes->horizontalScrollBar()) return 0;
  return m_pScrollAreaTimes->horizontalScrollBar()->value();
}

bool SyncPlayTimeline::TakeRange(std::vector<WND_FILE_INFO_SYNC>& files, FILE_INFO_SYNC* first,
                                 FILE_INFO_SYNC* last) {
  m_vecSyncFiles = files;
  m_stRangeFirst = *first;
  m_stRangeLast = *last;
  m_vecBarRanges.clear();
  if (!BarRanges(m_vecSyncFiles, m_stRangeFirst, m_stRangeLast, m_vecBarRanges)) return false;
  m_nDays = int(CPlayHelper::GetTimeSpan_Day(&m_stRangeFirst.stStart, &m_stRangeLast.stEnd)) + 1;
  m_nRulerBaseWidth = m_nRulerWidth = GetViewportWidth();
  m_nGradeType = 0;
  m_nRulerScale = 1;
  return true;
}

void SyncPlayTimeline::ClearRange() {
  m_stRangeFirst.stStart = m_stRangeFirst.stEnd = EmptyDay();
  m_stRangeLast = m_stRangeFirst;
  m_vecSyncFiles.clear();
  m_vecBarRanges.clear();
  m_nDays = 1;
  m_nRulerBaseWidth = m_nRulerWidth = GetViewportWidth();
  m_nGradeType = 0;
  m_nRulerScale = 1;
}

void SyncPlayTimeline::RepaintGrades() {
  BuildGradeLabels(m_nDays, m_stRangeFirst.stStart, m_vecGradeLabels);
  PaintRuler();
}

bool SyncPlayTimeline::PaintRuler() {
  if (!m_pMainWnd || m_vecSyncFiles.empty() || !m_pWndTimeRuler || !m_pWndPlayTimes) return false;
  m_pixRuler = RenderRuler(m_nRulerWidth, m_vecGradeLabels[m_nGradeType], m_nGradeType, m_layout);
  ShowPicture(m_pWndTimeRuler, m_pixRuler);
  m_pixBars = RenderBars(m_nRulerWidth, m_vecSyncFiles, m_vecBarRanges, m_pMainWnd->GetSelWndIndex(),
                         m_layout);
  ShowPicture(m_pWndPlayTimes, m_pixBars);
  return true;
}

bool SyncPlayTimeline::PointerOffset(VCX_SYSTEM_TIME* time, int& offset, QPoint& rulerAt) {
  if (!time || !m_pWndTimeRuler || !m_pLabelPointer || !m_pScrollAreaTimes ||
      !m_pScrollAreaTimes->horizontalScrollBar() || !m_pScrollAreaRuler)
    return false;
  VCX_SYSTEM_TIME begin = RangeBegin(m_stRangeFirst), end = RangeEnd(m_stRangeLast);
  double fraction = 0;
  if (!CPlayHelper::GetPrecentByGlobalTime(time, fraction, &begin, &end)) return false;
  const int x = int(m_nRulerWidth * fraction);
  const int vw = GetViewportWidth();
  QScrollBar* bar = m_pScrollAreaTimes->horizontalScrollBar();
  if (m_bRecentre) {
    const int v = x - vw / 2;
    if (v >= bar->minimum() && v <= bar->maximum()) bar->setValue(v);
    m_bRecentre = false;
  }
  const int v = bar->value();
  if (x < v - 5) bar->setValue(x - 5 > bar->minimum() ? x - 5 : bar->minimum());
  else if (x > v + vw - 5) bar->setValue(x - vw + 5 < bar->maximum() ? x - vw + 5 : x - vw);
  // What Qt kept after clamping, not what was asked for.
  offset = x - bar->value();
  rulerAt = m_pScrollAreaRuler->mapTo(this, QPoint(0, 0));
  return true;
}

void SyncPlayTimeline::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  const int vw = GetViewportWidth();
  if (m_nRulerWidth < vw) m_nRulerWidth = m_nRulerBaseWidth = vw;
  PaintRuler();
  SetPlayPos(&m_stCurPlayTime);
}

bool SyncPlayTimeline::On_VScrollBarSliderRelease() {
  if (!m_pScrollAreaTimes) return false;
  QScrollBar* v = m_pScrollAreaTimes->verticalScrollBar();
  v->setValue(v->value() / m_layout.rowPitch * m_layout.rowPitch);
  return true;
}
