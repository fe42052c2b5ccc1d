#pragma once
// A publish session for tests of the publish table, and the registration of
// the test handler factory and session for every server type.
#include "IPublishSession.h"
#include "ShubServer.h"
#include "TestHandlers.h"

#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>

namespace shubtest {

// Results that show they came from the session.
constexpr int32_t kInitRefused = 0x12345;

class TestPublishSession : public IPublishSession {
public:
    explicit TestPublishSession(int32_t port) : port_(port) {}
    int32_t Init(SHUB_PUBLISH_INFO* info) override
    {
        if (info->url) {
            url_ = info->url;
            hasUrl_ = true;
        }
        return url_.find("refuse-init") != std::string::npos ? kInitRefused : 0;
    }
    void SetIndex(int32_t index) override { index_ = index; }
    int32_t GetUrl(char** out) override
    {
        if (!out)
            return static_cast<int32_t>(0x80000003);
        if (!hasUrl_)
            return static_cast<int32_t>(0x80000004);
        *out = &url_[0];
        return 0;
    }
    int32_t Start() override { return 0; }
    int32_t Stop() override { return 0; }
    int32_t InputData(int32_t dataType, void*, int32_t len) override { return dataType * 1000 + len; }
    int32_t SetParam(int32_t paramType, void*, int32_t len) override { return paramType * 10000 + len; }
    int32_t SetMsgCallBack(SHUB_MsgCallBack cb, void* user) override
    {
        cb_ = cb;
        user_ = user;
        return 0x77;
    }
    int32_t Index() const { return index_; }
    int32_t Port() const { return port_; }

private:
    int32_t port_;
    int32_t index_ = -1;
    std::string url_;
    bool hasUrl_ = false;
    SHUB_MsgCallBack cb_ = nullptr;
    void* user_ = nullptr;
};

inline void RegisterTestServerTypes()
{
    SHUB_ServerTypeMakers m;
    m.makeFactory = []() -> SHUB_HandlerFactory* { return new TestFactory; };
    m.makeSession = [](int32_t port) -> IPublishSession* { return new TestPublishSession(port); };
    for (int32_t t : {0, 2, 3})
        SHUB_RegisterServerType(t, m);
}

// A loopback port that was free a moment ago.
inline int FreePort()
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    socklen_t len = sizeof sa;
    getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    close(fd);
    return ntohs(sa.sin_port);
}

// Threads of the process. A sanitizer's runtime starts a helper thread of its
// own with the first thread, so a baseline is taken after one has run.
inline int ThreadCount()
{
    static bool warmed = [] {
        std::thread([] {}).join();
        return true;
    }();
    (void)warmed;
    int n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.')
                ++n;
        closedir(d);
    }
    return n;
}

} // namespace shubtest
