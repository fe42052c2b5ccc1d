// What the serial channel tests share: the callbacks' record, data patterns,
// the echoing device rule and a fixture that starts channels.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "JobTestSupport.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "module/transfer/NetSerialSession.h"

namespace serialtest {

using simdev::Bytes;

// What the callbacks of one session got.
struct Received {
    // Starts serial channels for a test and keeps what they deliver. The fixture hands a Received
    // to SerialStart as the user pointer, and the callback that fits the start command copies the
    // bytes into it. Calls keep their boundaries in one list, while the joined bytes allow a
    // comparison that ignores how the stream was cut. Writers and readers take the same mutex, so
    // a test can poll while data arrives. The Received has to outlive the channel that points to
    // it.
    struct Call {
        int32_t handle, port, flag;
        Bytes data;
    };
    std::mutex mu;
    std::vector<Call> calls;
    Bytes joined;

    static void OnData(int32_t handle, char* data, uint32_t length, void* user)
    {
        Received* r = static_cast<Received*>(user);
        std::lock_guard<std::mutex> g(r->mu);
        // This callback form carries no port or flag, so both are stored as -1.
        r->calls.push_back({handle, -1, -1, Bytes(data, data + length)});
        r->joined.insert(r->joined.end(), data, data + length);
    }
    static void OnAlarmHost(int32_t handle, int32_t port, int32_t flag, char* data, uint32_t length, void* user)
    {
        Received* r = static_cast<Received*>(user);
        std::lock_guard<std::mutex> g(r->mu);
        r->calls.push_back({handle, port, flag, Bytes(data, data + length)});
        r->joined.insert(r->joined.end(), data, data + length);
    }
    size_t JoinedSize()
    {
        std::lock_guard<std::mutex> g(mu);
        return joined.size();
    }
    std::vector<Call> Calls()
    {
        std::lock_guard<std::mutex> g(mu);
        return calls;
    }
};

// Multiples of 7 alone repeat after 256 bytes, so i >> 8 shifts each following block by one. With
// seed 0, b[0] is 0 and b[256] is 1792 + 0 + 1 = 1793, cut to 1, which makes a lost or swapped
// 256-byte block visible.
inline Bytes Pattern(size_t n, uint8_t seed)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = uint8_t(seed + i * 7 + (i >> 8));
    return b;
}

inline simdev::Rule EchoRule(uint32_t command, std::shared_ptr<simdev::SerialLog> log,
                      simdev::SerialForm form = simdev::SerialForm::Plain, uint32_t status = 20)
{
    simdev::Rule r = simdev::AnyBodyJobRule(command, {});
    r.content = simdev::ContentKind::Channel;
    r.channel = simdev::SerialEcho(std::move(log), form, status);
    return r;
}

class SerialTest : public jobtest::JobTest {
protected:
    void SetUp() override
    {
        JobTest::SetUp();
        // The reconnect settings are global, so they are saved here and put back in TearDown for
        // the tests that follow.
        GetGlobalCtrl()->GetReconnect(&m_reconnect, &m_interval);
    }
    void TearDown() override
    {
        GetGlobalCtrl()->SetReconnect(m_reconnect, m_interval);
        JobTest::TearDown();
    }
    CNetSerialEngine* E() { return GetNetSerialEngineInstance(); }
    int Start(uint32_t command, uint32_t type, Received* r, int32_t* h)
    {
        SERIAL_START_PARAM p;
        p.user = m_user;
        p.serialType = type;
        p.command = command;
        if (command == kAlarmHostSerialStartCommand) {
            p.alarmHostCallBack = &Received::OnAlarmHost;
            p.alarmHostUser = r;
        } else {
            p.dataCallBack = &Received::OnData;
            p.dataUser = r;
        }
        E()->Init();
        *h = -1;
        return E()->SerialStart(&p, h);
    }
    int Send(int32_t h, int32_t channel, const Bytes& b)
    {
        return E()->SerialSend(h, channel, b.data(), uint32_t(b.size()));
    }
    int32_t ModuleLinks()
    {
        // Starting from -1 keeps an unwritten count from passing as zero links.
        int32_t n = -1;
        GetUserCtrl()->GetModuleSessionTotal(ModuleParams::Serial.id, &n);
        return n;
    }

    uint32_t m_reconnect = 0, m_interval = 0;
};

} // namespace serialtest
