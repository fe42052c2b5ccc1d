// The camera unit's remote-control records that the base unit builds, and the
// member that its remote-control converter hands them to: each call checks
// the caller's record and the wire buffer against the record's sizes first.
#include <cstring>
#include "module/config/ConfigBaseFun.h"

#include "base/globalcontrol/LastError.h"
#include "base/protocol/WireBytes.h"
#include "module/config/ConvertBaseParam.h"
#include "module/config/remote/RemoteCtrlRecords.h"

namespace {

// Byte 3 extends the 16-bit length in steps of 0xFFFF: a length field of 16 with byte 3 equal to 1
// gives 65551.
uint32_t HeadLength(const uint8_t* w) { return wire::GetBe16(w) + 0xFFFFu * w[3]; }

// A record with the 16-bit length head; a get takes any length from the size up.
int Headed(uint8_t* w, uint8_t* a, int direction, uint32_t size, bool word)
{
    if (w == nullptr || a == nullptr) {
        return Refuse(FLK_ERR_PARAMETER);
    }
    // A wire record with extra trailing bytes still passes. Only byte 4 is taken from it, and the
    // caller's record is otherwise zero after its size; the flag word plays no part in this
    // direction.
    if (direction != 0) {
        if (HeadLength(w) < size) {
            return Refuse(FLK_ERR_VERSION_MISMATCH);
        }
        std::memset(a, 0, size);
        std::memcpy(a, &size, 4);
        a[4] = w[4];
        return 0;
    }
    if (GetHost<uint32_t>(a) != size) {
        return Refuse(FLK_ERR_PARAMETER);
    }
    std::memset(w, 0, size);
    wire::PutBe16(w, uint16_t(size));
    // The flag sets the width of the field at 4: a big-endian u32 for 3386, a single byte for
    // 3247.
    if (word) {
        wire::PutBe32(w + 4, GetHost<uint32_t>(a + 4));
    } else {
        w[4] = a[4];
    }
    return 0;
}

struct CameraRecord {
    uint32_t command, wireSize, apiSize;
};
// The sizes are the least each buffer must hold, and they differ between the two sides for 3313
// and 3316. The converters are not told any capacity, so a size too small here would let them run
// past a buffer.
constexpr CameraRecord kCameraRecords[] = {
    {3125, 136, 136}, {3128, 24, 24}, {3129, 24, 24}, {3278, 132, 132}, {3409, 72, 72},
    {3313, 12, 80},   {3316, 76, 80}, {3247, 68, 68}, {3386, 24, 24},
};

} // namespace

int ConvertCfg3316(uint8_t* w, uint8_t* a, int direction)
{
    constexpr uint32_t kWire = 76, kApi = 80;
    if (w == nullptr || a == nullptr) {
        return Refuse(FLK_ERR_PARAMETER);
    }
    const bool get = direction != 0;
    // The head is a full 32-bit size here, unlike the 16-bit one in Headed, and each side states
    // its own: 76 on the wire, 80 in the caller's record.
    if (get ? wire::GetBe32(w) != kWire : GetHost<uint32_t>(a) != kApi) {
        return Refuse(get ? 6 : 17);
    }
    float point[2];
    if (get) {
        std::memset(a, 0, kApi);
        std::memcpy(a, &kApi, 4);
        const uint32_t v = wire::GetBe32(w + 4);
        std::memcpy(a + 4, &v, 4);
        // Two floats fill 8 to 15 in the caller's record, while the wire has only 8 to 11 before
        // its next field, so the byte after the point is at 12 there and at 16 here. Going through
        // the local array keeps the floats aligned whatever address the caller's record has.
        ConvertPointF(w + 8, point, 1);
        std::memcpy(a + 8, point, 8);
        a[16] = w[12];
    } else {
        std::memset(w, 0, kWire);
        wire::PutBe32(w, kWire);
        wire::PutBe32(w + 4, GetHost<uint32_t>(a + 4));
        std::memcpy(point, a + 8, 8);
        ConvertPointF(w + 8, point, 0);
        w[12] = a[16];
    }
    return 0;
}

int ConvertCfg3247(uint8_t* w, uint8_t* a, int direction) { return Headed(w, a, direction, 68, false); }

int ConvertResumeInitTrackPosCfg(uint8_t* w, uint8_t* a, int direction)
{
    if (direction != 0) {
        return -1;   // sent only
    }
    return Headed(w, a, direction, 24, true);
}

int ConvertCameraUnitCtrlRecord(REMOTE_CTRL_PARAM* ctx)
{
    for (const CameraRecord& r : kCameraRecords) {
        if (r.command != ctx->dwCommand) {
            continue;
        }
        uint8_t* w = static_cast<uint8_t*>(ctx->lpWireBuffer);
        uint8_t* a = static_cast<uint8_t*>(ctx->lpSdkBuffer);
        if (w == nullptr || a == nullptr || ctx->dwSdkBufSize < r.apiSize || ctx->dwTempBufSize < r.wireSize) {
            return Refuse(FLK_ERR_PARAMETER);
        }
        const int dir = int(ctx->dwDirection);
        const uint8_t rv = ctx->byConvFlag;
        switch (r.command) {
        case 3125: return ConvertVehicleDelCfg(w, a, dir, rv);
        case 3128: return ConvertBarrierGateCfg(w, a, dir, rv);
        case 3129: return ConvertGateLampCfg(w, a, dir, rv);
        case 3278: return ConvertCfg3278(w, a, dir, rv);
        case 3409: return ConvertCfg3409(w, a, dir, rv);
        case 3313: return ConvertCfg3313(w, a, dir, ctx->dwDevVersion);
        case 3316: return ConvertCfg3316(w, a, dir);
        case 3247: return ConvertCfg3247(w, a, dir);
        // Only 3386 is left for the default. A row added to the table needs its own case, or it
        // would be converted as 3386.
        default: return ConvertResumeInitTrackPosCfg(w, a, dir);
        }
    }
    return -2;
}

// Walks the same table as the converter, so the two cannot disagree about which commands are
// handled.
bool IsCameraUnitCtrlRecord(uint32_t command)
{
    for (const CameraRecord& r : kCameraRecords) {
        if (r.command == command) {
            return true;
        }
    }
    return false;
}
