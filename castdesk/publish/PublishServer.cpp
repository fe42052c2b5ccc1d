/*
 * Starts and stops one server through functions the publishers pass in, with an atomic flag that
 * lets later callers skip the lock.
 */
#include "PublishServer.h"

#include <chrono>
#include <thread>

#include "PublishSettings.h"

namespace {
constexpr int kCreateAttempts = 5;
constexpr auto kCreatePause = std::chrono::milliseconds(200);
} // namespace

bool CPublishServer::Create(const std::function<int(CPublishSettings&)>& create, const std::function<int()>& start)
{
    if (m_started.load())
        return true;
    std::lock_guard<std::mutex> lock(m_mx);
    // Another thread may have started the server while this one waited for the lock.
    if (m_started.load())
        return true;
    CPublishSettings* settings = CPublishSettings::GetInstance();
    if (!settings)
        return false;
    int attempt = 0;
    while (create(*settings) != 0) {
        // The fifth failure returns without a pause, so the pauses asked for total at most 4 x 200
        // = 800 ms.
        if (++attempt >= kCreateAttempts)
            return false;
        std::this_thread::sleep_for(kCreatePause);
    }
    if (start() != 0)
        return false;
    m_started.store(true);
    return true;
}

int CPublishServer::Destroy(const std::function<int()>& stop, const std::function<int()>& destroy)
{
    std::lock_guard<std::mutex> lock(m_mx);
    int r = stop();
    if (r == 0)
        r = destroy();
    if (r == 0)
        m_started.store(false);
    return r;
}
