// Records that the decoder, alarm-host and video-control units' tables call:
// a u32 size, then fields at the same offsets on both sides.
#include <cstring>

#include "base/globalcontrol/LastError.h"
#include "base/protocol/WireBytes.h"
#include "module/config/remote/RemoteCtrlRecords.h"

namespace {

enum class F : uint8_t { U8, U16, U32, Raw32 };
struct Field {
    F kind;
    uint32_t at;
};

int Convert(uint8_t* wire, uint8_t* api, int direction, uint32_t size, const Field* fields, size_t n,
            uint32_t getError, uint32_t setError)
{
    if (wire == nullptr || api == nullptr) {
        SetLastErrorNumber(17);
        return -1;
    }
    const bool get = direction != 0;
    uint32_t stated;
    if (get) {
        stated = wire::GetBe32(wire);
    } else {
        std::memcpy(&stated, api, 4);
    }
    if (stated != size) {
        SetLastErrorNumber(get ? getError : setError);
        return -1;
    }
    uint8_t* dst = get ? api : wire;
    const uint8_t* src = get ? wire : api;
    std::memset(dst, 0, size);
    if (get) {
        std::memcpy(dst, &size, 4);
    } else {
        wire::PutBe32(dst, size);
    }
    for (size_t i = 0; i < n; ++i) {
        const uint32_t o = fields[i].at;
        switch (fields[i].kind) {
        case F::U8:
            dst[o] = src[o];
            break;
        case F::Raw32:
            std::memcpy(dst + o, src + o, 32);
            break;
        case F::U16: {
            uint16_t v;
            if (get) {
                v = wire::GetBe16(src + o);
                std::memcpy(dst + o, &v, 2);
            } else {
                std::memcpy(&v, src + o, 2);
                wire::PutBe16(dst + o, v);
            }
            break;
        }
        case F::U32: {
            uint32_t v;
            if (get) {
                v = wire::GetBe32(src + o);
                std::memcpy(dst + o, &v, 4);
            } else {
                std::memcpy(&v, src + o, 4);
                wire::PutBe32(dst + o, v);
            }
            break;
        }
        }
    }
    return 0;
}

const Field k1722[] = {{F::U8, 4},   {F::U32, 8},  {F::U32, 12}, {F::U32, 16},
                       {F::U16, 20}, {F::U16, 22}, {F::U8, 24},  {F::U32, 28}};
const Field k2013[] = {{F::Raw32, 4}, {F::U16, 36}, {F::U8, 38}, {F::U32, 40}};

} // namespace

int ConvertCfg1722(uint8_t* wire, uint8_t* api, int direction)
{
    return Convert(wire, api, direction, 48, k1722, sizeof k1722 / sizeof k1722[0], 6, 17);
}

int ConvertCfg2013(uint8_t* wire, uint8_t* api, int direction)
{
    return Convert(wire, api, direction, 76, k2013, sizeof k2013 / sizeof k2013[0], 6, 6);
}
