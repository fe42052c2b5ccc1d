#pragma once
// A started engine on a loopback port chosen by the system, with the test
// handler factory and the settings the server core gives it.
#include "LogCapture.h"
#include "ShubIocpServer.h"
#include "TestClient.h"
#include "TestHandlers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

class EngineFixture : public ::testing::Test {
protected:
    void StartEngine(int idleSeconds = 60, int sessionLimit = 256)
    {
        shubtest::TheEvents().Reset();
        engine_.reset(new SHUB_IocpServer(0, new shubtest::TestFactory));
        engine_->SetIdleTimeout(idleSeconds);
        engine_->SetBusyText("HTTP/1.1 500 Sorry, server is busy now!\r\n");
        engine_->SetQueueLimit(100);
        engine_->SetSessionLimit(sessionLimit);
        engine_->SetWorkerCount(4);
        engine_->SetBindAddress("127.0.0.1");
        SHUB_IocpServer::SetCurrent(engine_.get());
        ASSERT_EQ(SHUB_IocpServer::kStartOk, engine_->Start());
        port_ = engine_->BoundPort();
        ASSERT_GT(port_, 0);
    }

    void TearDown() override
    {
        shubtest::TheEvents().SetGate(true);
        if (engine_)
            engine_->Teardown();
        engine_.reset();
    }

    // The connection id the server gave this client.
    uint32_t IdOf(int fd)
    {
        std::string r = shubtest::Echo(fd, "ID\n");
        return r.compare(0, 3, "id=") == 0 ? static_cast<uint32_t>(strtoul(r.c_str() + 3, nullptr, 10)) : 0;
    }

    LogCapture log_;
    std::unique_ptr<SHUB_IocpServer> engine_;
    int port_ = 0;
};
