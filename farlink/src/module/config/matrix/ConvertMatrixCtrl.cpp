// The remote-control records of the matrix unit and their dispatch by API command.
#include <cstring>

#include "base/globalcontrol/LastError.h"
#include "module/config/ConvertMatrixCtrl1320.h"
#include "module/config/device/VersionedSmallCfg.h"
#include "module/config/engine/FieldKinds.h"
#include "module/config/engine/RecordPolicy.h"
#include "module/config/matrix/MatrixCfg.h"
#include "module/config/remote/RemoteCtrlRecords.h"

namespace {

// The caller's words at 8, 12 and 36 are carried. Bytes 16 to 35 and 40 to 43 have no field, so
// values put there do not reach the wire.
constexpr FieldDesc kCfg1744Fields[] = {
    fld::ConstWire(4, 2, 32), fld::U32(8, 8), fld::U32(12, 12), fld::U32(36, 36),
};
FLK_RECORD(kCfg1744, kCfg1744Fields, 44, 44, 4, 4);
constexpr RecordPolicy kCfg1744Policy{"ConvertCfg1744", HeadForm::Len16V0, HeadCompare::Equal, ApiSizeRule::ApiSize,
                                      ClearRule::Whole, 6, 17, true};

// Two records share this table because each carries a single byte at 4. They differ only in total
// size, 20 and 40 bytes.
constexpr FieldDesc kCtrlByteFields[] = {fld::Byte(4, 4)};
FLK_RECORD(kCtrl9035, kCtrlByteFields, 20, 20, 4, 4);
FLK_RECORD(kCtrl9076, kCtrlByteFields, 40, 40, 4, 4);
constexpr RecordPolicy FullLength(const char* name)
{
    return RecordPolicy{name, HeadForm::Versioned, HeadCompare::MoreThanTotal, ApiSizeRule::ApiSize,
                        ClearRule::Whole, 6, 17, true};
}
constexpr RecordPolicy kCtrl9035Policy = FullLength("ConvertMatrixCtrl9035");
constexpr RecordPolicy kCtrl9076Policy = FullLength("ConvertMatrixCtrl9076");

// For commands whose whole body is one 32-bit number without a head. Wire bytes 00 00 01 2C become
// 300 in host order, and a set does the reverse. Both sides need four bytes whichever way it runs.
int OneWord(WireSpan wire, ApiSpan api, int direction)
{
    if (wire.p == nullptr || api.p == nullptr || wire.n < 4 || api.cap < 4) {
        return ConvFail("ConvertMatrixRemoteCtrlParam", FLK_ERR_PARAMETER, "size", api.cap);
    }
    direction != 0 ? PutHost<uint32_t>(api.p, GetBe32(wire.p)) : PutBe32(wire.p, GetHost<uint32_t>(api.p));
    return 0;
}

// 1725 is sent only: the caller's word becomes {size 28, the word, 0}.
int ConvertMatrixCtrl1725(WireSpan wire, ApiSpan api, int direction)
{
    if (direction != 0) {
        return -1;
    }
    if (api.p == nullptr || wire.p == nullptr) {
        return ConvNullBuffer("ConvertCond1722");
    }
    // The two limits differ because the caller hands over one word while the wire record has 28
    // bytes. The wire length must be tested here, as ConvertCond1722 receives a bare pointer.
    if (api.cap < 4 || wire.n < 28) {
        return ConvFail("ConvertCond1722", FLK_ERR_PARAMETER, "size", api.cap);
    }
    uint8_t record[28] = {};
    PutHost<uint32_t>(record, 28);
    // The word is copied in host order, since the local record is in the API form that
    // ConvertCond1722 turns into the wire form.
    std::memcpy(record + 4, api.p, 4);
    return ConvertCond1722(wire.p, record, 0);
}

} // namespace

int ConvertCfg1744(WireSpan wire, ApiSpan api, int direction)
{
    if (direction != 0) {
        return -1;   // the body is only sent
    }
    if (api.p == nullptr || wire.p == nullptr) {
        return ConvNullBuffer("ConvertCfg1744");
    }
    return ConvertRecord(kCfg1744, kCfg1744Policy, wire, api, direction);
}

int ConvertMatrixCtrl9035(WireSpan wire, ApiSpan api, int direction, uint8_t recordVersion)
{
    return ConvertRecord(kCtrl9035, kCtrl9035Policy, wire, api, direction, recordVersion);
}

int ConvertMatrixCtrl9076(WireSpan wire, ApiSpan api, int direction, uint8_t recordVersion)
{
    return ConvertRecord(kCtrl9076, kCtrl9076Policy, wire, api, direction, recordVersion);
}

// Dispatches by API command and returns -1 for one it does not know, the same value as a refused
// direction.
int ConvertMatrixRemoteCtrlParam(uint32_t apiCommand, WireSpan wire, ApiSpan api, int direction,
                                 uint32_t /*deviceVersion*/, uint8_t recordVersion)
{
    switch (apiCommand) {
    case 1334:
        return ConvertCfg1334(wire, api, direction, recordVersion);
    case 1320:
        // ConvertMatrixCtrl1320 takes pointers without lengths, so both spans are measured before
        // they are reduced to pointers.
        if (wire.n < kMatrixCtrl1320Size || api.cap < kMatrixCtrl1320Size) {
            return ConvFail("ConvertMatrixCtrl1320", FLK_ERR_PARAMETER, "size", api.cap);
        }
        return ConvertMatrixCtrl1320(wire.p, api.p, direction);
    case 1744:
        return ConvertCfg1744(wire, api, direction);
    case 1725:
        return ConvertMatrixCtrl1725(wire, api, direction);
    case 1737:
    case 9017:
    case 9018:
    case 9029:
    case 9126:
        return OneWord(wire, api, direction);
    default:
        return -1;
    }
}

// A separate set of commands: 9035 and 9076 are known only here, and ConvertMatrixRemoteCtrlParam
// answers -1 for them. A caller has to pick the right one of the two.
int ConvertMatrixRemoteCtrlParamEx(uint32_t apiCommand, WireSpan wire, ApiSpan api, int direction,
                                   uint32_t /*deviceVersion*/, uint8_t recordVersion)
{
    switch (apiCommand) {
    case 9035:
        return ConvertMatrixCtrl9035(wire, api, direction, recordVersion);
    case 9076:
        return ConvertMatrixCtrl9076(wire, api, direction, recordVersion);
    default:
        return -1;
    }
}
