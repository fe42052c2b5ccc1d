// The circle calibration dialog: a small preview of the recording on an
// engine port of its own, with an ellipse and four drag handles drawn over
// the picture; calibrating hands the ellipse back relative to the picture.
#pragma once
#include <QDialog>
#include <QPoint>
#include <QRectF>
#include <QString>
#include <mutex>

#include "VcxApi.h"

class QTimer;
struct Ui_AdjustDlg;
typedef tagCycleParam CYCLEPARAM;

class AdjustDlg : public QDialog {
  Q_OBJECT

 public:
  explicit AdjustDlg(QWidget* parent = nullptr);
  ~AdjustDlg() override;

  bool SetFilePath(const QString& path);
  bool OpenPreview(bool encrypted, const QString& key);
  bool ResetCircle();
  bool ClosePreview();
  // Sets the texts of the title and the two buttons.
  bool SetTexts(const QString& title, const QString& ok, const QString& cancel);

  // The engine's draw callback of the preview: (port, drawing surface, dialog).
  static void DrawCallBack(int port, HDC dc, void* user);
  // Draws the ellipse and its handles on a drawing surface of the preview.
  bool DrawOverlay(void* dc) const;

  QRectF Ellipse() const { return m_rcEllipse; }
  QRectF Handle(int index) const { return index >= 0 && index < 4 ? m_rcHandle[index] : QRectF(); }
  int PreviewPort() const { return m_nPort; }

 signals:
  void SignalSetCirclePrama(CYCLEPARAM* pCircleParam);

 public slots:
  void SlotClose();
  void SlotRefresh();
  void SlotSetCirclePrama();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void PlaceHandles();

  Ui_AdjustDlg* m_pUi = nullptr;
  int m_nPort = -1;
  QString m_strFilePath;
  HWND m_hPreviewWnd = 0;
  QRectF m_rcEllipse;
  QRectF m_rcHandle[4];  // top, bottom, left, right
  int m_nSelected = -1;
  bool m_bMoving = false;
  QPoint m_ptDragOffset;
  tagCycleParam m_stCircle{};
  QTimer* m_pRefreshTimer = nullptr;
  // The engine's drawing thread reads the ellipse and handles while a drag
  // changes them.
  mutable std::mutex m_lock;
};
