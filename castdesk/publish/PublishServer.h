// The one server that all publishers of a protocol share: made by the first
// task that opens, kept to the program's end.
#pragma once
#include <atomic>
#include <functional>
#include <mutex>

class CPublishSettings;

class CPublishServer {
public:
    // Makes and starts the server unless it runs. `create` is tried a few
    // times: it fails for good while a server of a failed start still exists.
    bool Create(const std::function<int(CPublishSettings&)>& create, const std::function<int()>& start);

    // Stops and destroys it; a server made again afterwards (a new window in
    // the same process) must really be made, not taken as running.
    int Destroy(const std::function<int()>& stop, const std::function<int()>& destroy);

private:
    std::atomic<bool> m_started{false};
    // Network and desktop tasks open on their own threads: one creation at a time.
    std::mutex m_mx;
};
