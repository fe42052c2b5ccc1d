// The play/pause picture in a task row: a press asks for the other state; the
// picture itself follows the task's records.
#pragma once
#include <QLabel>

#include "TaskInfo.h"

class QPlayButton : public QLabel {
  Q_OBJECT
 public:
  QPlayButton(int iTaskId, QWidget* parent = nullptr, Qt::WindowFlags f = Qt::WindowFlags());
  ~QPlayButton() override;

  // 0 publishing (pause picture), 1 failed (no picture), 2 paused (play
  // picture); any other value changes nothing.
  void SetState(int iState);
  int GetState() const { return m_iState; }
  int GetTaskId() const { return m_iTaskId; }

 signals:
  void SigStateChange(int iTaskId, EPublishState eState);

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  int m_iTaskId;
  int m_iState = PUBLISH_PAUSE;
};
