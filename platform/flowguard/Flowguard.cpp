#include "Flowguard.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>

namespace {

struct Client {
    int id = -1;
    std::mutex lock;
    std::condition_variable cv;
    std::deque<std::string> queue;
    bool stop = false;
    int mode = 0;
    uint64_t in = 0, out = 0;
    ORV_QOS_RAW_DATA_CB cb = nullptr;
    void* user = nullptr;
    std::thread thread;

    void Run()
    {
        std::unique_lock<std::mutex> l(lock);
        for (;;) {
            cv.wait(l, [this] { return stop || !queue.empty(); });
            if (stop)
                return;
            std::string p = std::move(queue.front());
            queue.pop_front();
            ORV_QOS_RAW_DATA_CB fn = cb;
            void* u = user;
            const size_t skip = mode == ORV_QOS_MODE_HEADED ? ORV_QOS_HEAD_LENGTH : 0;
            ++out;
            // The callback runs without the lock so that it may add packets.
            l.unlock();
            if (fn && p.size() > skip)
                fn(id, p.data() + skip, int(p.size() - skip), u);
            l.lock();
        }
    }
};

std::mutex g_lock;
int g_initCount = 0;
int g_next = 0;
std::map<int, std::shared_ptr<Client>> g_clients;

std::shared_ptr<Client> Find(int id, int* rc)
{
    std::lock_guard<std::mutex> l(g_lock);
    if (g_initCount == 0) {
        *rc = ORV_QOS_ERR_NOT_INIT;
        return nullptr;
    }
    auto it = g_clients.find(id);
    if (it == g_clients.end()) {
        *rc = ORV_QOS_ERR_NO_SESSION;
        return nullptr;
    }
    *rc = 0;
    return it->second;
}

void StopClient(const std::shared_ptr<Client>& c)
{
    {
        std::lock_guard<std::mutex> l(c->lock);
        c->stop = true;
    }
    c->cv.notify_all();
    if (c->thread.joinable()) {
        if (c->thread.get_id() == std::this_thread::get_id())
            c->thread.detach(); // destroyed from its own callback: it ends on return
        else
            c->thread.join();
    }
}

} // namespace

int orv_qos_lib_init(void)
{
    std::lock_guard<std::mutex> l(g_lock);
    ++g_initCount;
    return 0;
}

int orv_qos_lib_fini(void)
{
    std::map<int, std::shared_ptr<Client>> left;
    {
        std::lock_guard<std::mutex> l(g_lock);
        if (g_initCount == 0)
            return ORV_QOS_ERR_NOT_INIT;
        if (--g_initCount == 0)
            left.swap(g_clients);
    }
    for (auto& c : left)
        StopClient(c.second);
    return 0;
}

int orv_qos_client_create(const ORV_QOS_CREATE_PARAM* param)
{
    if (param && param->dwSize != sizeof(ORV_QOS_CREATE_PARAM))
        return ORV_QOS_ERR_INVALID_ARG;
    std::shared_ptr<Client> c(new (std::nothrow) Client);
    if (!c)
        return ORV_QOS_ERR_NO_MEMORY;
    c->mode = param ? int(param->dwMode) : 0;
    std::lock_guard<std::mutex> l(g_lock);
    if (g_initCount == 0)
        return ORV_QOS_ERR_NOT_INIT;
    do {
        g_next = g_next == 0x7fffffff ? 0 : g_next + 1;
    } while (g_clients.count(g_next));
    c->id = g_next;
    try {
        c->thread = std::thread([c] { c->Run(); });
    } catch (...) {
        return ORV_QOS_ERR_NO_MEMORY;
    }
    g_clients[c->id] = c;
    return c->id;
}

int orv_qos_client_destroy(int client)
{
    std::shared_ptr<Client> c;
    {
        std::lock_guard<std::mutex> l(g_lock);
        if (g_initCount == 0)
            return ORV_QOS_ERR_NOT_INIT;
        auto it = g_clients.find(client);
        if (it == g_clients.end())
            return ORV_QOS_ERR_NO_SESSION;
        c = it->second;
        g_clients.erase(it);
    }
    StopClient(c);
    return 0;
}

int orv_qos_client_add_pacekt(int client, const void* data, int len)
{
    if (!data || len <= 0)
        return len < 0 || !data ? ORV_QOS_ERR_INVALID_ARG : ORV_QOS_ERR_PACKET_LENGTH;
    if (len > ORV_QOS_MAX_PACKET)
        return ORV_QOS_ERR_PACKET_TOO_BIG;
    int rc;
    auto c = Find(client, &rc);
    if (!c)
        return rc;
    try {
        std::lock_guard<std::mutex> l(c->lock);
        c->queue.emplace_back(static_cast<const char*>(data), size_t(len));
        ++c->in;
    } catch (...) {
        return ORV_QOS_ERR_NO_MEMORY;
    }
    c->cv.notify_one();
    return 0;
}

int orv_qos_client_set_cb_for_raw_data(int client, ORV_QOS_RAW_DATA_CB cb, void* user)
{
    int rc;
    auto c = Find(client, &rc);
    if (!c)
        return rc;
    std::lock_guard<std::mutex> l(c->lock);
    c->cb = cb;
    c->user = user;
    return 0;
}

int orv_qos_client_set_mode(int client, int mode)
{
    int rc;
    auto c = Find(client, &rc);
    if (!c)
        return rc;
    std::lock_guard<std::mutex> l(c->lock);
    c->mode = mode;
    return 0;
}

int orv_qos_get_qos_info(int client, ORV_QOS_INFO* info)
{
    if (!info)
        return ORV_QOS_ERR_INVALID_ARG;
    int rc;
    auto c = Find(client, &rc);
    if (!c)
        return rc;
    std::lock_guard<std::mutex> l(c->lock);
    *info = ORV_QOS_INFO{};
    info->dwSize = sizeof *info;
    info->dwMode = uint32_t(c->mode);
    info->qwPacketsIn = c->in;
    info->qwPacketsOut = c->out;
    info->dwQueued = uint32_t(c->queue.size());
    return 0;
}

const char* orv_qos_get_err_string(int result)
{
    switch (result) {
    case 0: return "no error";
    case ORV_QOS_ERR_GENERAL: return "qos error";
    case ORV_QOS_ERR_INVALID_ARG: return "invalid arguments";
    case ORV_QOS_ERR_NO_SESSION: return "session not found";
    case ORV_QOS_ERR_NOT_INIT: return "lib not initialized";
    case ORV_QOS_ERR_NO_MEMORY: return "out of memory";
    case ORV_QOS_ERR_PACKET_LENGTH: return "packet length error";
    case ORV_QOS_ERR_PACKET_TOO_BIG: return "packet too big";
    default: return "unknown error";
    }
}

const char* orv_qos_lib_get_version(void)
{
    return "Flowguard pass-through 1.0";
}
