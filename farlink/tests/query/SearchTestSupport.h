// What the search tests against the simulated device share: a device that knows
// the test's account, a logged-in user, a search started through the engine and
// a poll that gathers records until the search gives another answer.
#pragma once

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "LinkTestSupport.h"
#include "SearchAnswer.h"
#include "SearchVectors.h"
#include "UserTableTestSupport.h"
#include "base/usercontrol/UserCtrl.h"
#include "module/query/NetSearchEngine.h"

namespace querytest {

using simdev::Bytes;

inline simdev::DeviceOptions SearchDeviceOptions()
{
    simdev::DeviceOptions o = logintest::Options("base old\n" + std::string(usertest::kAccount));
    o.maxConnections = 1024;
    return o;
}

inline int32_t StartSearch(int32_t user, uint32_t command, const Bytes& cond, uint32_t kind = kSearchKindFile)
{
    CNetSearchEngine* e = GetNetSearchEngineInstance();
    // As the exports do before each start.
    e->Init(kind);
    SEARCH_START_INFO info{};
    info.dwCommand = command;
    info.pCondition = cond.data();
    info.dwCondLen = uint32_t(cond.size());
    int32_t handle = -1;
    if (e->FindStart(user, kind, &info, &handle) != 0) {
        return -1;
    }
    return handle;
}

struct PollResult {
    std::vector<Bytes> records;
    int32_t last = 0;      // the first answer that was neither 1000 nor 1002
    int filtered = 0;      // 1002 answers between records
};

// Polls until an answer other than 1000 and 1002 comes (or ms of real time pass).
inline PollResult Poll(int32_t handle, uint32_t size, bool v40 = false, int ms = 20000, uint32_t kind = kSearchKindFile)
{
    CNetSearchEngine* e = GetNetSearchEngineInstance();
    PollResult r;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        Bytes rec(size, 0xEE);
        int32_t code = 0;
        const int rc = v40 ? e->FindNextFile_V40(handle, kind, rec.data(), size, &code)
                           : e->FindNext(handle, kind, rec.data(), size, &code);
        if (rc != 0) {
            r.last = -1;
            return r;
        }
        if (code == kFindSuccess) {
            r.records.push_back(rec);
        } else if (code != kFindSearching) {
            r.last = code;
            return r;
        }
    }
    return r;
}

inline Bytes Padded(Bytes b, size_t n)
{
    b.resize(n, 0);
    return b;
}

// The wire records of one command's record cases, and the cases.
inline std::vector<VectorCase> RecordCases(const std::string& command)
{
    return LoadVectors("rec_" + command + "_");
}

} // namespace querytest
