// The non-modal window that shows the selected play window's watermark,
// refreshed once a second while it is visible.
#pragma once
#include "customdialog.h"
#include "wndwatermarkinfo.h"

class QGridLayout;
class QTimer;
class TextLabel;

class CWatermarkDlg : public CustomDialog {
  Q_OBJECT
 public:
  static constexpr int kWidth = 320;
  static constexpr int kHeight = 260;
  static constexpr int kRefreshMs = 1000;

  explicit CWatermarkDlg(QWidget* parent = nullptr);
  ~CWatermarkDlg() override;

  bool Init();
  bool InitCtrls(QWidget* client);
  bool UpdateWatermarkInfo(const WndWatermarkInfo* info);
  bool ConnectSignals() override;
  bool InitBkgs() override;

  // The six value texts, one field each, as the rows show them.
  struct Texts {
    QString mac, serial, channel, time, deviceInfo, deviceType;
  };
  // Empty texts when the packed time is 0.
  static Texts Format(const WndWatermarkInfo& info);

 signals:
  bool Sig_WatermarkTimer();

 public slots:
  bool On_WatermarkTimer();

 protected:
  bool SetupWidgets(QWidget* client);

  QTimer* m_pTimer = nullptr;
  QGridLayout* gridLayout = nullptr;
  // Caption, value, caption, value ... row by row.
  TextLabel* m_pLabels[12] = {};
};
