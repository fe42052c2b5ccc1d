/*
 * Turns a value into a fraction of a maximum and cuts the foreground picture at that fraction when
 * painting. The setters keep the value below the maximum and schedule a repaint; until both
 * pictures are loaded, nothing is drawn.
 */
#include "qprogressbarex.h"

#include <QPainter>

QProgressBarEx::QProgressBarEx(QWidget* parent) : QWidget(parent) {}

QProgressBarEx::~QProgressBarEx() = default;

bool QProgressBarEx::SetPixmaps(QString strBackground, QString strForeground) {
  if (strBackground.isEmpty() || strForeground.isEmpty()) return false;
  if (!m_pixBackground.load(strBackground)) return false;
  return m_pixForeground.load(strForeground);
}

bool QProgressBarEx::SetMaxValue(unsigned nMax) {
  if (nMax == 0) return false;
  m_nMaxValue = nMax;
  // The value stays below the maximum, as SetValue keeps it.
  if (m_nValue >= m_nMaxValue) m_nValue = m_nMaxValue - 1;
  update();
  return true;
}

bool QProgressBarEx::SetValue(unsigned nValue) {
  // With a maximum of 100 the highest value is 99; 100 is refused and the bar stays as it was.
  if (nValue >= m_nMaxValue) return false;
  m_nValue = nValue;
  update();
  return true;
}

void QProgressBarEx::paintEvent(QPaintEvent*) {
  if (m_pixBackground.isNull() || m_pixForeground.isNull() || m_nMaxValue == 0) return;
  QPainter painter(this);
  painter.drawPixmap(rect(), m_pixBackground, m_pixBackground.rect());
  if (m_nValue == 0) return;
  const double ratio = static_cast<double>(m_nValue) / m_nMaxValue;
  QRect target = rect();
  // setRight names the last column: 25 of 100 on 200 pixels fills columns 0 to 50.
  target.setRight(static_cast<int>(width() * ratio));
  // The foreground is cut in the background's geometry: both are one size.
  QRect source = m_pixBackground.rect();
  source.setRight(static_cast<int>(m_pixBackground.width() * ratio));
  painter.drawPixmap(target, m_pixForeground, source);
}
