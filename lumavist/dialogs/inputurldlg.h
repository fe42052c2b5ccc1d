// The dialog that takes a network stream's URL and transport, and lets itself
// be accepted only after a trial connection succeeded.
#pragma once
#include <QString>

#include "customdialog.h"

class QComboBoxEx;
class QGridLayout;
class QIntValidator;
class QLineEditEx;
class QVBoxLayout;
class TextLabel;

class InputURLDlg : public CustomDialog {
  Q_OBJECT
 public:
  // The size the main window gives it.
  static constexpr int kWidth = 380;
  static constexpr int kHeight = 180;

  explicit InputURLDlg(QWidget* parent = nullptr);
  ~InputURLDlg() override;

  bool Init();
  bool ConnectSignals() override;
  bool InitBkgs() override;

  // The URL as typed, the transport index (0 TCP, 1 UDP, 2 HTTP) and the
  // port, which is 0 unless the transport is HTTP.
  bool GetURLInfo(QString& url, int& mode, int& port);

  // 0 when the stream could be opened, -1 for a refusal before connecting,
  // otherwise the client's error code.
  int ProbeURL(QString url, int mode, int port);

  static void OnProbeData(int hSession, int nDataType, char* pData, int nSize, void* pUser);

 public slots:
  bool On_TransmitModeChanged(int nMode);
  bool On_OK() override;

 protected:
  bool CreateWidgets(QWidget* client);
  void RetranslateTexts();

  QVBoxLayout* verticalLayout = nullptr;
  QWidget* m_pClientWnd = nullptr;
  QGridLayout* gridLayout = nullptr;
  TextLabel* m_pLabelURL = nullptr;
  QLineEditEx* m_pEditURL = nullptr;
  TextLabel* m_pLabelTransmitMode = nullptr;
  QComboBoxEx* m_pComboTransmitMode = nullptr;
  TextLabel* m_pLabelPort = nullptr;
  QLineEditEx* m_pEditPort = nullptr;
  QIntValidator* m_pPortValidator = nullptr;
};
