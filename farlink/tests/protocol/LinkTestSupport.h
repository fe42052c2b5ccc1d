// What the link tests share: the SDK started once per process (the last error is
// per thread only then), a simulated device on 127.0.0.2 with scripted rules,
// link parameters towards it, and a callback that keeps what it was handed.
#pragma once

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <dirent.h>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Device.h"
#include "Script.h"
#include "WireHeads.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/globalcontrol/LastError.h"
#include "base/protocol/LinkRecords.h"
#include "base/protocol/LinkRegistry.h"
#include "base/protocol/OrvProtocolInstance.h"

namespace linktest {

class SdkEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_EQ(GetGlobalCtrl()->InitSDK(), 0); }
    void TearDown() override { GetGlobalCtrl()->FiniSDK(); }
};

inline simdev::DeviceOptions DeviceOptions()
{
    simdev::DeviceOptions o;
    std::string error;
    EXPECT_TRUE(simdev::LoadNamedProfile("old", o.profile, error)) << error;
    o.maxConnections = 4096;
    return o;
}

inline simdev::Rule Answer(uint32_t command, const simdev::ReplySpec& reply)
{
    simdev::Rule r;
    r.command = command;
    r.anySession = true;
    r.reply = reply;
    return r;
}

inline simdev::Bytes Raw(std::initializer_list<uint8_t> b)
{
    return simdev::Bytes(b);
}

inline simdev::Bytes ReplyHeadBytes(uint32_t total, uint32_t status, uint32_t value = 0)
{
    simdev::Bytes b(16, 0);
    simdev::PutBe32(&b[0], total);
    simdev::PutBe32(&b[8], status);
    simdev::PutBe32(&b[12], value);
    return b;
}

inline LINK_PARAM Param(uint32_t command, uint16_t port, const char* host = "127.0.0.2", uint32_t mode = 0)
{
    LINK_PARAM p;
    std::memset(&p, 0, sizeof p);
    p.dwLinkMode = mode;
    p.dwCommand = command;
    p.iSocket = -1;
    int family = std::strchr(host, ':') != nullptr ? XRT_AF_INET6 : XRT_AF_INET;
    XRT_MakeAddrByString(family, host, port, &p.struDevAddr);
    p.dwConnectTimeout = 3000;
    return p;
}

// One delivery of a receive loop.
struct Delivery {
    simdev::Bytes data;
    uint32_t error;
};

// Keeps every delivery; answers with `result` (by error number when set per error).
class Collector {
public:
    static int32_t Callback(void* user, void* data, uint32_t len, uint32_t error)
    {
        Collector* c = static_cast<Collector*>(user);
        std::lock_guard<std::mutex> lock(c->m_mutex);
        const uint8_t* p = static_cast<const uint8_t*>(data);
        c->m_list.push_back(Delivery{simdev::Bytes(p, p + (p != nullptr ? len : 0)), error});
        c->m_bytes += len;
        c->m_cv.notify_all();
        if (error == 0) {
            return c->resultOnData;
        }
        return error == 10 ? c->resultOnTimeout : c->resultOnError;
    }

    // Waits until pred(list) holds or ms of real time pass.
    template <class Pred>
    bool WaitFor(Pred pred, int ms = 5000)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return pred(m_list); });
    }

    std::vector<Delivery> List()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_list;
    }

    uint64_t Bytes()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_bytes;
    }

    std::atomic<int32_t> resultOnData{0};
    std::atomic<int32_t> resultOnTimeout{0};
    std::atomic<int32_t> resultOnError{-1};

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<Delivery> m_list;
    uint64_t m_bytes = 0;
};

inline int ThreadCount()
{
    int n = 0;
    DIR* d = opendir("/proc/self/task");
    while (dirent* e = readdir(d)) {
        n += e->d_name[0] != '.';
    }
    closedir(d);
    return n;
}

// Waits (bounded) until the process has at most `count` threads.
inline bool ThreadsBackTo(int count, int ms = 5000)
{
    for (int i = 0; i < ms / 10; ++i) {
        if (ThreadCount() <= count) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return ThreadCount() <= count;
}

// Open descriptors of this process.
inline int FdCount()
{
    int n = 0;
    DIR* d = opendir("/proc/self/fd");
    while (dirent* e = readdir(d)) {
        n += e->d_name[0] != '.';
    }
    closedir(d);
    return n - 1;  // the directory's own
}

// Waits (bounded) until the process has at most `count` descriptors: the device
// closes its side of a connection when it sees the link's close.
inline bool FdsBackTo(int count, int ms = 5000)
{
    for (int i = 0; i < ms / 10; ++i) {
        if (FdCount() <= count) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return FdCount() <= count;
}

// The descriptor of this process's socket connected to host:port, or -1.
inline int SocketConnectedTo(const char* host, uint16_t port)
{
    int found = -1;
    DIR* d = opendir("/proc/self/fd");
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') {
            continue;
        }
        int fd = std::atoi(e->d_name);
        sockaddr_storage ss;
        socklen_t len = sizeof ss;
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&ss), &len) != 0) {
            continue;
        }
        char text[64] = {};
        uint16_t p = 0;
        if (ss.ss_family == AF_INET) {
            auto* a = reinterpret_cast<sockaddr_in*>(&ss);
            inet_ntop(AF_INET, &a->sin_addr, text, sizeof text);
            p = ntohs(a->sin_port);
        }
        if (p == port && std::strcmp(text, host) == 0) {
            found = fd;
        }
    }
    closedir(d);
    return found;
}

inline uint32_t LastError()
{
    return GetLastErrorNumber();
}

}  // namespace linktest
