#include "syncplayprogressdlg.h"

#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>

#include "dialoghost.h"
#include "languageparser.h"
#include "skinbutton.h"
#include "syncplaymainwnd.h"

using lumavist::Text;
using namespace syncruler;

namespace {

const QString kNameStyle = QStringLiteral(
    "background-color: rgb(13, 34, 42); font-size: 14px; color: rgb(166,169,171);");

}  // namespace

SyncPlayProgressDlg::SyncPlayProgressDlg(QWidget* parent) : SyncPlayTimeline(parent, kWindowed) {}

SyncPlayProgressDlg::~SyncPlayProgressDlg() = default;

bool SyncPlayProgressDlg::SetMainWnd(SyncPlayMainWnd* wnd) {
  if (!wnd) return false;
  m_pMainWnd = wnd;
  return true;
}

bool SyncPlayProgressDlg::Init() {
  SetupUI();
  ConnectSignals();
  ReTranslateUI();
  setStyleSheet(QStringLiteral("QDialog{background-color: rgb(37, 54, 61);}"));
  if (m_pSliderRulerScale) {
    m_pSliderRulerScale->setRange(1, 50);
    m_pSliderRulerScale->setValue(1);
    m_pSliderRulerScale->setStyleSheet(QStringLiteral(
        "QSlider::groove:horizontal{height:2px;border:none;margin-left:4px;margin-right:5px;}"
        "QSlider::handle:horizontal{image:url(:/Resources/tongbubofang_point_sel.png);"
        "margin-top:-3px;margin-bottom:-3px;margin-left:-4px;margin-right:-5px;}"
        "QSlider::sub-page:horizontal{border-image:url(:/Resources/progress_volume_bg_sel.png);}"
        "QSlider::add-page:horizontal{border-image:url(:/Resources/progress_volume_bg.png);}"));
  }
  StyleRulerAndBars();
  if (m_pSliderRulerContainer) {
    m_pSliderRulerContainer->setAttribute(Qt::WA_StyledBackground, true);
    m_pSliderRulerContainer->setStyleSheet(QStringLiteral("background-color: rgb(13, 34, 42);"));
  }
  if (m_pBtnRulerMinus)
    m_pBtnRulerMinus->SetBitmap(QStringLiteral(":/Resources/tongbubofang_point_pinch.png"), true, true);
  if (m_pBtnRulerPlus)
    m_pBtnRulerPlus->SetBitmap(QStringLiteral(":/Resources/tongbubofang_point_spread.png"), true, true);

  if (!m_pLabelPlayPosSysTime) {
    m_pLabelPlayPosSysTime = new (std::nothrow) QLabel(this);
    if (m_pLabelPlayPosSysTime) {
      m_pLabelPlayPosSysTime->resize(98, 14);
      m_pLabelPlayPosSysTime->setObjectName(QStringLiteral("m_pLabelPlayPosSysTime"));
      m_pLabelPlayPosSysTime->setAlignment(Qt::AlignCenter);
      m_pLabelPlayPosSysTime->setStyleSheet(QStringLiteral(
          "#m_pLabelPlayPosSysTime{background-color: rgb(56,79,88); font-size: 10px; "
          "color: rgb(230,192,19);}"));
      m_pLabelPlayPosSysTime->show();
    }
  }
  MakePointer(QStringLiteral(":/Resources/tongbubofang_pointer_1.png"), 16, 157);
  return m_pLabelPlayPosSysTime && m_pLabelPointer;
}

bool SyncPlayProgressDlg::SetupUI() {
  setMinimumHeight(kHeight);
  setMaximumHeight(kHeight);
  if (!gridLayout) {
    gridLayout = new (std::nothrow) QGridLayout(this);
    if (!gridLayout) return false;
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gridLayout->setSpacing(1);
    gridLayout->setContentsMargins(0, 0, 0, 0);
  }
  if (gridLayout->count() > 0) return true;
  if (!Make(m_pLabelSyncPlayTitle, this, "m_pLabelSyncPlayTitle")) return false;
  m_pLabelSyncPlayTitle->setFixedSize(180, 32);
  gridLayout->addWidget(m_pLabelSyncPlayTitle, 0, 0);

  if (!BuildRulerRow()) return false;
  gridLayout->addWidget(m_pScrollAreaRulerContainer, 0, 1);

  QLabel** names[3] = {&m_pLabelFileName_0, &m_pLabelFileName_1, &m_pLabelFileName_2};
  const char* nameIds[3] = {"m_pLabelFileName_0", "m_pLabelFileName_1", "m_pLabelFileName_2"};
  for (int k = 0; k < 3; ++k) {
    if (!Make(*names[k], this, nameIds[k])) return false;
    (*names[k])->setFixedWidth(180);
    gridLayout->addWidget(*names[k], k + 1, 0);
  }
  if (!BuildBarsArea(Qt::ScrollBarAlwaysOn)) return false;
  gridLayout->addWidget(m_pScrollAreaTimes, 1, 1, 4, 1);

  if (!Make(m_pSliderRulerContainer, this, "m_pSliderRulerContainer")) return false;
  m_pSliderRulerContainer->setFixedSize(180, 15);
  gridLayout->addWidget(m_pSliderRulerContainer, 4, 0);
  horizontalLayout = new (std::nothrow) QHBoxLayout(m_pSliderRulerContainer);
  if (!horizontalLayout) return false;
  horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
  horizontalLayout->setSpacing(10);
  horizontalLayout->setContentsMargins(10, 0, 10, 0);
  if (!Make(m_pBtnRulerMinus, m_pSliderRulerContainer, "m_pBtnRulerMinus")) return false;
  m_pBtnRulerMinus->setFixedSize(8, 8);
  m_pBtnRulerMinus->setFocusPolicy(Qt::NoFocus);
  horizontalLayout->addWidget(m_pBtnRulerMinus);
  if (!Make(m_pSliderRulerScale, m_pSliderRulerContainer, "m_pSliderRulerScale")) return false;
  m_pSliderRulerScale->setOrientation(Qt::Horizontal);
  m_pSliderRulerScale->setFixedSize(120, 15);
  m_pSliderRulerScale->setFocusPolicy(Qt::NoFocus);
  m_pSliderRulerScale->setRange(1, 50);
  m_pSliderRulerScale->setValue(1);
  horizontalLayout->addWidget(m_pSliderRulerScale);
  if (!Make(m_pBtnRulerPlus, m_pSliderRulerContainer, "m_pBtnRulerPlus")) return false;
  m_pBtnRulerPlus->setFixedSize(8, 8);
  m_pBtnRulerPlus->setFocusPolicy(Qt::NoFocus);
  horizontalLayout->addWidget(m_pBtnRulerPlus);
  return true;
}

bool SyncPlayProgressDlg::ConnectSignals() {
  if (!m_pScrollAreaTimes || !m_pSliderRulerScale || !m_pBtnRulerPlus || !m_pBtnRulerMinus)
    return false;
  QScrollBar* h = m_pScrollAreaTimes->horizontalScrollBar();
  bool ok = ConnectVScroll();
  ok = connect(h, SIGNAL(valueChanged(int)), this, SLOT(On_HScrollBarValueChange(int)),
               Qt::UniqueConnection) && ok;
  ok = connect(m_pSliderRulerScale, SIGNAL(valueChanged(int)), this,
               SLOT(On_RulerScaleChange(int)), Qt::UniqueConnection) && ok;
  ok = connect(m_pBtnRulerPlus, SIGNAL(clicked()), this, SLOT(On_RulerScalePlus()),
               Qt::UniqueConnection) && ok;
  ok = connect(m_pBtnRulerMinus, SIGNAL(clicked()), this, SLOT(On_RulerScaleMinus()),
               Qt::UniqueConnection) && ok;
  return ok;
}

void SyncPlayProgressDlg::ReTranslateUI() {
  QFont font(CLanguageParser::CurrentLanguageTypeStr(), 10, 50, false);
  for (QLabel* l : {m_pLabelSyncPlayTitle, m_pLabelFileName_0, m_pLabelFileName_1, m_pLabelFileName_2})
    if (l) {
      l->setFont(font);
      l->setStyleSheet(kNameStyle);
    }
  if (m_pLabelSyncPlayTitle)
    m_pLabelSyncPlayTitle->setText(QStringLiteral("  %1(%2)")
                                       .arg(Text("IDS_MainWnd_SyncPlay", "Synchronous Play"))
                                       .arg(int(m_vecSyncFiles.size())));
}

void SyncPlayProgressDlg::ShowNames(int top) {
  QLabel* names[3] = {m_pLabelFileName_0, m_pLabelFileName_1, m_pLabelFileName_2};
  for (int k = 0; k < 3; ++k) {
    if (!names[k]) continue;
    const size_t i = size_t(top + k);
    if (top + k >= 0 && i < m_vecSyncFiles.size()) {
      const QString name = CPlayHelper::GetFileNameFormPath(m_vecSyncFiles[i].strFilePath);
      names[k]->setText(QString::asprintf("  %d.  ", m_vecSyncFiles[i].nWndIndex + 1) + name);
      names[k]->setToolTip(name);
    } else {
      names[k]->setText(QString());
      names[k]->setToolTip(QString());
    }
  }
}

bool SyncPlayProgressDlg::UpdateFileBars(std::vector<WND_FILE_INFO_SYNC>& files,
                                         FILE_INFO_SYNC* first, FILE_INFO_SYNC* last) {
  if (!first || !last || !m_pLabelPlayPosSysTime || !m_pLabelPointer) return false;
  if (!TakeRange(files, first, last)) return false;
  if (m_pSliderRulerScale) m_pSliderRulerScale->setValue(1);
  ReTranslateUI();
  ShowNames(0);
  RepaintGrades();
  m_pLabelPlayPosSysTime->show();
  m_pLabelPointer->show();
  SetPlayPos(&m_stRangeFirst.stStart);
  return true;
}

bool SyncPlayProgressDlg::SetRulerScale(int factor) {
  if (factor < 1 || factor > 50) return false;
  if (factor == m_nRulerScale) return true;
  m_nRulerScale = factor;
  m_nRulerWidth = qMin(m_nRulerBaseWidth * factor, kMaxRulerWidth);
  m_nGradeType = GradeForScale(factor);
  PaintRuler();
  m_bRecentre = true;
  return true;
}

bool SyncPlayProgressDlg::SetPlayPos(VCX_SYSTEM_TIME* time) {
  if (!m_pMainWnd || !time) return false;
  m_stCurPlayTime = *time;
  if (m_bDragging) return false;
  return UpdatePointer(&m_stCurPlayTime);
}

bool SyncPlayProgressDlg::UpdatePointer(VCX_SYSTEM_TIME* time) {
  int offset = 0;
  QPoint p;
  if (!m_pLabelPlayPosSysTime || !PointerOffset(time, offset, p)) return false;
  m_pLabelPlayPosSysTime->setText(QString::asprintf("%d/%02d/%02d %02d:%02d:%02d", time->dwYear,
                                                    time->dwMonth, time->dwDay, time->dwHour,
                                                    time->dwMin, time->dwSec));
  m_pLabelPointer->move(p.x() + offset - 6, 13);
  QRect r(p.x() + offset - 49, 1, m_pLabelPlayPosSysTime->width(), m_pLabelPlayPosSysTime->height());
  if (r.right() > rect().right()) r.moveLeft(rect().right() - 99);
  m_pLabelPlayPosSysTime->move(r.topLeft());
  m_pLabelPlayPosSysTime->raise();
  m_pLabelPointer->raise();
  m_pLabelPlayPosSysTime->update();
  m_pLabelPointer->update();
  return true;
}

bool SyncPlayProgressDlg::LocateAt(const QPoint& pos, double& fraction, VCX_SYSTEM_TIME& time) {
  if (!m_pScrollAreaRuler || m_nRulerWidth <= 0) return false;
  const QRect r(m_pScrollAreaRuler->mapTo(this, QPoint(0, 0)), m_pScrollAreaRuler->size());
  if (!r.contains(pos)) return false;
  const int x = GetHScrollPos() + pos.x() - r.x();
  fraction = double(x) / double(m_nRulerWidth);
  VCX_SYSTEM_TIME begin = RangeBegin(m_stRangeFirst), end = RangeEnd(m_stRangeLast);
  CPlayHelper::GetGlobalTimeByPrecent(fraction, &time, &begin, &end);
  return true;
}

void SyncPlayProgressDlg::mousePressEvent(QMouseEvent* event) {
  if ((event->buttons() & Qt::LeftButton) && m_pLabelPointer && m_pLabelPointer->isVisible()) {
    const QRect head(m_pLabelPointer->mapToGlobal(QPoint(0, 0)), QSize(m_pLabelPointer->width(), 20));
    if (head.contains(event->globalPos())) m_bDragging = true;
  }
  QDialog::mousePressEvent(event);
}

void SyncPlayProgressDlg::mouseMoveEvent(QMouseEvent* event) {
  if ((event->buttons() & Qt::LeftButton) && m_bDragging) {
    double fraction = 0;
    VCX_SYSTEM_TIME t = m_stCurPlayTime;
    if (LocateAt(event->pos(), fraction, t)) UpdatePointer(&t);
  }
  QDialog::mouseMoveEvent(event);
}

void SyncPlayProgressDlg::mouseReleaseEvent(QMouseEvent* event) {
  if (m_bDragging) {
    double fraction = 0;
    VCX_SYSTEM_TIME t = m_stCurPlayTime;
    if (LocateAt(event->pos(), fraction, t)) {
      UpdatePointer(&t);
      m_stLocateTime = t;
      m_bDragging = false;
      emit Sig_SyncPlayLocate(fraction, &m_stLocateTime);
    }
  }
  m_bDragging = false;
  QDialog::mouseReleaseEvent(event);
}

bool SyncPlayProgressDlg::ResetTimeRange() {
  if (!m_pLabelPlayPosSysTime || !m_pLabelPointer) return false;
  ClearRange();
  if (m_pSliderRulerScale) m_pSliderRulerScale->setValue(1);
  RepaintGrades();
  m_pLabelPlayPosSysTime->hide();
  m_pLabelPointer->hide();
  return true;
}

bool SyncPlayProgressDlg::On_VScrollBarValueChange(int nValue) {
  if (!m_pScrollAreaTimes) return false;
  QScrollBar* v = m_pScrollAreaTimes->verticalScrollBar();
  if (nValue < v->minimum() || nValue > v->maximum()) return false;
  if (!m_pLabelFileName_0 || !m_pLabelFileName_1 || !m_pLabelFileName_2) return false;
  // The names step at 32 though rows are 33 apart.
  ShowNames(nValue / 32);
  return true;
}

bool SyncPlayProgressDlg::On_HScrollBarValueChange(int nValue) {
  if (!m_pScrollAreaTimes || !m_pScrollAreaRuler) return false;
  QScrollBar* h = m_pScrollAreaTimes->horizontalScrollBar();
  if (nValue < h->minimum() || nValue > h->maximum()) return false;
  m_pScrollAreaRuler->horizontalScrollBar()->setValue(nValue);
  return true;
}

bool SyncPlayProgressDlg::On_RulerScaleChange(int nValue) {
  if (!m_pSliderRulerScale || !m_pLabelPlayPosSysTime || !m_pLabelPointer) return false;
  if (nValue < m_pSliderRulerScale->minimum() || nValue > m_pSliderRulerScale->maximum())
    return false;
  SetRulerScale(nValue);
  m_pLabelPlayPosSysTime->update();
  m_pLabelPointer->update();
  return true;
}

bool SyncPlayProgressDlg::On_RulerScalePlus() {
  if (!m_pSliderRulerScale) return false;
  const int v = m_pSliderRulerScale->value() + 1;
  if (v > m_pSliderRulerScale->maximum()) return false;
  m_pSliderRulerScale->setValue(v);
  return true;
}

bool SyncPlayProgressDlg::On_RulerScaleMinus() {
  if (!m_pSliderRulerScale) return false;
  const int v = m_pSliderRulerScale->value() - 1;
  if (v < m_pSliderRulerScale->minimum()) return false;
  m_pSliderRulerScale->setValue(v);
  return true;
}
