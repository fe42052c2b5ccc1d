// Frameless, skinned bases of every dialog and window: painted title bar,
// bordered client area, bottom strip for buttons, dragging by the title bar.
#pragma once
#include <QDialog>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QWidget>

#include "widgetry_export.h"

// Forward declarations suffice, since the header only holds pointers to these types.
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;
class CSkinButton;

// The set-up steps are virtual and not run by the constructor, so a subclass can extend them and
// call them once it is fully constructed.
class WIDGETRY_EXPORT CustomDialog : public QDialog {
  Q_OBJECT
 public:
  explicit CustomDialog(QWidget* parent = nullptr);
  ~CustomDialog() override;

  // Comes before the other three steps, SetIcon and SetTitleText, which need its parts. False
  // means that a part could not be allocated.
  virtual bool SetupUI(QDialog* dialog);
  virtual void ReTranslateUI(QDialog* dialog);
  // False when the close button is missing or a connection failed.
  virtual bool ConnectSignals();
  virtual bool InitBkgs();

  bool SetIcon(QSize size, QString imagePath);
  bool SetTitleText(const QString& text);
  // Lets a dialog put its own widgets in the bottom strip. Null before SetupUI; the dialog keeps
  // ownership.
  QHBoxLayout* GetBottomHLayout() const { return m_pBottomLayout; }
  // Affects the Escape key only; the close and Cancel buttons go on working.
  bool SetAllowEscClose(bool allow);

 public slots:
  // Virtual, so a subclass can check or save its input before it lets the dialog close.
  virtual bool On_Exit();
  virtual bool On_OK();
  virtual bool On_Cancel();
  virtual bool On_Apply();
  bool On_ShowMinimized();
  bool On_ShowMaximized();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

  // Parts made by SetupUI; null before it. The minimise, maximise, OK,
  // Cancel and Apply buttons start hidden: a dialog shows those it uses.
  QVBoxLayout* m_pDialogLayout = nullptr;
  // Contains everything visible, from the title bar to the bottom strip.
  QWidget* m_pFrame = nullptr;
  QVBoxLayout* m_pFrameLayout = nullptr;
  QWidget* m_pTitleBar = nullptr;
  QHBoxLayout* m_pTitleLayout = nullptr;
  QLabel* m_pLabelIcon = nullptr;
  QLabel* m_pLabelTitle = nullptr;
  CSkinButton* m_pBtnMinimize = nullptr;
  CSkinButton* m_pBtnMaximize = nullptr;
  CSkinButton* m_pBtnClose = nullptr;
  QVBoxLayout* m_pClientLayout = nullptr;
  // Parent for a dialog's own content.
  QWidget* m_pClientContainer = nullptr;
  QWidget* m_pSubFrame = nullptr;
  QWidget* m_pBottomContainer = nullptr;
  QHBoxLayout* m_pBottomLayout = nullptr;
  CSkinButton* m_pBtnDlgOK = nullptr;
  CSkinButton* m_pBtnDlgCancel = nullptr;
  CSkinButton* m_pBtnDlgApply = nullptr;

  // Pointer position relative to the window's top left corner; meaningful only while m_bDragging
  // is true.
  QPoint m_ptDragOffset;
  bool m_bDragging = false;
  bool m_bAllowEscClose = true;
};

// Ready after construction, unlike CustomDialog. Its constructor calls the versions declared here,
// so a subclass has to run its own overrides itself.
class WIDGETRY_EXPORT CustomWidget : public QWidget {
  Q_OBJECT
 public:
  explicit CustomWidget(QWidget* parent = nullptr);
  ~CustomWidget() override;

  virtual bool SetupUI(QWidget* window);
  virtual void ReTranslateUI(QWidget* window);
  virtual bool ConnectSignals();

 public slots:
  bool On_ShowMinimized();
  bool On_ShowMaximized();
  bool On_Exit();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

  QVBoxLayout* m_pVerticalLayout = nullptr;
  // Height fixed at 30; presses inside it start a drag.
  QWidget* m_pTitleBarContainer = nullptr;
  QHBoxLayout* m_pHorizontalLayout = nullptr;
  QLabel* m_pLabelTitle = nullptr;
  QPushButton* m_pBtnMinimize = nullptr;
  QPushButton* m_pBtnMaximize = nullptr;
  QPushButton* m_pBtnExit = nullptr;
  QWidget* m_pClientContainer = nullptr;

  QPoint m_ptDragOffset;
  // Set by a left press on the title bar, cleared by the next release.
  bool m_bDragging = false;
};
