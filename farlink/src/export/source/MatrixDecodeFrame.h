// What the one-shot decoder-device exports share: the channel forms, the IPv4
// rule of their records, the version and capability tests, and the exchange
// with zeroed reply buffers. Wire integers are big-endian throughout.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "ExportFrame.h"
#include "base/usercontrol/CommandWithUser.h"
#include "module/config/ConvertBaseParam.h"
#include "module/config/ConvertDecChanNo.h"
#include "module/config/decoder/ConvertDecoderMatrixParam.h"

namespace flkexport {
namespace matrix {

// At or above a threshold a device takes the newer form.
constexpr uint32_t kVersionV30 = 0x0300209C;
constexpr uint32_t kVersionV40 = 0x040028C1;
constexpr uint32_t kVersionV41 = 0x04012E05;

// The big-endian words are ConvSpan.h's; these are the caller's host-order fields.
inline uint32_t HostU32(const void* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline void PutHostU32(void* p, uint32_t v) { std::memcpy(p, &v, 4); }
inline uint16_t HostU16(const void* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
inline void PutHostU16(void* p, uint16_t v) { std::memcpy(p, &v, 2); }

inline uint32_t DeviceVersion(int32_t user) { return GetUserCtrl()->GetDevVersionByIndex(user); }
// Capability bits B 0x40: the 32-bit channel field.
inline bool LongChannel(int32_t user) { return (GetUserCtrl()->GetCapabilityBByIndex(user) & 0x40) != 0; }
// Capability bits E bit 0: the V41 decode-channel commands and dynamic mode 2.
inline bool V41Channels(int32_t user) { return (GetUserCtrl()->GetCapabilityEByIndex(user) & 0x01) != 0; }
// Capability bits C 0x20: dynamic mode 3.
inline bool DynamicMode3(int32_t user) { return (GetUserCtrl()->GetCapabilityCByIndex(user) & 0x20) != 0; }

// The capability-dependent channel field.
inline void ChannelField(int32_t user, uint32_t channel, uint8_t* out4)
{
    std::memset(out4, 0, 4);
    ConvertDecChanNo(user, channel, out4);
}
// One byte and three zero bytes, whatever the capability.
inline void ChannelByte(uint32_t channel, uint8_t* out4)
{
    std::memset(out4, 0, 4);
    out4[0] = uint8_t(channel);
}

// 16-byte dotted text <-> 32 bits: a.b.c.d goes out as d, c, b, a; a part above
// 255 or fewer than four parts give 0.
inline void Ipv4ToWire(const char* text16, uint8_t* wire4)
{
    char text[16];
    std::memcpy(text, text16, 16);
    ConvertIpv4Addr(wire4, text, 0, 1);
}
inline void Ipv4FromWire(const uint8_t* wire4, char* text16)
{
    uint8_t w[4];
    std::memcpy(w, wire4, 4);
    ConvertIpv4Addr(w, text16, 1, 1);
}

// One exchange; the reply buffer is the caller's and is zeroed first. The
// command layer clears the last error on success; `keep` puts the earlier one back.
inline bool Exchange(int32_t user, uint32_t command, const void* request, uint32_t requestLength, void* reply = nullptr,
                     uint32_t replyLength = 0, uint32_t* received = nullptr, bool keep = false, uint32_t timeoutMs = 0)
{
    if (reply != nullptr) {
        std::memset(reply, 0, replyLength);
    }
    const uint32_t before = GetLastErrorNumber();
    uint32_t got = 0;
    const bool ok = SimpleCommandToDvr(user, command, request, requestLength, timeoutMs, reply, replyLength, &got, 0,
                                       0) == 0;
    if (received != nullptr) {
        *received = got;
    }
    if (ok && keep) {
        SetLastErrorNumber(before);
    }
    return ok;
}

inline WireSpan Wire(std::vector<uint8_t>& b, size_t at = 0) { return WireSpan{b.data() + at, b.size() - at}; }
inline ApiSpan Api(void* record, uint32_t size) { return ApiSpan{static_cast<uint8_t*>(record), size}; }

// Frame steps 1 and 2: the start check and the user check.
inline bool Checked(int32_t user) { return Started() && UserLoggedIn(user); }

// A head (channel field, words) and then the caller's record through its
// converter; a converter failure keeps the error it set.
inline int32_t SendRecord(int32_t user, uint32_t command, const uint8_t* head, uint32_t headLength, uint32_t type,
                          void* record, uint32_t apiSize, uint32_t wireSize)
{
    std::vector<uint8_t> request(headLength + wireSize, 0);
    if (headLength != 0) {
        std::memcpy(request.data(), head, headLength);
    }
    if (ConvertDecoderCmdParam(type, Wire(request, headLength), Api(record, apiSize), 0, 0) != 0) {
        return FALSE;
    }
    if (!Exchange(user, command, request.data(), uint32_t(request.size()))) {
        return FALSE;
    }
    return Succeed(TRUE);
}

// The reply through its converter into the caller's record, which a failure
// leaves as it was. `keep`: the earlier last error stays on success.
inline int32_t ReadRecord(int32_t user, uint32_t command, const uint8_t* request, uint32_t requestLength,
                          uint32_t type, void* record, uint32_t apiSize, uint32_t wireSize, bool keep = false)
{
    std::vector<uint8_t> reply(wireSize, 0);
    if (!Exchange(user, command, request, requestLength, reply.data(), wireSize, nullptr, keep)) {
        return FALSE;
    }
    std::vector<uint8_t> out(apiSize, 0);
    if (ConvertDecoderCmdParam(type, Wire(reply), ApiSpan{out.data(), apiSize}, 1, 0) != 0) {
        return FALSE;
    }
    std::memcpy(record, out.data(), apiSize);
    return keep ? TRUE : Succeed(TRUE);
}

// The enable and video-standard writes: with the 32-bit channel the value
// follows in byte 4 (8 bytes), else the channel byte and the value in byte 2.
inline int32_t SetChannelValue(int32_t user, uint32_t command, uint32_t channel, uint32_t value)
{
    if (!Checked(user)) {
        return FALSE;
    }
    uint8_t request[8] = {};
    uint32_t length = 4;
    if (LongChannel(user)) {
        PutBe32(request, channel);
        request[4] = uint8_t(value);
        length = 8;
    } else {
        request[0] = uint8_t(channel);
        request[2] = uint8_t(value);
    }
    return Exchange(user, command, request, length) ? Succeed(TRUE) : FALSE;
}

// A 4-byte reply whose first byte is the value; `optional`: a missing output
// is no error, else it is 17 once the device has answered.
inline int32_t GetChannelValue(int32_t user, uint32_t command, uint32_t channel, uint32_t* out, bool optional)
{
    if (!Checked(user)) {
        return FALSE;
    }
    uint8_t request[4];
    ChannelField(user, channel, request);
    uint8_t reply[4];
    if (!Exchange(user, command, request, 4, reply, 4)) {
        return FALSE;
    }
    if (out == nullptr) {
        return optional ? Succeed(TRUE) : Fail(FLK_ERR_PARAMETER, FALSE);
    }
    *out = reply[0];
    return Succeed(TRUE);
}

}  // namespace matrix
}  // namespace flkexport
