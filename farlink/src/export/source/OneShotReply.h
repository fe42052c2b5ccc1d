// The one-shot exchanges of the single-record exports: a request body of
// network-order words, a reply into a buffer of the record's size, and the
// exact-length rule that turns any other reply length into error 6.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "ExportFrame.h"
#include "base/usercontrol/CommandWithUser.h"
#include "module/config/engine/ConvSpan.h"

namespace flkexport {
namespace oneshot {

inline std::vector<uint8_t> Words(std::initializer_list<uint32_t> words)
{
    std::vector<uint8_t> body(4 * words.size());
    size_t at = 0;
    for (uint32_t w : words) {
        PutBe32(&body[at], w);
        at += 4;
    }
    return body;
}

// One command and its reply, cut to the buffer; *got gets the reply's length.
inline int Exchange(int32_t userId, uint32_t command, const std::vector<uint8_t>& body, void* reply, uint32_t room,
                    uint32_t* got, uint32_t timeoutMs = 0)
{
    uint8_t scratch[4];
    void* into = reply != nullptr ? reply : scratch;
    const uint32_t size = reply != nullptr ? room : uint32_t(sizeof scratch);
    *got = 0;
    return SimpleCommandToDvr(userId, command, body.empty() ? nullptr : body.data(), uint32_t(body.size()),
                              timeoutMs, into, size, got, 0, 1);
}

// A command without a reply body: TRUE with last error 0, or FALSE with the
// command layer's error.
inline int32_t Send(int32_t userId, uint32_t command, const std::vector<uint8_t>& body = {})
{
    uint32_t got = 0;
    return Exchange(userId, command, body, nullptr, 0, &got) == 0 ? Succeed(TRUE) : FALSE;
}

// A reply of exactly n bytes into buf, else error 6.
inline bool ExactReply(int32_t userId, uint32_t command, const std::vector<uint8_t>& body, uint8_t* buf, uint32_t n)
{
    uint32_t got = 0;
    if (Exchange(userId, command, body, buf, n, &got) != 0) {
        return false;
    }
    if (got != n) {
        SetLastErrorNumber(FLK_ERR_VERSION_MISMATCH);
        return false;
    }
    return true;
}

}  // namespace oneshot
}  // namespace flkexport
