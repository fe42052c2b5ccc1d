// The state cell of one stream task: an icon and a text when the task is not
// converting, its elapsed time while it converts.
#pragma once
#include <QWidget>
#include <cstdint>

class QHBoxLayout;
class QLabel;

class StreamCvtStateWidget : public QWidget {
  Q_OBJECT
 public:
  explicit StreamCvtStateWidget(QWidget* parent = nullptr);
  ~StreamCvtStateWidget() override;

  bool Init();
  void SetState(int nState);
  // Hours may pass 99; the field then grows.
  void SetTime(int nHours, int nMinutes, int nSeconds);
  // States 0 not started, 1 conversion error, 3 offline; others change nothing.
  void SetStateIcon(int nState);
  void SetStateText(int nState);
  int GetState() const { return m_nState; }

 private:
  QLabel* m_pLabelIcon = nullptr;
  QLabel* m_pLabelText = nullptr;
  QLabel* m_pLabelTime = nullptr;
  QHBoxLayout* m_pLayout = nullptr;
  int32_t m_nState = 0;
};
