// The continuous-capture queue and its writer thread: play windows queue the
// pictures they keep, the worker encodes and writes them one by one.
#pragma once
#include "VcxApi.h"

#include <QString>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <list>
#include <mutex>

// One capture job. The picture bytes are not owned: they stay in the posting
// window's ring buffer until the job is written or dropped.
struct ConCapNode {
  VCX_DISPLAY_INFO stFrame;
  QString strFilePath;
  int nSaveType;
  int nWndIndex;
};

class CConCapList {
 public:
  ~CConCapList();
  bool AddNode(ConCapNode* node);
  bool TakeFirstNode(ConCapNode** node);
  bool DelNode(ConCapNode* node);
  bool DelNodeByWndIndex(int index);
  int GetNodeCount();

  // The job being written, so that its picture bytes count as in use.
  void SetCurrent(ConCapNode* node);
  // A queued or current job's picture overlaps [data, data + length).
  bool IsDataInUse(const char* data, int length);
  // Waits until the job being written is not one of the window's.
  void WaitCurrentNotOf(int index);

 private:
  std::list<ConCapNode*> m_list;
  ConCapNode* m_pCurrent = nullptr;
  // Standard locks rather than Qt's, so the thread checkers see them.
  std::mutex m_mutex;
  std::condition_variable m_currentDone;
};

class CConCapThread : public QThread {
  Q_OBJECT
 public:
  CConCapThread();
  ~CConCapThread() override;

  bool AddConCapData(VCX_DISPLAY_INFO* frame, QString path, int saveType, int wndIndex);
  bool Stop();
  bool DelNodeByWndIndex(int index);
  // Drops the window's queued jobs and waits for the one being written, so
  // that the window may reuse or free the bytes its jobs pointed to.
  bool DropWndJobs(int index);
  bool IsDataInUse(const char* data, int length) { return m_list.IsDataInUse(data, length); }
  int GetNodeCount() { return m_list.GetNodeCount(); }

 signals:
  void Sig_ConCapPicFail(int index);

 protected:
  void run() override;

 private:
  // Sleeps up to ms, woken early by Stop.
  void Nap(int ms);

  std::atomic<bool> m_bStop{false};
  CConCapList m_list;
  std::mutex m_napMutex;
  std::condition_variable m_napWake;
};
