// The older matrix records converted through ConvertMatrixParam.
#include <cstring>

#include "module/config/engine/FieldKinds.h"
#include "module/config/engine/RecordPolicy.h"
#include "module/config/matrix/MatrixCfg.h"

namespace {

// The record travels whole; the policy's head and these numbers are turned after the copy.
constexpr FieldDesc kCfg411Fields[] = {
    fld::Bytes(4, 4, 8), fld::U32(12, 12), fld::Bytes(16, 16, 1200), fld::U16(1216, 1216), fld::U16(1218, 1218),
    fld::Bytes(1220, 1220, 12),
};
FLK_RECORD(kCfg411, kCfg411Fields, 1232, 1232, 4, 4);
constexpr RecordPolicy kCfg411Policy = Len32Policy("ConvertMatrixCfg411");

constexpr FieldDesc kCfg501Fields[] = {
    fld::Bytes(4, 4, 4), fld::Repeat(fld::U16(8, 8), 6, 2, 2), fld::Bytes(20, 20, 20),
};
FLK_RECORD(kCfg501, kCfg501Fields, 40, 40, 4, 4);
constexpr RecordPolicy kCfg501Policy = Len32Policy("ConvertMatrixCfg501");

} // namespace

int ConvertMatrixCfg411(WireSpan wire, ApiSpan api, int direction)
{
    return ConvertRecord(kCfg411, kCfg411Policy, wire, api, direction);
}

int ConvertMatrixCfg501(WireSpan wire, ApiSpan api, int direction)
{
    return ConvertRecord(kCfg501, kCfg501Policy, wire, api, direction);
}
