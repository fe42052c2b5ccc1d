// The state cell of one file task: an icon and a text for states 0..5, a
// progress bar while the task converts (state 6).
#pragma once
#include <QColor>
#include <QWidget>
#include <cstdint>

class QHBoxLayout;
class QLabel;
class QProgressBar;

class FileCvtStateWidget : public QWidget {
  Q_OBJECT
 public:
  explicit FileCvtStateWidget(QWidget* parent = nullptr);
  ~FileCvtStateWidget() override;

  bool Init();
  // Codes outside 0..5 leave the icon and the text as they were.
  void SetState(int nState);
  void SetProgress(int nProgress);
  int GetState() const { return m_nState; }
  int GetProgress() const { return m_nProgress; }

  // The colour of a row's texts in a state (0..6); invalid outside.
  static QColor StateColor(int nState);

 private:
  QLabel* m_pLabelIcon = nullptr;
  QLabel* m_pLabelText = nullptr;
  QProgressBar* m_pProgressBar = nullptr;
  QHBoxLayout* m_pLayout = nullptr;
  int32_t m_nState = 0;
  int32_t m_nProgress = 0;
};
