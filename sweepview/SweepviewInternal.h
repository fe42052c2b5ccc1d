// The dialog's generated widgets, shared by the files of the dialog.
#pragma once
#include "MultimediaArea.h"
#include "OperatingArea.h"
#include "PlayDlg.h"

// Holds the dialog's child widgets, which the dialog reaches through m_pUi; setupUi has to fill in
// the pointers before InitLanguage or a slot runs, since those use them directly.
class QLabel;
class QPushButton;

struct Ui_Sweepview {
  QWidget* m_headline;
  QLabel* m_labFisheyeExp;
  QLabel* m_labelFileName;
  QLabel* m_labelFrame;
  QPushButton* m_btnMaxSize;
  QPushButton* m_btnClose;
  QWidget* m_pClientWnd;
  OperatingArea* m_operatingarea;
  QWidget* m_pDisplayArea;
  QWidget* widget;
  QLabel* m_labelHints;
  QPushButton* m_btnAdjustDlgOpen;
  QPushButton* m_btnCapture;
  QPushButton* m_btnFullScreen;
  QWidget* widget_2;
  CPlayDlg* m_widgetPlayDlg;
  MultimediaArea* m_multimediaarea;

  void setupUi(QDialog* d);
};
