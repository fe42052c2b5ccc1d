// A test module on the unused id 9, in a cap-512 and a cap-100 form: a session
// that counts its stops and finis, and a start the test steers.
#pragma once

#include <atomic>
#include <cstdint>

#include "base/baseengine/BaseModule.h"
#include "base/baseengine/BaseSession.h"
#include "base/baseengine/ModuleTable.h"
#include "base/baseengine/SessionPool.h"

namespace flktest {

struct SessionCounters {
    std::atomic<int> stops{0};
    std::atomic<int> finis{0};
    std::atomic<int> destroyed{0};
};

template <uint32_t Cap>
class CTestSession : public CBaseSession<CTestSession<Cap>>, public CPooledSession<CTestSession<Cap>> {
public:
    ~CTestSession() override { Counters().destroyed.fetch_add(1); }
    int32_t GetUserID() override { return m_user; }
    int Stop() override
    {
        Counters().stops.fetch_add(1);
        return 0;
    }
    int Fini() override
    {
        Counters().finis.fetch_add(1);
        return 0;
    }
    int Start(int32_t user)
    {
        m_user = user;
        return 0;
    }
    static SessionCounters& Counters()
    {
        static SessionCounters c;
        return c;
    }

private:
    int32_t m_user = -1;
    uint8_t m_state[200] = {};
};

template <uint32_t Cap>
using TestModule = CBaseModule<CTestSession<Cap>, ModuleParams::kUnusedModuleId, CTestSession<Cap>, Cap>;

// The module's two static initialisers: the table and the session pool.
template <uint32_t Cap>
struct TestModuleLoader {
    TestModuleLoader()
    {
        TestModule<Cap>::InitModule();
        CTestSession<Cap>::CreatePool(8, 512);
    }
    ~TestModuleLoader()
    {
        CTestSession<Cap>::DestroyPool();
        TestModule<Cap>::FiniModule();
    }
};

// A start of the module's shape: user and a session start that may fail.
template <uint32_t Cap>
int StartTestSession(int32_t user, int32_t* index, int failWith = 0)
{
    if (index == nullptr) {
        SetLastErrorNumber(17);
        return -1;
    }
    if (TestModule<Cap>::CheckEngineInitState() != 0) {
        return -1;
    }
    return TestModule<Cap>::StartSession(user, index, [&](CTestSession<Cap>* s, int32_t) {
        if (failWith != 0) {
            SetLastErrorNumber(static_cast<uint32_t>(failWith));
            return -1;
        }
        return s->Start(user);
    });
}

}  // namespace flktest
