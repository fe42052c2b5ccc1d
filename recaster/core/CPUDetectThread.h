// Measures the processor load in the background about every 1.5 s; the main
// window reads the last value.
#pragma once
#include <QThread>
#include <atomic>

class CPUDetectThread : public QThread {
    Q_OBJECT
public:
    explicit CPUDetectThread(QObject* parent = nullptr);
    ~CPUDetectThread() override;

    void StartDetect();
    // Returns once the current measurement and sleep are over.
    void StopDetect();
    int GetCpuUsage() const { return m_nCpuUsage.load(std::memory_order_relaxed); }

protected:
    void run() override;

private:
    std::atomic<bool> m_bStop{true};
    std::atomic<int> m_nCpuUsage{0};
};
