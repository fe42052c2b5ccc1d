// The process's two server ports and the random stream names of new tasks.
#pragma once
#include <QString>

#include <atomic>

class CPublishSettings {
public:
    // Made on the first call and never freed; null when it cannot be made.
    static CPublishSettings* GetInstance();

    int GetRtspPort() const { return m_rtspPort.load(std::memory_order_relaxed); }
    int GetHlsPort() const { return m_hlsPort.load(std::memory_order_relaxed); }
    void SetRtspPort(int port) { m_rtspPort.store(port, std::memory_order_relaxed); }
    void SetHlsPort(int port) { m_hlsPort.store(port, std::memory_order_relaxed); }

    // 5 to 19 characters of 0-9 and a-z.
    QString RandomName();

private:
    CPublishSettings() = default;
    std::atomic<int> m_rtspPort{554};
    std::atomic<int> m_hlsPort{8554};
};

// True when an IPv4 TCP socket can be bound to the port on every address.
bool IsPortFree(int port);
