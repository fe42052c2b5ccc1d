// One view cell of the play area: a 1-pixel outline around the view's
// drawing surface; the surface's mouse events leave it with the view number.
#pragma once
#include <QColor>
#include <QPointF>
#include <QWidget>

#include "VcxApi.h"

// Ties a cell number to one native window handle that is handed out for drawing. The label's
// signals arrive at private slots and leave as the cell's own, so the receivers need not know the
// label. Selection changes the frame, while the enlarged flag is just stored for the layout code.
class QHBoxLayout;
class ViewLabel;

class CSubWnd : public QWidget {
  Q_OBJECT

 public:
  CSubWnd(int nSeq, QWidget* parent = nullptr);
  ~CSubWnd() override;

  HWND GetViewHandle() const { return m_hViewWnd; }
  bool SetSelected(bool selected);
  bool IsSelected() const { return m_bSelected; }
  bool EnableViewUpdates();
  bool SetOutlineColor(const unsigned char* rgba);
  QColor OutlineColor() const { return m_clrOutline; }
  bool IsEnlarged() const { return m_bEnlarged; }
  void SetEnlarged(bool enlarged) { m_bEnlarged = enlarged; }
  int Seq() const { return m_nSeq; }
  ViewLabel* Label() const { return m_pViewLabel; }

 signals:
  // The point is passed on as the label sent it; the cell neither copies nor frees it.
  void SignalLeftBtnDown(int nSubWnd, QPointF* point);
  void SignalMouseMove(QPointF* point);
  void SignalLeftBtnUp();
  void SignalSetEnlargedView(int nSeq);
  void SignalSetPTZZoom(int nSubWndSeq, int nDelza);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private slots:
  void SlotMouseMoveEv(QPointF* point);
  void SlotMousePressEv(QPointF* point);
  void SlotDoubleClick();
  void SlotMouseReleaseEv();
  void SlotWheelEv(int nDelza);

 private:
  ViewLabel* m_pViewLabel = nullptr;
  QHBoxLayout* m_pLayout = nullptr;
  // Read once in the constructor and not refreshed, so it stays right only while the label keeps
  // its native window.
  HWND m_hViewWnd = 0;
  QColor m_clrOutline = Qt::red;
  QColor m_clrBackground = Qt::black;
  bool m_bSelected = false;
  int m_nSeq;
  bool m_bEnlarged = false;
};
