#include "syncplayruler.h"

#include <QFont>
#include <QPainter>
#include <QRectF>
#include <cmath>

#include "languageparser.h"

namespace syncruler {

const Layout kWindowed = {32, 17, 20, 27, 3, 33, 32, 4, 24};
const Layout kFullScreen = {25, 10, 13, 20, 2, 23, 23, 3, 16};

const QRgb kTickColour = qRgb(134, 145, 149);
const QRgb kBarColour = qRgb(78, 183, 205);
const QRgb kHighlightColour = qRgb(140, 215, 245);

VCX_SYSTEM_TIME EmptyDay() {
  VCX_SYSTEM_TIME t{};
  t.dwYear = 1998;
  t.dwMonth = 1;
  t.dwDay = 1;
  return t;
}

VCX_SYSTEM_TIME RangeBegin(const FILE_INFO_SYNC& first) {
  VCX_SYSTEM_TIME t = first.stStart;
  t.dwHour = t.dwMin = t.dwSec = t.dwMilliSec = 0;
  return t;
}

VCX_SYSTEM_TIME RangeEnd(const FILE_INFO_SYNC& last) {
  VCX_SYSTEM_TIME t = last.stEnd;
  t.dwHour = 23;
  t.dwMin = 59;
  t.dwSec = 59;
  t.dwMilliSec = 0;
  return t;
}

int GradeForScale(int factor) {
  if (factor <= 3) return 0;
  if (factor <= 11) return 1;
  if (factor <= 45) return 2;
  return 3;
}

bool BuildGradeLabels(int days, const VCX_SYSTEM_TIME& first, QStringList labels[4]) {
  if (days < 1) return false;
  for (int g = 0; g < 4; ++g) labels[g].clear();
  for (int i = 0; i < 24 * days; ++i) labels[0] << QString::asprintf("%d", i);
  const int counts[4] = {0, 48, 144, 288};
  const int steps[4] = {0, 30, 10, 5};
  for (int g = 1; g < 4; ++g) {
    VCX_SYSTEM_TIME t = first;
    t.dwHour = t.dwMin = t.dwSec = t.dwMilliSec = 0;
    for (int i = 0; i < counts[g] * days; ++i) {
      labels[g] << QString::asprintf("%02d:%02d:%02d", t.dwHour, t.dwMin, t.dwSec);
      for (int k = 0; k < steps[g]; ++k) CPlayHelper::AddGlobalTime(&t, RULER_GRADE_ONE_MINUTE);
    }
  }
  return true;
}

bool BarRanges(const std::vector<WND_FILE_INFO_SYNC>& files, const FILE_INFO_SYNC& first,
               const FILE_INFO_SYNC& last, std::vector<std::pair<float, float>>& out) {
  VCX_SYSTEM_TIME begin = RangeBegin(first), end = RangeEnd(last);
  const quint64 total = CPlayHelper::GetTimeSpan_Second(&begin, &end);
  if (total == 0) return false;
  out.clear();
  for (const WND_FILE_INFO_SYNC& f : files) {
    VCX_SYSTEM_TIME fb = f.stFileTime.stStart, fe = f.stFileTime.stEnd;
    const double length = double(CPlayHelper::GetTimeSpan_Second(&fb, &fe)) / double(total);
    const double start = double(CPlayHelper::GetTimeSpan_Second(&begin, &fb)) / double(total);
    out.emplace_back(float(start), float(start + length));
  }
  return true;
}

QPixmap RenderRuler(int width, const QStringList& labels, int grade, const Layout& l) {
  const int w = qMax(1, width);
  QPixmap pix(w, l.rulerHeight);
  pix.fill(QColor(13, 34, 42));
  const int n = labels.size();
  if (n == 0) return pix;
  QPainter p(&pix);
  p.setFont(QFont(CLanguageParser::CurrentLanguageTypeStr(), 8));
  const QColor text(105, 110, 113), tick(kTickColour);
  const float a = float(width) / float(n);
  const int bottom = l.rulerHeight;
  for (int i = 0; i < n; ++i) {
    const float x = float(i) * a;
    if (grade != 0 && i == 0) continue;
    QRect r;
    if (grade == 0)
      r = i == 0 ? QRect(-5, 5, 15, l.labelHeight) : QRect(int(x - 10), 5, 20, l.labelHeight);
    else
      r = QRect(int(x - 30), 5, 60, l.labelHeight);
    p.setPen(text);
    p.drawText(r, Qt::AlignCenter, labels[i]);
    p.setPen(tick);
    p.drawLine(QPointF(x, l.majorTop), QPointF(x, bottom));
    if (a > 40)
      for (int k = 1; k <= 4; ++k) {
        const float mx = x + float(k) * a / 5;
        p.drawLine(QPointF(mx, l.minorTop), QPointF(mx, bottom));
      }
    if (grade == 0 && i == 23) {
      p.setPen(text);
      p.drawText(QRect(int(24 * a - 15), 5, 20, l.labelHeight), Qt::AlignCenter,
                 QStringLiteral("24"));
    }
  }
  return pix;
}

QPixmap RenderBars(int width, const std::vector<WND_FILE_INFO_SYNC>& files,
                   const std::vector<std::pair<float, float>>& ranges, int selectedWnd,
                   const Layout& l) {
  const int rows = qMax(int(files.size()), l.minRows);
  const int w = qMax(1, width);
  QPixmap pix(w, l.rowPitch * rows);
  pix.fill(QColor(10, 25, 31));
  QPainter p(&pix);
  const QColor separator(24, 37, 43), bar(kBarColour), lit(kHighlightColour);
  for (int f = 0; f < rows; ++f) {
    p.setPen(separator);
    p.setBrush(separator);
    const int sy = l.rowPitch * f + l.separatorOffset;
    p.drawLine(0, sy, width, sy);
    const bool has = f < int(files.size());
    const QColor c = has && files[size_t(f)].nWndIndex == selectedWnd ? lit : bar;
    if (f >= int(ranges.size())) continue;
    int x0 = int(std::ceil(double(ranges[size_t(f)].first) * width));
    int x1 = int(std::ceil(double(ranges[size_t(f)].second) * width));
    if (x0 == x1) x1 = x0 + 1;
    const QRect r(x0, l.rowPitch * f + l.barTop, x1 - x0, l.barHeight);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    if (r.width() <= 4) p.fillRect(r, c);
    else if (r.width() > 12) p.drawRoundedRect(r, 4, 4);
    else p.drawRoundedRect(r, 2, 2);
  }
  return pix;
}

QString ScrollBarStyle() {
  QString out;
  const char* sides[2][4] = {{"vertical", "up", "down", "height"},
                             {"horizontal", "left", "right", "width"}};
  for (int o = 0; o < 2; ++o) {
    const QString k = QLatin1String(sides[o][0]);
    const QString a = QLatin1String(sides[o][1]), b = QLatin1String(sides[o][2]);
    const QString len = QLatin1String(sides[o][3]);
    const QString thick = o == 0 ? QStringLiteral("width") : QStringLiteral("height");
    const QString margin = o == 0 ? QStringLiteral("13px 0px 13px 0px")
                                  : QStringLiteral("0px 13px 0px 13px");
    out += QStringLiteral("QScrollBar:%1{%2:14px;margin:%3;background:rgb(13,34,42);"
                          "border:2px solid rgb(13,34,42);}")
               .arg(k, thick, margin);
    out += QStringLiteral("QScrollBar::handle:%1{background:rgb(53,72,80);min-%2:20px;}")
               .arg(k, len);
    out += QStringLiteral("QScrollBar::sub-line:%1{%2:13px;subcontrol-position:%3;"
                          "subcontrol-origin:margin;background:rgb(13,34,42);}")
               .arg(k, len, o == 0 ? QStringLiteral("top") : QStringLiteral("left"));
    out += QStringLiteral("QScrollBar::add-line:%1{%2:13px;subcontrol-position:%3;"
                          "subcontrol-origin:margin;background:rgb(13,34,42);}")
               .arg(k, len, o == 0 ? QStringLiteral("bottom") : QStringLiteral("right"));
    for (const QString& dir : {a, b}) {
      const QString arrow = dir + QStringLiteral("-arrow");
      out += QStringLiteral("QScrollBar::%1:%2{image:url(:/Resources/tongbubofang_scroll_%3_n.png);}"
                            "QScrollBar::%1:%2:hover{image:url(:/Resources/tongbubofang_scroll_%3_h.png);}"
                            "QScrollBar::%1:%2:pressed{image:url(:/Resources/tongbubofang_scroll_%3_p.png);}")
                 .arg(arrow, k, dir);
    }
    out += QStringLiteral("QScrollBar::add-page:%1,QScrollBar::sub-page:%1{background:none;}").arg(k);
  }
  return out;
}

}  // namespace syncruler
