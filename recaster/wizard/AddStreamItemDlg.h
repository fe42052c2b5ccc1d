// The wizard's source page for a device channel: the device's address and
// account, a Test through the live device source, the package size and the
// saving folder; on Next the tested values are handed over.
#pragma once
#include <QString>
#include <QWidget>

#include "TaskRecords.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QRegExpValidator;
class QSlider;
class QVBoxLayout;
class CDeviceStream;
class CSkinButton;

// A QWidget page that the wizard creates, initialises and puts into its stack. Construction alone
// makes no widgets, so Init must succeed before the page is shown or asked for anything.
class AddStreamItemDlg : public QWidget {
  Q_OBJECT
 public:
  explicit AddStreamItemDlg(QWidget* parent = nullptr);
  ~AddStreamItemDlg() override;

  bool Init();
  // Drops the widgets but keeps the device source and the record.
  void UnInit();
  void ReTranslateUI();
  bool CheckInput();
  // Completes the page's own record before copying it, hence not const.
  void GetStreamItemInfo(STREAM_ITEM_INFO* pItem);

  const STREAM_ITEM_INFO& Item() const { return m_item; }
  // True once a login has been tried, even if it failed.
  bool Tested() const { return m_bTested; }
  // The page keeps ownership; the pointer ends with the page.
  CDeviceStream* DeviceSource() const { return m_pDevice; }

 public slots:
  void OnBtnDetectClicked();
  void OnBtnTargetClicked();
  void OnSliderGranularityChanged();
  void OnEditGranularityChanged();

 private:
  bool SetupUI();
  bool ConnectSignals();
  bool InitBkgs();
  // Expects the field values already copied into m_item.
  bool DetectStream();
  bool CheckFields();
  void ShowDeviceState();
  void ShowStreamInfo();
  void Message(const char* key);

  QVBoxLayout* m_pMainLayout = nullptr;
  QWidget* m_pPromptContainer = nullptr;
  QLabel* m_pLabelPromptIcon = nullptr;
  QLabel* m_pLabelPrompt = nullptr;
  QLabel* m_pLabelAddress = nullptr;
  QLineEdit* m_pEditAddress = nullptr;
  QLabel* m_pLabelPort = nullptr;
  QLineEdit* m_pEditPort = nullptr;
  QLabel* m_pLabelChannel = nullptr;
  QLineEdit* m_pEditChannel = nullptr;
  QLabel* m_pLabelStreamType = nullptr;
  QComboBox* m_pComboStreamType = nullptr;
  QLabel* m_pLabelUserName = nullptr;
  QLineEdit* m_pEditUserName = nullptr;
  QLabel* m_pLabelPassword = nullptr;
  QLineEdit* m_pEditPassword = nullptr;
  CSkinButton* m_pBtnDetect = nullptr;
  QWidget* m_pDeviceInfoContainer = nullptr;
  QLabel* m_pLabelStateCaption = nullptr;
  QLabel* m_pLabelStateIcon = nullptr;
  QLabel* m_pLabelStateText = nullptr;
  // Captions and values pair up by index.
  QLabel* m_pCaptions[3] = {};
  QLabel* m_pValues[3] = {};
  QLabel* m_pLabelGranularity = nullptr;
  QSlider* m_pSliderGranularity = nullptr;
  QLineEdit* m_pEditGranularity = nullptr;
  // Limits the size edit to digits; a child of the page.
  QRegExpValidator* m_pValidator = nullptr;
  QLabel* m_pLabelUnit = nullptr;
  QLabel* m_pLabelTarget = nullptr;
  QLineEdit* m_pEditTarget = nullptr;
  CSkinButton* m_pBtnTarget = nullptr;

  QString m_strFolderCaption;
  // Filled in two stages: address, account and stream by a Test, path and size by
  // GetStreamItemInfo.
  STREAM_ITEM_INFO m_item{};
  CDeviceStream* m_pDevice = nullptr;
  // Never set back to false, so later checks rely on nDeviceState and the header.
  bool m_bTested = false;
};
