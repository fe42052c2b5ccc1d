// What a database search's callback was given, and a hit message as the
// device sends it: shared by the engine's and the exports' database tests.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "Bytes.h"

namespace facesearchtest {

class Hits {
public:
    static void Report(int32_t handle, uint32_t type, uint32_t value, void* record, uint32_t length, void* user)
    {
        Hits* h = static_cast<Hits*>(user);
        std::lock_guard<std::mutex> g(h->m_mutex);
        const uint8_t* b = static_cast<const uint8_t*>(record);
        h->m_all.push_back({handle, type, value, simdev::Bytes(b, b + length), record});
    }
    struct Hit {
        int32_t handle;
        uint32_t type;
        uint32_t value;
        simdev::Bytes record;
        const void* at;  // the data pointer, set apart
    };
    std::vector<Hit> All()
    {
        std::lock_guard<std::mutex> g(m_mutex);
        return m_all;
    }

private:
    std::mutex m_mutex;
    std::vector<Hit> m_all;
};

// A status-20 message carrying one hit.
inline simdev::Bytes HitMessage(const simdev::Bytes& wire)
{
    simdev::Bytes m(8);
    simdev::PutBe32(m.data(), uint32_t(8 + wire.size()));
    simdev::PutBe32(m.data() + 4, 20);
    m.insert(m.end(), wire.begin(), wire.end());
    return m;
}

}  // namespace facesearchtest
