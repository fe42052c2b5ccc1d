// The overview panel of partial zoom: the whole picture with the zoomed part
// framed; dragging the frame moves the part, the button resets the zoom.
#pragma once
#include "VcxApi.h"

#include <QPoint>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class CSkinButton;
class CPlayWnd;

class PartZoomWnd : public QWidget {
  Q_OBJECT
 public:
  explicit PartZoomWnd(QWidget* parent = nullptr);
  ~PartZoomWnd() override;

  bool Init();
  HWND GetDisplayWndId();
  QLabel* GetDisplayWnd() const { return m_pDisplayWnd; }
  CSkinButton* GetResetButton() const { return m_pResetBtn; }

 signals:
  void Sig_PartZoomReset();
  void Sig_PartZoomRectMove(int dx, int dy);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  bool SetupUI();
  bool InitBkgs();
  bool ReTranslateUI();
  bool ConnectSignals();
  bool UpdateResetBtnPos();

  QHBoxLayout* m_pLayout = nullptr;
  QLabel* m_pDisplayWnd = nullptr;
  CSkinButton* m_pResetBtn = nullptr;
  bool m_bDragging = false;
  QPoint m_ptLast;
  CPlayWnd* m_pPlayWnd = nullptr;
};
