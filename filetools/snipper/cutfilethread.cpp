#include "cutfilethread.h"

#include "snipperdlg.h"

CCutFileThread::~CCutFileThread() {
  // The window stops a clip before it goes; never leave a running thread.
  wait();
}

bool CCutFileThread::SetOwner(QWidget* pOwner) {
  if (!pOwner) return false;
  m_pOwner = pOwner;
  return true;
}

void CCutFileThread::run() {
  if (!m_pOwner) return;
  static_cast<CSnipperDlg*>(m_pOwner)->DoClip();
}
