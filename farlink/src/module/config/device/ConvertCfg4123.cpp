// The compression record of commands 204/205 (configuration id 4123).
#include <cstddef>

#include "export/include/FlkPictureCfg.h"
#include "module/config/device/DeviceCfg.h"
#include "module/config/engine/FieldKinds.h"
#include "module/config/engine/RecordPolicy.h"

namespace {

// One table describes both halves of the record, and ConvertCfg4123 hands it to ConvertRecord for
// either direction. The offsets come from the API structs and serve for the wire too, so both
// layouts must stay identical.
constexpr uint32_t kHalf = offsetof(FLK_COMPRESSIONCFG_36, struPart);
constexpr uint32_t kStride = sizeof(FLK_COMPRESSION_PART16);

// Gives the offset within the first half; Repeat then adds kStride on both sides to reach the
// second.
#define PART(f) (kHalf + uint32_t(offsetof(FLK_COMPRESSION_PART16, f)))
// Each half: the 1/3 flag, three bytes, two words, a short and two bytes.
constexpr FieldDesc kCfg4123Fields[] = {
    fld::Repeat(fld::StreamFlag(PART(byBytes), PART(byBytes), false), 2, kStride, kStride),
    fld::Repeat(fld::Bytes(PART(byBytes) + 1, PART(byBytes) + 1, 3), 2, kStride, kStride),
    fld::Repeat(fld::U32(PART(dwValue4), PART(dwValue4)), 2, kStride, kStride),
    fld::Repeat(fld::U32(PART(dwValue8), PART(dwValue8)), 2, kStride, kStride),
    fld::Repeat(fld::U16(PART(wValue12), PART(wValue12)), 2, kStride, kStride),
    fld::Repeat(fld::Bytes(PART(byBytes14), PART(byBytes14), 2), 2, kStride, kStride),
};
#undef PART
// The wire size is a literal while the API size follows the struct, so a changed struct would
// leave the two apart.
FLK_RECORD(kCfg4123, kCfg4123Fields, 36, sizeof(FLK_COMPRESSIONCFG_36), 4, 4);
constexpr RecordPolicy kCfg4123Policy = Len32Policy("ConvertCfg4123");

} // namespace

int ConvertCfg4123(WireSpan wire, ApiSpan api, int direction)
{
    return ConvertRecord(kCfg4123, kCfg4123Policy, wire, api, direction);
}
