// The player's settings dialog: General, Capture and HotKey pages over a copy
// of the settings record; changes reach the main window only through
// ApplyPlayerSetting.
#pragma once
#include "customdialog.h"
#include "playersettinginfo.h"

class QAbstractButton;
class QButtonGroup;
class QHBoxLayout;
class QScrollArea;
class QVBoxLayout;
class CHotKeyEdit;
class CSkinButton;
class QCheckBoxEx;
class QComboBoxEx;
class QDoubleSpinBoxEx;
class QLineEditEx;
class QRadioButtonEx;
class TextLabel;

class CPlayerSetDlg : public CustomDialog {
  Q_OBJECT
 public:
  static constexpr int kWidth = 560;
  static constexpr int kHeight = 470;

  explicit CPlayerSetDlg(QWidget* parent = nullptr);
  ~CPlayerSetDlg() override;

  bool Init();
  bool SetPlayerSetting(const PlayerSettingInfo* info);
  bool GetPlayerSetting(PlayerSettingInfo* out);
  bool RetranslateTexts();
  // 1 General, 2 Capture, 3 HotKey; anything else counts as 1.
  void ShowPage(int nPage);
  bool UnInit();

  bool ConnectSignals() override;
  bool InitBkgs() override;

 signals:
  bool ApplyPlayerSetting();

 public slots:
  bool On_OK() override;
  bool On_Cancel() override;
  bool On_Apply() override;
  bool On_ShowPage(QAbstractButton* pBtn);
  bool On_BrowserCapPicFolder();
  bool On_ResetCommon();
  bool On_ResetCapPic();
  bool On_ResetHotKeys();
  bool On_NewHotKey(CHotKeyEdit* pThis, int nNewKey, int nOldKey);
  bool On_ConCapModeChanged(int nMode);

 protected:
  bool SetupPages(QWidget* client);
  bool SetupCommonPage();
  bool SetupCapPicPage();
  bool SetupHotKeysPage();
  bool InitCtrls();
  void RetranslateHotKeyPage(const QString& family);

  PlayerSettingInfo m_stPlayerSetting;

  QButtonGroup* m_pBtnGroupPages = nullptr;
  QButtonGroup* m_pBtnGroupTopMode = nullptr;
  QButtonGroup* m_pBtnGroupLocateMode = nullptr;

  // Frame of the pages.
  QVBoxLayout* verticalLayout = nullptr;
  QWidget* m_pConfigPageHead = nullptr;
  QHBoxLayout* horizontalLayout_3 = nullptr;
  CSkinButton* m_pBtnCommonConfig = nullptr;
  CSkinButton* m_pBtnCapPic = nullptr;
  CSkinButton* m_pBtnHotKeys = nullptr;
  QWidget* m_pConfigPageBody = nullptr;
  QVBoxLayout* verticalLayout_3 = nullptr;

  // General page.
  QWidget* m_pCommonConfigPage = nullptr;
  TextLabel* m_pLabelTopMode = nullptr;
  QRadioButtonEx* m_pRadioPlayTop = nullptr;
  QRadioButtonEx* m_pRadioNeverTop = nullptr;
  QRadioButtonEx* m_pRadioAlwaysTop = nullptr;
  TextLabel* m_pLabelPlayLocateMode = nullptr;
  QRadioButtonEx* m_pRadioTimeStampLocate = nullptr;
  QRadioButtonEx* m_pRadioFrameLocate = nullptr;
  QCheckBoxEx* m_pCheckExitSavePlaylistFiles = nullptr;
  QCheckBoxEx* m_pCheckExitSavePlayProgress = nullptr;
  QCheckBoxEx* m_pCheckAutoShowGuide = nullptr;
  QCheckBoxEx* m_pCheckAutoAddSimilarFiles = nullptr;
  CSkinButton* m_pBtnResetCommon = nullptr;

  // Capture page.
  QWidget* m_pCapPicPage = nullptr;
  TextLabel* m_pLabelOutputType = nullptr;
  TextLabel* m_pLabelConCapSet = nullptr;
  TextLabel* m_pLabelSaveType = nullptr;
  TextLabel* m_pLabelSaveFolder = nullptr;
  QLineEditEx* m_pEditSaveFolder = nullptr;
  CSkinButton* m_pBtnCapSaveFolder = nullptr;
  QComboBoxEx* m_pComboBoxSaveType = nullptr;
  TextLabel* m_pLabelConCapMode = nullptr;
  TextLabel* m_pLabelConCapSpace = nullptr;
  TextLabel* m_pLabelConCapMaxNum = nullptr;
  QComboBoxEx* m_pComboBoxConCapMode = nullptr;
  QDoubleSpinBoxEx* m_pSpinConCapGap = nullptr;
  TextLabel* m_pLabelConCapUnit = nullptr;
  QDoubleSpinBoxEx* m_pSpinConCapMaxNum = nullptr;
  CSkinButton* m_pBtnResetCapPic = nullptr;

  // HotKey page: labels and fields in slot order.
  QScrollArea* m_pHotKeysPage = nullptr;
  QWidget* m_pHotKeysContainer = nullptr;
  TextLabel* m_pHotKeyLabels[HOTKEY_COUNT] = {};
  CHotKeyEdit* m_pHotKeyEdits[HOTKEY_COUNT] = {};
  CSkinButton* m_pBtnResetHotKeys = nullptr;
};
