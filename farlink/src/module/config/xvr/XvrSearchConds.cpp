/*
 * Turns the caller's search and switch conditions into device records. Each converter first calls
 * Begin, which checks the buffers, direction and size word, clears the device record and writes
 * its big-endian length. The converter then fills in only its own fields, so whatever it does not
 * touch goes out as zero. No state is kept between calls.
 */
#include "module/config/xvr/XvrSearchConds.h"

#include <cstring>

#include "FarlinkApi.h"
#include "base/globalcontrol/LastError.h"
#include "base/protocol/WireBytes.h"
#include "base/sdklog/SdkLog.h"
#include "module/config/ConvertBaseParam.h"
#include "module/config/ConvertStreamInfo.h"

namespace {

// The common checks and the head; false when the call is over.
bool Begin(const char* name, uint8_t* wire, const uint8_t* api, int direction, uint32_t apiSize,
           uint32_t wireSize, int* result)
{
    if (wire == nullptr || api == nullptr) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "%s buffer is NULL", name);
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        *result = -1;
        return false;
    }
    // Tested after the buffers, so a null buffer sets the last error even for the refused
    // direction.
    if (direction != 0) {
        *result = -1;
        return false;
    }
    if (wire::GetLe32(api) != apiSize) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "%s size[%d] is wrong", name, int(wire::GetLe32(api)));
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        *result = -1;
        return false;
    }
    // Needed before the fields: the version, the reserved bytes and the ends of texts rely on
    // these zeros.
    std::memset(wire, 0, wireSize);
    wire::PutBe16(wire, uint16_t(wireSize));
    return true;
}

void Half(uint8_t* w, const uint8_t* a)
{
    uint16_t v;
    std::memcpy(&v, a, 2);
    wire::PutBe16(w, v);
}

// Up to n characters, ending early at a zero.
void Text(uint8_t* w, const uint8_t* a, size_t n)
{
    // Adds no terminator; callers pass one less than the field's room, such as 31 for the 32 bytes
    // from 8 to 39.
    for (size_t i = 0; i < n && a[i] != 0; ++i) {
        w[i] = a[i];
    }
}

} // namespace

int ConvertMRDSearchCond(uint8_t* wire, const uint8_t* api, int direction)
{
    int r = 0;
    if (!Begin("ConvertMRDSearchCond", wire, api, direction, kMrdSearchCondSize, kMrdSearchCondSize, &r)) {
        return r;
    }
    FLK_STREAM_INFO id;
    // The local copy gives ConvertStreamInfo an aligned record whatever the caller's buffer
    // address is.
    std::memcpy(&id, api + 4, sizeof id);
    ConvertStreamInfo(wire + 4, &id, 0);
    Half(wire + 76, api + 76);
    wire[78] = api[78];
    wire[79] = api[79];
    return 0;
}

int ConvertAccessDeviceChannelCond(uint8_t* wire, const uint8_t* api, int direction)
{
    int r = 0;
    if (!Begin("ConvertAccessDeviceChannelCond", wire, api, direction, kAccessChannelCondApiSize,
               kAccessChannelCondWireSize, &r)) {
        return r;
    }
    wire[4] = api[4];
    wire[5] = api[5];
    wire[6] = api[6];
    Text(wire + 8, api + 8, 31);
    Text(wire + 40, api + 40, 15);
    Text(wire + 56, api + 56, 63);
    char addr[144];
    std::memcpy(addr, api + 120, sizeof addr);
    ConvertIpAddr(wire + 120, addr, 0, 0);
    // The offsets part here: the address before it shrinks from 144 bytes to 24, so 120 + 144 =
    // 264 becomes 120 + 24 = 144.
    Half(wire + 144, api + 264);
    return 0;
}

int ConvertPreviewSwitchCond(uint8_t* wire, const uint8_t* api, int direction)
{
    int r = 0;
    if (!Begin("ConvertPreviewSwitchCond", wire, api, direction, kPreviewSwitchCondSize, kPreviewSwitchCondSize,
               &r)) {
        return r;
    }
    wire[4] = api[4];
    wire[5] = api[5];
    return 0;
}
