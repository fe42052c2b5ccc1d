/*
 * Samples the processor load in a loop on its own thread and publishes each value through an
 * atomic.
 */
#include "CPUDetectThread.h"

#include "KMTSystemInfo.h"
#include "xrt/XrtBase.h"

CPUDetectThread::CPUDetectThread(QObject* parent) : QThread(parent) {}

// The loop uses members of this object, so it must end before they go.
CPUDetectThread::~CPUDetectThread() { StopDetect(); }

void CPUDetectThread::StartDetect()
{
    m_bStop = false;
    if (!isRunning())
        start(QThread::InheritPriority);
}

void CPUDetectThread::StopDetect()
{
    m_bStop = true;
    wait();
}

void CPUDetectThread::run()
{
    CKMTSystemInfo info;
    while (!m_bStop) {
        m_nCpuUsage.store(info.GetCPUUsage(), std::memory_order_relaxed);
        XRT_Sleep(1000);
    }
}
