// The hint panel shown while more files are dragged over the main window than
// the layout has windows: dropping on it expands the layout.
#pragma once
#include <QDialog>

class QHBoxLayout;
class QLabel;
class QSpacerItem;
class TextLabel;

class AutoExpandWnd : public QDialog {
  Q_OBJECT
 public:
  explicit AutoExpandWnd(QWidget* parent = nullptr);
  ~AutoExpandWnd() override;

  bool Init();
  bool SetExpandType(int type, bool highlighted);
  int GetExpandType() const { return m_nExpandType; }
  TextLabel* GetTextInfo1() const { return m_pLabelTextInfo1; }
  TextLabel* GetTextInfo2() const { return m_pLabelTextInfo2; }

 private:
  bool SetupUI();
  void ConnectSignals() {}
  void ReTranslateUI();

  int m_nExpandType = 0;
  QHBoxLayout* m_pOuterLayout = nullptr;
  QLabel* m_pLabelBkg = nullptr;
  QHBoxLayout* m_pInnerLayout = nullptr;
  QLabel* m_pLabelThumb = nullptr;
  TextLabel* m_pLabelTextInfo1 = nullptr;
  TextLabel* m_pLabelTextInfo2 = nullptr;
  QSpacerItem* m_pSpacer = nullptr;
};
