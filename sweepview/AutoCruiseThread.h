// The thread that runs a panorama control's auto-cruise loop.
#pragma once
#include <QThread>

class CPanoramaControl;

class CAutoCruiseThread : public QThread {
  Q_OBJECT

 public:
  explicit CAutoCruiseThread(CPanoramaControl* control);
  ~CAutoCruiseThread() override;
  void Stop();

 protected:
  void run() override;

 private:
  CPanoramaControl* m_pControl;
};
