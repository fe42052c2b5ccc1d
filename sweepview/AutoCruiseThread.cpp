/*
 * Forwards the thread's run() to the control's AutoCruise() and Stop() to its StopCruise(); the
 * control is borrowed, never deleted.
 */
#include "AutoCruiseThread.h"

#include "PanoramaControl.h"

CAutoCruiseThread::CAutoCruiseThread(CPanoramaControl* control) : m_pControl(control) {}

CAutoCruiseThread::~CAutoCruiseThread() { m_pControl = nullptr; }

void CAutoCruiseThread::Stop() {
  if (m_pControl) m_pControl->StopCruise();
}

void CAutoCruiseThread::run() {
  if (m_pControl) m_pControl->AutoCruise();
}
