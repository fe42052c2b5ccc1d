// The task table: its context menu (Delete, Clear, Copy) and the row a left
// press chose.
#pragma once
#include <QTableWidget>

class QAction;
class QMenuEx;

class QTableWidgetEx : public QTableWidget {
  Q_OBJECT
  friend class CastdeskAppTestAccess;

 public:
  explicit QTableWidgetEx(QWidget* parent = nullptr);
  // Frees the context menu, which has no parent.
  ~QTableWidgetEx() override;

  bool Init();

  // The row of the last left press on a cell widget; -1 when none.
  int m_iSelRow = -1;

 signals:
  void SigDelItem();
  void SigClear();
  void SigCopy();

 public slots:
  void OnActionDel();
  void OnActionClear();
  void OnActionCopy();

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  // True when the global point lies strictly inside some cell widget.
  bool HitsCellWidget(const QPoint& global) const;

  QAction* m_pActDel = nullptr;
  QAction* m_pActClear = nullptr;
  QAction* m_pActCopy = nullptr;
  QMenuEx* m_pMenu = nullptr;
};
