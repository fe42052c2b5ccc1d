// The clip worker: runs the window's blocking clip away from the GUI thread.
#pragma once
#include <QThread>

class QWidget;

class CCutFileThread : public QThread {
 public:
  CCutFileThread() = default;
  ~CCutFileThread() override;
  bool SetOwner(QWidget* pOwner);

 protected:
  void run() override;

 private:
  QWidget* m_pOwner = nullptr;
};
