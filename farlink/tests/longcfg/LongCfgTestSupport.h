// What the long-configuration tests against the simulated device share: a
// logged-in user, the callbacks' reports gathered under a lock, fixture
// records, and the ring drained until the session gives another answer.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "LinkTestSupport.h"
#include "LongCfgAnswer.h"
#include "LongCfgTestConverters.h"
#include "UserTableTestSupport.h"
#include "base/usercontrol/UserCtrl.h"
#include "module/longcfg/LongCfgCommands.h"
#include "module/longcfg/LongCfgEngine.h"

namespace longcfgtest {

using simdev::Bytes;

struct Report {
    char kind;  // 'd' data, 's' state, 'h' handle
    int32_t handle;
    uint32_t type;
    Bytes buffer;  // the bytes the buffer pointed to (length of them)
    uint32_t length;
    bool null;
};

class Reports {
public:
    void Add(Report r)
    {
        std::lock_guard<std::mutex> g(m_mu);
        m_all.push_back(std::move(r));
        m_cv.notify_all();
    }
    std::vector<Report> All()
    {
        std::lock_guard<std::mutex> g(m_mu);
        return m_all;
    }
    bool WaitFor(size_t n, int ms = 20000)
    {
        std::unique_lock<std::mutex> g(m_mu);
        return m_cv.wait_for(g, std::chrono::milliseconds(ms), [&] { return m_all.size() >= n; });
    }

    static void Data(uint32_t type, void* buffer, uint32_t length, void* user)
    {
        Report r{'d', -1, type, {}, length, buffer == nullptr};
        if (buffer != nullptr) {
            r.buffer.assign(static_cast<uint8_t*>(buffer), static_cast<uint8_t*>(buffer) + length);
        }
        static_cast<Reports*>(user)->Add(std::move(r));
    }
    static void State(int32_t handle, uint32_t state, void* user)
    {
        static_cast<Reports*>(user)->Add(Report{'s', handle, state, {}, 0, true});
    }
    static void Handle(int32_t handle, uint32_t type, void* buffer, uint32_t length, void* user)
    {
        Report r{'h', handle, type, {}, length, buffer == nullptr};
        if (buffer != nullptr) {
            r.buffer.assign(static_cast<uint8_t*>(buffer), static_cast<uint8_t*>(buffer) + length);
        }
        static_cast<Reports*>(user)->Add(std::move(r));
    }

private:
    std::mutex m_mu;
    std::condition_variable m_cv;
    std::vector<Report> m_all;
};

inline Bytes Be32(uint32_t v)
{
    Bytes b(4);
    simdev::PutBe32(b.data(), v);
    return b;
}
inline Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}
inline uint32_t StatusWord(const Report& r)
{
    uint32_t v = 0;
    if (r.buffer.size() >= 4) {
        std::memcpy(&v, r.buffer.data(), 4);
    }
    return v;
}

// A fixture record of size bytes, different for every seed, never a bad record.
inline Bytes Record(size_t size, uint32_t seed)
{
    Bytes b(size);
    for (size_t i = 0; i < size; ++i) {
        b[i] = uint8_t(seed * 31 + i * 7 + 1);
    }
    if (size != 0) {
        b[0] = uint8_t(seed & 0x7F);
    }
    return b;
}
inline std::vector<Bytes> Records(size_t n, size_t size, uint32_t seed)
{
    std::vector<Bytes> v;
    for (size_t i = 0; i < n; ++i) {
        v.push_back(Record(size, seed + uint32_t(i)));
    }
    return v;
}
// What the stand-in converter makes of a wire record.
inline Bytes Converted(const Bytes& wire, size_t apiSize)
{
    Bytes api(apiSize, 0);
    std::memcpy(api.data(), wire.data(), std::min(wire.size(), apiSize));
    return api;
}

// What the command's registered converter (a stand-in or its unit's own) makes
// of one record: the sessions deliver exactly that.
inline Bytes ConvertedBy(uint32_t command, const Bytes& wire, size_t apiSize)
{
    const LONGCFG_COMMAND* row = FindLongCfgCommand(command);
    const LONGCFG_RECORD_CONVERTER fn = row != nullptr ? GetLongCfgConverter(row->convert) : nullptr;
    if (fn == nullptr) {
        return Converted(wire, apiSize);
    }
    Bytes copy = wire, api(apiSize, 0);
    if (fn(WireSpan{copy.data(), copy.size()}, ApiSpan{api.data(), api.size()}) != 0) {
        return Bytes();
    }
    return api;
}

inline simdev::DeviceOptions LongCfgDeviceOptions()
{
    simdev::DeviceOptions o = logintest::Options("base old\n" + std::string(usertest::kAccount));
    o.maxConnections = 1024;
    return o;
}

struct Drained {
    std::vector<Bytes> records;
    int32_t last = 0;
};

// Reads records of size bytes until an answer other than 1000 and 1001 comes, or
// until want records arrived (0: no such bound), within ms of real time.
inline Drained Drain(int32_t handle, uint32_t size, size_t want = 0, int ms = 20000)
{
    CLongCfgEngine* e = GetLongCfgEngineInstance();
    Drained d;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        Bytes rec(size, 0xCD);
        int32_t code = 0;
        if (e->GetNextRemoteConfig(handle, rec.data(), size, &code) != 0) {
            d.last = -1;
            return d;
        }
        if (code == kLongCfgNextRecord) {
            d.records.push_back(rec);
            if (want != 0 && d.records.size() == want) {
                d.last = code;
                return d;
            }
        } else if (code != kLongCfgNextNothing) {
            d.last = code;
            return d;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    return d;
}

inline uint32_t StateOf(int32_t handle)
{
    uint32_t s = 0xFFFFFFFF;
    GetLongCfgEngineInstance()->GetRemoteConfigState(handle, &s);
    return s;
}

inline bool WaitState(int32_t handle, uint32_t want, int ms = 20000)
{
    return usertest::WaitUntil([&] { return StateOf(handle) == want; }, ms);
}

} // namespace longcfgtest
