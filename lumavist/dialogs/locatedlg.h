// The dialog that asks for a playing position: a time stamp in seconds or a
// frame number, below an upper bound.
#pragma once
#include "customdialog.h"

class QHBoxLayout;
class QIntValidator;
class QLineEditEx;
class QVBoxLayout;
class TextLabel;

class CLocateDlg : public CustomDialog {
  Q_OBJECT
 public:
  static constexpr int kWidth = 400;
  static constexpr int kHeight = 130;

  explicit CLocateDlg(QWidget* parent = nullptr);
  ~CLocateDlg() override;

  bool Init();
  bool ConnectSignals() override;
  bool InitBkgs() override;

  // nType 0: seconds; any other value: frames. The accepted numbers run
  // from 0 to nMax - 1.
  bool SetLocateType(int nType, int nMax);

 signals:
  bool Sig_PlayLocate(int nMode, int nPos);

 public slots:
  bool On_OK() override;

 protected:
  bool CreateWidgets(QWidget* client);
  void RetranslateTexts();

  int m_nLocateType = 0;
  int m_nMaxValue = 1;
  QVBoxLayout* verticalLayout = nullptr;
  QWidget* m_pEditContainer = nullptr;
  QHBoxLayout* horizontalLayout_2 = nullptr;
  TextLabel* m_pLabelPrompt = nullptr;
  QLineEditEx* m_pEditValue = nullptr;
  TextLabel* m_pLabelUnit = nullptr;
  QIntValidator* m_pValidator = nullptr;
};
