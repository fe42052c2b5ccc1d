#pragma once
// An engine on a loopback port chosen by the system, serving the HTTP or the
// RTSP layer with the echo handlers, set as the server core sets it.
#include "EchoHandlers.h"
#include "LogCapture.h"
#include "ShubIocpServer.h"
#include "TestClient.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>

namespace msgtest {

enum class Layer { Http, Rtsp };

class NetFixture : public ::testing::Test {
protected:
    // factory: the engine's handler factory, when not the layer's own.
    void StartServer(Layer layer, int idleSeconds = 60, SHUB_HandlerFactory* factory = nullptr)
    {
        SHUB_HandlerFactory* f = factory                ? factory
                                 : layer == Layer::Http ? static_cast<SHUB_HandlerFactory*>(
                                                              new SHUB_HttpHandlerAdapterFactory(new EchoHttpFactory))
                                                        : new SHUB_RtspHandlerAdapterFactory(new EchoRtspFactory);
        engine_.reset(new SHUB_IocpServer(0, f));
        engine_->SetIdleTimeout(idleSeconds);
        engine_->SetBusyText("HTTP/1.1 500 Sorry, server is busy now!\r\n");
        engine_->SetQueueLimit(100);
        engine_->SetWorkerCount(4);
        engine_->SetBindAddress("127.0.0.1");
        SHUB_IocpServer::SetCurrent(engine_.get());
        ASSERT_EQ(SHUB_IocpServer::kStartOk, engine_->Start());
        port_ = engine_->BoundPort();
        ASSERT_GT(port_, 0);
    }

    void TearDown() override
    {
        if (engine_)
            engine_->Teardown();
        SHUB_IocpServer::SetCurrent(nullptr);
        engine_.reset();
    }

    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

    LogCapture log_;
    std::unique_ptr<SHUB_IocpServer> engine_;
    int port_ = 0;
};

// Runs a command (bounded by timeout(1)) and returns what it printed on
// standard output and standard error.
inline std::string RunCommand(const std::string& cmd, int* status = nullptr)
{
    std::string out;
    FILE* p = popen(("timeout -k 5 60 " + cmd + " 2>&1").c_str(), "r");
    if (!p)
        return out;
    std::array<char, 4096> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0)
        out.append(buf.data(), n);
    int st = pclose(p);
    if (status)
        *status = st;
    return out;
}

inline std::string Script(const char* name) { return std::string("/usr/bin/python3 ") + (std::string(MSGTEST_SCRIPT_DIR) + "/") + name; }

inline int Count(const std::string& text, const std::string& part)
{
    int n = 0;
    for (size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1))
        ++n;
    return n;
}

} // namespace msgtest
