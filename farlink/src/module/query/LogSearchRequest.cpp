/*
 * Turns host-order search conditions into big-endian request bodies. Each builder writes a fixed
 * layout into a buffer whose size the caller takes from the header constants; no builder checks
 * the capacity. The push-mode forms are the plain ones with a longer, zero-filled tail that
 * carries the session index.
 */
#include "module/query/LogSearchRequest.h"

#include <cstring>

#include "module/config/engine/ConvSpan.h"
#include "module/config/vca/FaceDbCfg.h"

namespace {

uint32_t HostWord(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

uint16_t HostShort(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

void PutBe16(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}

void PutWords(uint8_t* out, const uint8_t* in, int n)
{
    for (int i = 0; i < n; ++i) {
        PutBe32(out + 4 * i, HostWord(in + 4 * i));
    }
}

}  // namespace

void BuildLogRequest(const uint8_t* cond, uint8_t* out, bool push, int32_t sessionIndex)
{
    std::memset(out, 0, push ? kLogPushRequestSize : kLogRequestSize);
    PutWords(out, cond, 14);
    if (push) {
        // Two bytes hold only the low 16 bits of the index: 300 goes out as 01 2C. Bytes 58 to 63
        // stay zero.
        PutBe16(out + 56, uint32_t(sessionIndex));
    }
}

void BuildMatrixLogRequest(const uint8_t* cond, uint8_t* out)
{
    PutWords(out, cond, 14);
    // These bytes go out unswapped. With the 14 words before them they fill all 112 bytes, so no
    // memset is needed.
    std::memcpy(out + 56, cond + 56, 56);
}

void BuildAlarmHostLogRequest(const uint8_t* cond, uint8_t* out, bool push, int32_t sessionIndex)
{
    std::memset(out, 0, push ? kAlarmHostPushRequestSize : kAlarmHostRequestSize);
    PutBe16(out + 0, HostShort(cond + 0));
    PutBe16(out + 2, HostShort(cond + 2));
    // Twelve words end at byte 52; bytes 52 to 59 stay zero.
    PutWords(out + 4, cond + 4, 12);
    if (push) {
        PutBe16(out + 60, uint32_t(sessionIndex));
    }
}

void BuildDataBaseRequest(const uint8_t* cond, uint8_t* out)
{
    std::memset(out, 0, kDataBaseRequestSize);
    PutBe32(out, HostWord(cond));
}

int BuildFaceMatchAlarmRequest(const uint8_t* cond, uint8_t* out)
{
    uint8_t api[kFaceMatchAlarmCondSize];
    std::memcpy(api, cond, sizeof api);
    std::memset(out, 0, kFaceMatchAlarmRequestSize);
    return ConvertFaceSearchCond(WireSpan{out, kFaceMatchAlarmRequestSize}, ApiSpan{api, sizeof api}, 0);
}
