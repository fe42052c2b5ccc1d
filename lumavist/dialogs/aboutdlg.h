// The player's logo, its version and build date, the engine's version and
// the company line.
#pragma once
#include <QString>

#include "customdialog.h"

class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class TextLabel;

class AboutDlg : public CustomDialog {
  Q_OBJECT
 public:
  static constexpr int kWidth = 350;
  static constexpr int kHeight = 200;

  explicit AboutDlg(QWidget* parent = nullptr);
  ~AboutDlg() override;

  bool SetVersionInfo();
  bool ConnectSignals() override;
  bool InitBkgs() override;

  // "Mar  8 2016" (the compiler's date form) gives "20160308"; a text that
  // does not split into 3 or 4 parts gives an empty text.
  static QString FormatBuildDate(const QString& date);
  // The compiler's date of this unit ("Mmm dd yyyy"), which the player line shows.
  static QString BuildDate();

 protected:
  bool CreateWidgets(QWidget* client);
  void RetranslateTexts();

  QHBoxLayout* horizontalLayout = nullptr;
  QLabel* m_pLabelPlayerIcon = nullptr;
  QWidget* m_pInfoContainer = nullptr;
  QVBoxLayout* verticalLayout = nullptr;
  TextLabel* m_pLabelPlayerVision = nullptr;
  TextLabel* m_pLabelVidcoreVision = nullptr;
  TextLabel* m_pLabelCompanyVision = nullptr;
};
