/*
 * Fills the port query and turns its outcome into one port: a failed query falls back to the
 * stored or default port, and an answer is weighed by whether it carries a mapped address and
 * whether the device was addressed by it.
 */
#include "module/preview/RtspPortQuery.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstring>

#include "base/protocol/WireBytes.h"

void BuildRtspPortRequest(uint8_t out[kRtspPortRequestLength])
{
    std::memset(out, 0, kRtspPortRequestLength);
    wire::PutBe32(out, kRtspPortRequestLength);
    out[4] = 1;
}

int32_t ChooseRtspPort(bool queryOk, uint32_t lastError, const uint8_t* reply, size_t replyLength,
                       int32_t effectiveMode, const char* deviceAddress, uint16_t storedPort)
{
    const bool overHttp = effectiveMode == 8;
    if (!queryOk) {
        // Error 7 keeps the stored port; any other failure gives the default of the mode.
        if (lastError == 7) {
            return storedPort != 0 ? storedPort : -1;
        }
        return overHttp ? 80 : 554;
    }
    // A short reply leaves zeros behind it, so addresses it lacks count as unmapped.
    uint8_t r[kRtspPortReplyLength] = {};
    std::memcpy(r, reply, replyLength < sizeof r ? replyLength : sizeof r);
    const auto be16 = [&](size_t at) { return static_cast<uint16_t>((r[at] << 8) | r[at + 1]); };
    const uint16_t rtsp = be16(4), mappedRtsp = be16(6), http = be16(32), mappedHttp = be16(34);
    static const uint8_t kNoV6[16] = {};
    const bool mappedV4 = wire::GetBe32(r + 8) != 0;
    const bool mappedV6 = std::memcmp(r + 12, kNoV6, 16) != 0;
    if (!mappedV4 && !mappedV6) {
        return overHttp ? 80 : rtsp;
    }
    char v4[16];
    std::snprintf(v4, sizeof v4, "%u.%u.%u.%u", r[8], r[9], r[10], r[11]);
    char v6[INET6_ADDRSTRLEN] = "";
    if (mappedV6) {
        inet_ntop(AF_INET6, r + 12, v6, sizeof v6);
    }
    // The match is textual: an IPv6 address counts as the same only in the spelling inet_ntop
    // writes.
    const bool same = (mappedV4 && std::strcmp(deviceAddress, v4) == 0) ||
                      (mappedV6 && std::strcmp(deviceAddress, v6) == 0);
    if (same) {
        return overHttp ? (mappedHttp != 0 ? mappedHttp : 80) : rtsp;
    }
    if (overHttp) {
        return http != 0 ? http : mappedHttp;
    }
    return mappedRtsp != 0 ? mappedRtsp : rtsp;
}
