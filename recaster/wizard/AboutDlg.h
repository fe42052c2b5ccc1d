// The "About" box: logo, tool name, version with the build date, maker logo,
// copyright line and Close.
#pragma once
#include <QString>

#include "customdialog.h"

class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class CSkinButton;

class AboutDlg : public CustomDialog {
  Q_OBJECT
 public:
  explicit AboutDlg(QWidget* parent = nullptr);
  ~AboutDlg() override;

  bool Init();
  void UnInit();
  bool InitBkgs() override;

  // "Mmm dd yyyy" (the compiler's __DATE__, a day below 10 after two spaces)
  // as yyyymmdd; empty for a text of other than three or four parts.
  static QString FormatBuildDate(const QString& date);

 public slots:
  void OnBtnCloseClicked();

 private:
  bool InitUI();
  void InitText();
  bool InitConnect();

  QHBoxLayout* m_pLayoutTop = nullptr;
  QLabel* m_pLabelImage = nullptr;
  QVBoxLayout* m_pLayoutText = nullptr;
  QLabel* m_pLabelToolName = nullptr;
  QLabel* m_pLabelVersion = nullptr;
  QHBoxLayout* m_pLayoutBottom = nullptr;
  QLabel* m_pLabelOrvIcon = nullptr;
  QLabel* m_pLabelCopyright = nullptr;
  CSkinButton* m_pBtnAboutClose = nullptr;  // the box's own Close, not the title bar's
};
