/*
 * Keeps the check state in m_bChecked, changed by a click on section 0 or by the setters, and
 * paints one of two pictures for it over the normal section. A change asks for a repaint of
 * section 0 only.
 */
#include "checkedheader.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QStyle>

CheckedHeader::CheckedHeader(Qt::Orientation orientation, QWidget* parent) : QHeaderView(orientation, parent) {
  setSectionsClickable(true);
}

CheckedHeader::~CheckedHeader() = default;

// Emits toggled even when the value is the same as before; SetCheckedNoSignal suits a caller that
// only mirrors a state.
void CheckedHeader::SetChecked(bool checked) {
  if (!isEnabled()) return;
  m_bChecked = checked;
  updateSection(0);
  emit toggled(m_bChecked);
}

void CheckedHeader::SetCheckedNoSignal(bool checked) {
  if (!isEnabled()) return;
  m_bChecked = checked;
  updateSection(0);
}

void CheckedHeader::mousePressEvent(QMouseEvent* event) {
  // Section 0 is the check box: it is never sorted or selected by the header.
  if (isEnabled() && logicalIndexAt(event->pos()) == 0) {
    m_bChecked = !m_bChecked;
    updateSection(0);
    emit toggled(m_bChecked);
    return;
  }
  QHeaderView::mousePressEvent(event);
}

void CheckedHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
  // The base class may change the painter's settings, so they are restored before the box is
  // drawn.
  painter->save();
  QHeaderView::paintSection(painter, rect, logicalIndex);
  painter->restore();
  if (logicalIndex != 0) return;
  const QPixmap box(m_bChecked ? QStringLiteral(":/Resources/transcoding_checkbox_r.png")
                               : QStringLiteral(":/Resources/transcoding_checkbox_n.png"));
  style()->drawItemPixmap(painter, rect, Qt::AlignHCenter | Qt::AlignVCenter, box);
}
