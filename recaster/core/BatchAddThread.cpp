/*
 * Counts from 0 to the set number on its own thread, signalling each index, until done or stopped.
 */
#include "BatchAddThread.h"

BatchAddThread::BatchAddThread() : QThread(nullptr) {}

BatchAddThread::~BatchAddThread() { StopLoad(); }

void BatchAddThread::StartLoad() {
  // Cleared before start(), or run() could see the old stop and emit nothing.
  m_bStop = false;
  if (!isRunning()) start(QThread::InheritPriority);
}

bool BatchAddThread::StopLoad() {
  m_bStop = true;
  return wait();
}

void BatchAddThread::run() {
  for (int i = 0; !m_bStop && i < m_nCount; ++i) {
    emit SigLoadIndex(i);
    msleep(20);
  }
}
