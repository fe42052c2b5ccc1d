// The "System Configuration" dialog: text language, default package size of
// live-stream conversion and default saving path, stored on OK only.
#pragma once
#include <QString>

#include "customdialog.h"

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QRadioButton;
class QRegExpValidator;
class QSlider;
class CSkinButton;

// An object is an empty shell until Init has returned true; call that before showing it. The slots
// use the widgets without checking them, so they rely on it as well.
class SystemSettingDlg : public CustomDialog {
  Q_OBJECT
 public:
  explicit SystemSettingDlg(QWidget* parent = nullptr);
  ~SystemSettingDlg() override;

  bool Init();
  void UnInit();
  bool InitBkgs() override;

  // Settings into the widgets, and the widgets into the settings.
  void LoadConfig();
  // Does nothing when the widgets or the configuration are missing; a package size below the
  // minimum is raised to it.
  void SaveConfig();

 public slots:
  void OnRadioChineseClicked();
  void OnRadioEnglishClicked();
  void OnSliderGranularityChanged();
  void OnEditGranularityChanged();
  void OnBtnSelOutputFolderClicked();
  void OnBtnOKClicked();
  void OnBtnCancelClicked();

 private:
  bool InitUI();
  void InitText();
  bool InitConnect();

  // These stay null until InitUI makes them, and UnInit sets them back to null.
  QHBoxLayout* m_pLayoutLanguage = nullptr;
  QLabel* m_pLabelLanguage = nullptr;
  QRadioButton* m_pRadioChinese = nullptr;
  QRadioButton* m_pRadioEnglish = nullptr;
  QHBoxLayout* m_pLayoutGranularity = nullptr;
  QLabel* m_pLabelGranularity = nullptr;
  QSlider* m_pSliderGranularity = nullptr;
  QLineEdit* m_pEditGranularity = nullptr;
  QRegExpValidator* m_pValidator = nullptr;
  QLabel* m_pLabelUnit = nullptr;
  QHBoxLayout* m_pLayoutOutput = nullptr;
  QLabel* m_pLabelOutput = nullptr;
  QLineEdit* m_pEditOutput = nullptr;
  CSkinButton* m_pBtnSelOutput = nullptr;
  CSkinButton* m_pBtnOK = nullptr;
  CSkinButton* m_pBtnCancel = nullptr;
  // The values last loaded or saved, not what the widgets show at the moment. 0 stands for
  // Chinese.
  int m_nLanguage = 0;
  int m_nGranularity = 100;
  QString m_strOutputDir = QStringLiteral("C:");
};
