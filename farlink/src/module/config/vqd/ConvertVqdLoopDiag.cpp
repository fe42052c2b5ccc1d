/*
 * Converts two fixed-size records between the device's big-endian layout and the host-order layout
 * of the caller. The 5104 record is only read from the device. The loop-diagnosis record goes both
 * ways: its head and 32-bit mask are handled separately for each direction, then one offset table
 * moves the rest for both. The Member functions only take the direction from the context and pass
 * the spans on.
 */
#include "module/config/vqd/ConvertVqdLoopDiag.h"

#include <cstring>
#include <initializer_list>

#include "base/sdklog/SdkLog.h"
#include "module/config/engine/RecordPolicy.h"

namespace {

// Moves one number between wire and host order. get true means src is the wire side; a width other
// than 2 is treated as 4.
void Swap(const uint8_t* src, uint8_t* dst, bool get, int width)
{
    if (width == 2) {
        get ? PutHost<uint16_t>(dst, GetBe16(src)) : PutBe16(dst, GetHost<uint16_t>(src));
    } else {
        get ? PutHost<uint32_t>(dst, GetBe32(src)) : PutBe32(dst, GetHost<uint32_t>(src));
    }
}

} // namespace

int ConvertCfg5104(WireSpan wire, ApiSpan api, int direction)
{
    if (direction == 0) {
        return -1;
    }
    if (wire.p == nullptr || api.p == nullptr) {
        return ConvNullBuffer("ConvertCfg5104");
    }
    // The length test comes first so that the size word is read only when it has arrived; the
    // error detail guards its own read for the same reason.
    if (wire.n < kCfg5104Size || GetBe32(wire.p) != kCfg5104Size) {
        return ConvFail("ConvertCfg5104", FLK_ERR_VERSION_MISMATCH, "size", wire.n < 4 ? wire.n : GetBe32(wire.p));
    }
    if (api.cap < kCfg5104Size) {
        return ConvFail("ConvertCfg5104", FLK_ERR_PARAMETER, "caller bytes", api.cap);
    }
    // Bytes 14 to 75 are not converted, so this is what makes them zero for the caller.
    std::memset(api.p, 0, kCfg5104Size);
    PutHost<uint32_t>(api.p, kCfg5104Size);
    api.p[4] = wire.p[4];
    api.p[5] = wire.p[5];
    for (uint32_t at : {6u, 8u, 10u, 12u}) {
        Swap(wire.p + at, api.p + at, true, 2);
    }
    return 0;
}

// Both spans must hold a full record in either direction. The output is cleared only after the
// checks, so a failed call leaves it untouched.
int ConvertVQDLoopDiagCfg(WireSpan wire, ApiSpan api, int direction)
{
    const char* const name = "ConvertVQDLoopDiagCfg";
    if (wire.p == nullptr || api.p == nullptr) {
        return ConvNullBuffer(name);
    }
    const bool get = direction != 0;
    if (wire.n < kVqdLoopDiagWire) {
        // Too few wire bytes mean a bad reply on a get, error 6, but a bad parameter on a set,
        // error 17.
        return ConvFail(name, get ? 6 : 17, "wire bytes", wire.n);
    }
    if (api.cap < kVqdLoopDiagApi) {
        return ConvFail(name, FLK_ERR_PARAMETER, "caller bytes", api.cap);
    }
    uint8_t* w = wire.p;
    uint8_t* a = api.p;
    if (get) {
        if (w[2] != 0) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[ConvertVQDLoopDiagCfg] version error");
            return ConvFail(name, FLK_ERR_VERSION_MISMATCH, "version", w[2]);
        }
        if (GetBe16(w) != kVqdLoopDiagWire) {
            return ConvFail(name, FLK_ERR_VERSION_MISMATCH, "length", GetBe16(w));
        }
        std::memset(a, 0, kVqdLoopDiagApi);
        PutHost<uint32_t>(a, kVqdLoopDiagApi);
        const uint32_t mask = GetBe32(w + 8);
        for (int i = 0; i < 32; ++i) {
            // Bit i of the mask becomes byte 8 + i: a mask of 5 sets bytes 8 and 10 to 1.
            a[8 + i] = uint8_t((mask >> i) & 1u);
        }
    } else {
        if (GetHost<uint32_t>(a) != kVqdLoopDiagApi) {
            return ConvFail(name, FLK_ERR_PARAMETER, "size", GetHost<uint32_t>(a));
        }
        std::memset(w, 0, kVqdLoopDiagWire);
        WriteVersionedHead(w, kVqdLoopDiagWire, 0);
        uint32_t mask = 0;
        for (int i = 0; i < 32; ++i) {
            // Any non-zero byte sets its bit, so 2 is sent just like 1.
            mask |= a[8 + i] != 0 ? 1u << i : 0u;
        }
        PutBe32(w + 8, mask);
    }
    uint8_t* src = get ? w : a;
    uint8_t* dst = get ? a : w;
    // wire offset, API offset, bytes; words are swapped, runs copied
    struct Run {
        uint32_t wireAt, apiAt, len;
        bool words;
    };
    // From wire offset 12 on, API offsets are 28 higher because the 4-byte mask becomes 32 flag
    // bytes. What no run covers, such as wire bytes 312 to 375, stays zero in the output.
    static const Run kRuns[] = {{4, 4, 1, false},     {12, 40, 32, false},   {44, 72, 12, true},
                                {56, 84, 256, true},  {376, 404, 224, false}, {600, 628, 32, false}};
    for (const Run& r : kRuns) {
        const uint8_t* s = src + (get ? r.wireAt : r.apiAt);
        uint8_t* d = dst + (get ? r.apiAt : r.wireAt);
        if (!r.words) {
            std::memcpy(d, s, r.len);
            continue;
        }
        for (uint32_t k = 0; k < r.len; k += 4) {
            Swap(s + k, d + k, get, 4);
        }
    }
    return 0;
}

int MemberCfg5104(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api)
{
    return ConvertCfg5104(wire, api, int(ctx->dwDirection));
}

int MemberVQDLoopDiagCfg(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api)
{
    return ConvertVQDLoopDiagCfg(wire, api, int(ctx->dwDirection));
}
