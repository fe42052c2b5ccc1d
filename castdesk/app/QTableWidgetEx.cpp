/*
 * Extends the table widget with a context menu and a record of the chosen row. A right press opens
 * the menu with its entries enabled to suit the place, and a left press stores the row in
 * m_iSelRow for the owner to read. The menu's actions only emit signals; the table itself neither
 * deletes nor copies anything. Init must run once before use, since it creates the menu and its
 * actions.
 */
#include "QTableWidgetEx.h"

#include <QAction>
#include <QHeaderView>
#include <QMouseEvent>

#include "languageparser.h"
#include "themedcontrols.h"

QTableWidgetEx::QTableWidgetEx(QWidget* parent) : QTableWidget(parent) {}

QTableWidgetEx::~QTableWidgetEx() {
  delete m_pMenu;
  m_pMenu = nullptr;
}

bool QTableWidgetEx::Init() {
  m_pMenu = new QMenuEx(nullptr);
  m_pActDel = new QAction(this);
  m_pActClear = new QAction(this);
  m_pActCopy = new QAction(this);
  // The last column takes up whatever width the others leave.
  horizontalHeader()->setStretchLastSection(true);
  m_pMenu->setFixedWidth(80);
  QFont font(CLanguageParser::CurrentLanguageTypeStr(), 10);
  font.setWeight(QFont::Normal);
  m_pMenu->setFont(font);
  QString text;
  CLanguageParser::FindString("IDS_SHUB_DEL", text, QStringLiteral("Delete"));
  m_pActDel->setText(text);
  CLanguageParser::FindString("IDS_SHUB_CLEAR", text, QStringLiteral("Clear"));
  m_pActClear->setText(text);
  CLanguageParser::FindString("IDS_SHUB_COPY", text, QStringLiteral("Copy"));
  m_pActCopy->setText(text);
  m_pMenu->addAction(m_pActDel);
  m_pMenu->addAction(m_pActClear);
  m_pMenu->addAction(m_pActCopy);
  return connect(m_pActDel, &QAction::triggered, this, &QTableWidgetEx::OnActionDel) &&
         connect(m_pActClear, &QAction::triggered, this, &QTableWidgetEx::OnActionClear) &&
         connect(m_pActCopy, &QAction::triggered, this, &QTableWidgetEx::OnActionCopy);
}

void QTableWidgetEx::OnActionDel() { emit SigDelItem(); }
void QTableWidgetEx::OnActionClear() { emit SigClear(); }
void QTableWidgetEx::OnActionCopy() { emit SigCopy(); }

bool QTableWidgetEx::HitsCellWidget(const QPoint& global) const {
  for (int r = 0; r < rowCount(); ++r)
    for (int c = 0; c < columnCount(); ++c) {
      const QWidget* w = cellWidget(r, c);
      if (!w) continue;
      const QPoint tl = w->mapToGlobal(QPoint(0, 0));
      // Edges do not count: a widget starting at x 50 and 100 wide is hit from 51 to 149.
      if (global.x() > tl.x() && global.x() < tl.x() + w->width() && global.y() > tl.y() &&
          global.y() < tl.y() + w->height())
        return true;
    }
  return false;
}

void QTableWidgetEx::mousePressEvent(QMouseEvent* event) {
  QTableWidget::mousePressEvent(event);
  if (event->button() == Qt::RightButton) {
    if (!m_pMenu) return;
    const QPoint g = event->globalPos();
    m_pMenu->setGeometry(g.x(), g.y(), 100, 80);
    const bool hit = HitsCellWidget(g);
    // Copy and Delete need a cell under the pointer, while Clear needs only some row in the table.
    m_pActCopy->setEnabled(hit);
    m_pActDel->setEnabled(hit);
    m_pActClear->setEnabled(rowCount() > 0);
    m_pMenu->show();
  } else if (event->button() == Qt::LeftButton) {
    const int y = event->globalPos().y();
    // The old choice is dropped first, so a left press on empty space leaves no row chosen.
    m_iSelRow = -1;
    for (int r = 0; r < rowCount() && m_iSelRow < 0; ++r)
      for (int c = 0; c < columnCount(); ++c) {
        const QWidget* w = cellWidget(r, c);
        if (!w) continue;
        const int top = w->mapToGlobal(QPoint(0, 0)).y();
        // Only the height is compared, so a press beside the cells still chooses their row. The
        // break ends the column loop, and the outer condition then ends the row loop.
        if (y > top && y < top + w->height()) {
          m_iSelRow = r;
          break;
        }
      }
  }
}
