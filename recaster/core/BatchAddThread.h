// Paces the insertion of many file tasks: one index signal every 20 ms, which
// the file task table answers on the GUI thread by adding that row.
#pragma once
#include <QThread>
#include <atomic>
#include <cstdint>

class BatchAddThread : public QThread {
  Q_OBJECT
 public:
  BatchAddThread();
  ~BatchAddThread() override;

  void SetLoadNum(int32_t nCount) { m_nCount = nCount; }
  void StartLoad();
  bool StopLoad();

 signals:
  void SigLoadIndex(int nIndex);

 protected:
  void run() override;

 private:
  // Written by the GUI thread while the loop runs, read by the loop.
  std::atomic<bool> m_bStop{true};
  std::atomic<int32_t> m_nCount{0};
};
