// The fixture of the long-configuration tests against the simulated device.
#pragma once

#include <algorithm>
#include <memory>

#include "LongCfgTestSupport.h"

namespace longcfgtest {

// The acknowledgements of an exchange with one accepted record message: 0x2000 for the message and
// 0x2001 for the end, which a close also sends if the exchange has not finished.
inline std::vector<uint32_t> kTakenThenEnd() { return {0x2000, 0x2001}; }

// Gives each test its own simulated device and logged-in user, and keeps the handles still open so
// that a test which stops early leaves no session behind.
class LongCfgNet : public ::testing::Test {
protected:
    // The device must exist before the login, which needs its port. If the login fails, m_engine
    // stays null, but TearDown does not use it because m_open is still empty.
    void SetUp() override
    {
        RegisterStandInConverters();
        m_dev.reset(new simdev::Device(LongCfgDeviceOptions()));
        m_user = usertest::LoginUser("127.0.0.2", m_dev->TcpPort());
        ASSERT_GE(m_user, 0);
        m_engine = GetLongCfgEngineInstance();
    }
    // Sessions are closed first, then the user goes, and the device last, as a close may still
    // send an acknowledgement to it.
    void TearDown() override
    {
        for (int32_t h : m_open) {
            m_engine->CloseLongCfg(h);
        }
        GetUserCtrl()->DelUser(m_user);
        m_dev.reset();
    }
    // Clearing first leaves one rule in force, so a loop over commands can call this again for
    // each row.
    void Script(uint32_t cmd, const Bytes& body, const std::vector<simdev::LongCfgStep>& steps)
    {
        m_dev->GetScript().Clear();
        m_dev->GetScript().Add(simdev::LongCfgRule(cmd, body, steps));
    }
    void Script(uint32_t cmd, const Bytes& body, const simdev::LongCfgExchange& e)
    {
        m_dev->GetScript().Clear();
        m_dev->GetScript().Add(simdev::LongCfgRule(cmd, body, e));
    }
    // Turns a failed start into -1 and notes a good handle for TearDown.
    int32_t Keep(int rc, int32_t h)
    {
        if (rc != 0) {
            return -1;
        }
        m_open.push_back(h);
        return h;
    }
    // Without reports no callback is passed, and the test reads the records from the ring instead.
    int32_t Start(uint32_t cmd, const Bytes& cond, Reports* reports = nullptr)
    {
        m_engine->Init();
        int32_t h = -1;
        const int rc = m_engine->StartRemoteConfig(m_user, cmd, cond.data(), uint32_t(cond.size()),
                                                   reports != nullptr ? &Reports::Data : nullptr, reports, &h);
        return Keep(rc, h);
    }
    int32_t StartState(uint32_t cmd, const Bytes& cond, Reports* reports)
    {
        m_engine->Init();
        int32_t h = -1;
        const int rc = m_engine->StartStateLongCfg(m_user, cmd, cond.data(), uint32_t(cond.size()), &Reports::State,
                                                   reports, &h);
        return Keep(rc, h);
    }
    int32_t StartHandle(uint32_t cmd, const Bytes& cond, Reports* reports)
    {
        m_engine->Init();
        int32_t h = -1;
        const int rc = m_engine->StartHandleLongCfg(m_user, cmd, cond.data(), uint32_t(cond.size()), &Reports::Handle,
                                                    reports, &h);
        return Keep(rc, h);
    }
    // The handle leaves m_open first, so TearDown does not close it a second time.
    int Close(int32_t h)
    {
        m_open.erase(std::remove(m_open.begin(), m_open.end(), h), m_open.end());
        return m_engine->CloseLongCfg(h);
    }
    simdev::LongCfgReceived FromClient() { return simdev::LongCfgFromClient(m_dev->GetRecorder()); }
    // Returns what has arrived even if the wait runs out, so a missing acknowledgement shows up in
    // the caller's comparison. There may be more than n.
    std::vector<uint32_t> WaitAcks(size_t n)
    {
        usertest::WaitUntil([&] { return FromClient().acks.size() >= n; });
        return FromClient().acks;
    }
    // Stays at -1 if no total is written. Tests compare the count before and after to see that a
    // session gave its link back.
    int32_t ModuleLinks()
    {
        int32_t n = -1;
        GetUserCtrl()->GetModuleSessionTotal(ModuleParams::LongCfg.id, &n);
        return n;
    }

    std::unique_ptr<simdev::Device> m_dev;
    int32_t m_user = -1;
    CLongCfgEngine* m_engine = nullptr;
    std::vector<int32_t> m_open;
};

} // namespace longcfgtest
