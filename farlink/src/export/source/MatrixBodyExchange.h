// The exchange of the matrix-table, wall, display and platform exports: a built
// body, the reply into the caller's buffer as it came, its length handed back.
#pragma once

#include <cstdint>
#include <vector>

#include "base/usercontrol/CommandWithUser.h"
#include "module/config/engine/ConvSpan.h"

namespace flkexport {

inline bool Exchange(int32_t user, uint32_t command, const std::vector<uint8_t>& body, uint32_t timeout,
                     uint8_t* reply, uint32_t replyLen, uint32_t* got = nullptr)
{
    uint32_t n = 0;
    const bool ok = SimpleCommandToDvr(user, command, body.empty() ? nullptr : body.data(), uint32_t(body.size()),
                                       timeout, reply, replyLen, &n, 0, 0) == 0;
    if (got != nullptr) {
        *got = n;
    }
    return ok;
}

// A one-word body in network order.
inline std::vector<uint8_t> Word(uint32_t v)
{
    std::vector<uint8_t> body(4);
    PutBe32(body.data(), v);
    return body;
}

}  // namespace flkexport
