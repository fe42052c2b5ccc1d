/*
 * Converts two records that carry times: a 132-byte vehicle position query or point, and the
 * 68-byte record 14577. Field tables describe the layouts and RunFields applies them after the
 * destination is cleared. The first record has two layouts, chosen by the mode word at its start,
 * and its times are checked on the caller's side in both directions. The 14577 converter is also
 * registered for long configuration at start-up.
 */
#include <cstring>

#include "FarlinkApi.h"
#include "base/globalcontrol/TimeCheck.h"
#include "module/config/engine/FieldKinds.h"
#include "module/config/engine/RecordPolicy.h"
#include "module/config/its/VehicleCfg.h"
#include "module/longcfg/LongCfgConverters.h"

namespace {

using namespace fld;

constexpr uint32_t kGpsSize = 132;
constexpr FieldDesc kRangeFields[] = {U32(0, 0), TimeBlock(4, 4), TimeBlock(28, 28), U32(52, 52), Bytes(56, 56, 76)};
FLK_RECORD(kRange, kRangeFields, kGpsSize, kGpsSize, 0, 0);
// Mode 1 has one time only; everything from 28 on is copied as bytes, and 28 + 104 = 132 keeps the
// size of the range form.
constexpr FieldDesc kPointFields[] = {U32(0, 0), TimeBlock(4, 4), Bytes(28, 28, 104)};
FLK_RECORD(kPoint, kPointFields, kGpsSize, kGpsSize, 0, 0);

constexpr FieldDesc k14577Fields[] = {Bytes(0, 0, 4),  U16(4, 4),   U16(6, 6),        U32(8, 8),
                                      U32(12, 12),     U32(16, 16), U32(20, 20),      Bytes(24, 24, 8),
                                      TimeBlock(32, 32), Bytes(56, 56, 12)};
FLK_RECORD(k14577, k14577Fields, 68, 68, 0, 0);

// Reads the caller's form, so a get may call it only after the fields are converted. Mode 0 checks
// the two times as a range; mode 1 checks the first and ignores the second.
bool TimesValid(const uint8_t* api, uint32_t mode)
{
    FLK_DATETIME a, b;
    std::memcpy(&a, api + 4, sizeof a);
    std::memcpy(&b, api + 28, sizeof b);
    return mode == 0 ? CheckTimeRange(&a, &b) == 0 : CheckTimeValid(&a) == 0;
}

// Fixes the direction, because the registered function takes only the two spans.
int Item14577(WireSpan wire, ApiSpan api) { return ConvertCfg14577(wire, api, CONV_WIRE_TO_API); }

// The flag exists to run the registration during static initialisation.
const bool kItemRegistered = [] {
    SetLongCfgConverter(LongCfgConv::Cfg14577, &Item14577);
    return true;
}();

} // namespace

int ConvertVehicleGpsInfo(WireSpan wire, ApiSpan api, int direction)
{
    const char* name = "ConvertVehicleGpsInfo";
    static_assert(sizeof(FLK_DATETIME) == 24, "six words");
    if (wire.p == nullptr || api.p == nullptr) {
        return ConvNullBuffer(name);
    }
    const bool get = direction == CONV_WIRE_TO_API;
    if (wire.n < kGpsSize || api.cap < kGpsSize) {
        return ConvFail(name, get ? 6 : 17, "size", get ? wire.n : api.cap);
    }
    // Taken from the source side, since the destination is not filled yet.
    const uint32_t mode = get ? GetBe32(wire.p) : GetHost<uint32_t>(api.p);
    if (mode > 1) {
        return -1;
    }
    // The caller's times are checked before they are sent, the device's after they are read.
    if (!get && !TimesValid(api.p, mode)) {
        return ConvFail(name, FLK_ERR_PARAMETER, "time", mode);
    }
    // Comes after the caller's times have passed, so a refused set leaves the wire buffer
    // untouched. A get that fails its time check below leaves the converted record in place.
    std::memset(get ? api.p : wire.p, 0, kGpsSize);
    RunFields(mode == 0 ? kRange : kPoint, wire.p, api.p, direction);
    if (get && !TimesValid(api.p, mode)) {
        return ConvFail(name, FLK_ERR_PARAMETER, "time", mode);
    }
    return 0;
}

int ConvertCfg14577(WireSpan wire, ApiSpan api, int direction)
{
    const char* name = "ConvertCfg14577";
    if (wire.p == nullptr || api.p == nullptr) {
        return ConvNullBuffer(name);
    }
    if (wire.n < 68 || api.cap < 68) {
        return ConvFail(name, direction == CONV_WIRE_TO_API ? 6 : 17, "size", wire.n);
    }
    std::memset(direction == CONV_WIRE_TO_API ? api.p : wire.p, 0, 68);
    return RunFields(k14577, wire.p, api.p, direction);
}
