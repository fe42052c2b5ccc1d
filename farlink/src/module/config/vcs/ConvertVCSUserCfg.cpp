// The user configuration of the video control system: the account texts travel
// scrambled, the address in network order, then the right and group lists.
#include "module/config/vcs/VCSUserCfg.h"

#include "base/globalcontrol/LastError.h"
#include "base/sdklog/SdkLog.h"
#include "module/config/engine/FieldKinds.h"
#include "module/config/engine/RecordPolicy.h"

namespace {

// Offsets count from the start of a list entry, which has no head of its own.
constexpr FieldDesc kRightFields[] = {fld::Byte(0, 0), fld::U32(4, 4), fld::U16(8, 8)};
FLK_RECORD(kRight, kRightFields, 28, 28, 0, 0);
constexpr FieldDesc kGroupFields[] = {fld::Byte(0, 0), fld::Byte(1, 1), fld::U32(4, 4)};
FLK_RECORD(kGroup, kGroupFields, 28, 28, 0, 0);

// The address pair grows from 24 wire bytes to 144 API bytes, so every later field sits 120 bytes
// further on in the API. The lists are fixed in length: 1024 rights end at 88 + 1024 * 28 = 28760,
// where the 256 groups begin.
constexpr FieldDesc kFields[] = {
    fld::Scrambled(4, 4, 32),
    fld::Scrambled(36, 36, 16),
    fld::IpPair(52, 52, false),
    fld::U32Raw(76, 196),
    fld::U16Raw(80, 200),
    fld::Byte(82, 202),
    fld::U32(84, 204),
    fld::Nested(88, 208, &kRight, 1024, 28, 28),
    fld::Nested(28760, 28880, &kGroup, 256, 28, 28),
};
FLK_RECORD(kUserCfg, kFields, kVCSUserCfgWire, kVCSUserCfgApi, 4, 4);
constexpr RecordPolicy kPolicy = Len32Policy("ConvertVCSUserCfg");

} // namespace

int ConvertVCSUserCfg(WireSpan wire, ApiSpan api, int direction)
{
    // Tested before ConvertRecord so that a null buffer is logged with this converter's own text.
    if (wire.p == nullptr || api.p == nullptr) {
        WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "g_fConVCSUserCfg buffer is NULL");
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    return ConvertRecord(kUserCfg, kPolicy, wire, api, direction);
}
