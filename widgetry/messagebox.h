// Message boxes in the frameless dialog style: title, prompt icon, message,
// OK (and Cancel) skin buttons.
#pragma once
#include <QString>

#include "customdialog.h"
#include "widgetry_export.h"

class QHBoxLayout;
class QLabel;
class CSkinButton;

class WIDGETRY_EXPORT CustomMessageBox : public CustomDialog {
  Q_OBJECT
 public:
  // type 2: OK and Cancel; any other value: OK only.
  CustomMessageBox(QString title, QString message, QWidget* parent, int type);
  ~CustomMessageBox() override;

  bool Init();
  bool UnInit();
  bool InitBkgs() override;

  // 1 when OK ended the box, 0 after Cancel or the title bar's close button.
  static int MsgBox(QWidget* parent, QString title, QString message, int type);

 public slots:
  void OnBtnOKClicked();
  void OnBtnCancelClicked();

 protected:
  QString m_strTitle;
  QString m_strMessage;
  int m_nType;
  QLabel* m_pLabelContent = nullptr;
  CSkinButton* m_pBtnOK = nullptr;
  QLabel* m_pLabelPromptIcon = nullptr;
  QHBoxLayout* m_pContentLayout = nullptr;
  CSkinButton* m_pBtnCancel = nullptr;
};

// The same box without blocking the program's other windows.
class WIDGETRY_EXPORT NonModalMessageBox : public CustomMessageBox {
  Q_OBJECT
 public:
  NonModalMessageBox(QString title, QString message, QWidget* parent);
  ~NonModalMessageBox() override;

  // Shows the box (OK and Cancel) and returns once the user has closed it,
  // while the other windows stay usable: non-zero after OK, 0 otherwise.
  static int MsgBox(QWidget* parent, QString title, QString message);
};
