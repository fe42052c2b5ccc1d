// The dialog that asks for an absolute date and time inside a recording's
// range and hands it to the main window.
#pragma once
#include "customdialog.h"
#include "playhelper.h"

class QDateTimeEdit;
class QGridLayout;
class TextLabel;

class LocateGlobalTimeDlg : public CustomDialog {
  Q_OBJECT
 public:
  static constexpr int kWidth = 440;
  static constexpr int kHeight = 160;

  explicit LocateGlobalTimeDlg(QWidget* parent = nullptr);
  ~LocateGlobalTimeDlg() override;

  bool Init();
  bool ConnectSignals() override;
  bool InitBkgs() override;
  bool SetTimeRange(VCX_SYSTEM_TIME* pstBegin, VCX_SYSTEM_TIME* pstEnd);

 signals:
  // The receiver reads the time only during the call.
  bool Sig_PlayLocateByGlobalTime(VCX_SYSTEM_TIME* pstGlobalTime);

 public slots:
  bool On_OK() override;

 protected:
  bool CreateWidgets(QWidget* client);
  bool RetranslateTexts();

  VCX_SYSTEM_TIME m_stRangeBegin{};
  VCX_SYSTEM_TIME m_stRangeEnd{};
  QGridLayout* m_pClientGLayout = nullptr;
  TextLabel* m_pLabelRangeBegin = nullptr;
  TextLabel* m_pLabelRangeEnd = nullptr;
  QDateTimeEdit* m_pDateTimeEdit = nullptr;
  TextLabel* m_pLabelPleaseInput = nullptr;
};
