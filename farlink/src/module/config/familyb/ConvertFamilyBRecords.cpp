/*
 * Converts a group of small configuration records, mostly by handing a field table to a shared
 * converter, with hand-written steps where a record has several versions, a companion record or an
 * older form. The Member functions at the end unpack a CONFIG_PARAM and call the matching
 * converter. The versioned test record is built in layers, an extension step first and the base
 * fields after it. Record 147 is the one that also reads, and on a set may write, a second record
 * through the ConfigReentry functions.
 */
#include <algorithm>
#include <cstring>
#include <vector>

#include "base/globalcontrol/LastError.h"
#include "module/config/ConfigReentry.h"
#include "module/config/camera/IpcRecords.h"
#include "module/config/engine/RecordPolicy.h"
#include "module/config/familyb/FamilyBCfg.h"

namespace {

using namespace fld;

// The three test tables are layers: each lists only the fields its version adds, at offsets from
// the start of the record. A version 2 record needs all three run over the same buffers.
constexpr FieldDesc kTestBaseFields[] = {U32(4, 4), Byte(8, 8)};
FLK_RECORD(kTestBase, kTestBaseFields, 40, 40, 4, 4);
constexpr FieldDesc kTestV1Fields[] = {U32(40, 40), Byte(44, 44)};
FLK_RECORD(kTestV1, kTestV1Fields, 76, 76, 4, 4);
constexpr FieldDesc kTestV2Fields[] = {U32(76, 76), Byte(80, 80)};
FLK_RECORD(kTestV2, kTestV2Fields, 112, 112, 4, 4);

constexpr FieldDesc k3228Fields[] = {Byte(4, 4)};
FLK_RECORD(k3228, k3228Fields, 68, 68, 4, 4);
constexpr RecordPolicy k3228Policy = Len32Policy("ConvertCfg3228");

constexpr FieldDesc k3400BlockFields[] = {Byte(0, 0), Bytes(4, 4, 32)};
FLK_RECORD(k3400Block, k3400BlockFields, 44, 44, 0, 0);
constexpr FieldDesc k3400Fields[] = {Byte(4, 4), Nested(8, 8, &k3400Block, 7, 44, 44)};
FLK_RECORD(k3400, k3400Fields, 444, 444, 4, 4);

constexpr FieldDesc k6035Fields[] = {Byte(4, 4), Byte(5, 5), U32(8, 8), Byte(12, 12)};
FLK_RECORD(k6035, k6035Fields, 76, 76, 4, 4);

// Byte 9 is left out on purpose of the table's reach: ConvertCfg147 sets it by hand, because its
// value depends on the companion record.
constexpr FieldDesc k147Fields[] = {Bytes(4, 4, 5), Byte(10, 10)};
FLK_RECORD(k147, k147Fields, 40, 40, 4, 4);

constexpr uint32_t k3257Size = 260;

} // namespace

// A result of 0 means the version has no known length; ConvertTestVerExtension then skips the
// clear on a get and refuses a set.
uint32_t TestVerRecordSize(uint32_t version)
{
    switch (version) {
    case 0: return 40;
    case 1: return 76;
    case 2: return 112;
    default: return 0;
    }
}

// Version 0 accepts 40 bytes or more, while versions 1 and 2 must match exactly. Later versions
// must be longer than version 2, so version 3 with 112 fails and with 113 passes.
int CheckTestVerLength(uint64_t total, uint8_t version)
{
    bool ok = version == 0 ? total >= 40 : version == 1 ? total == 76 : version == 2 ? total == 112 : total > 112;
    return ok ? 0 : ConvFail("CheckTestVerLength", FLK_ERR_VERSION_MISMATCH, "size", total);
}

// Handles only what lies beyond the base fields, which ConvertCfgFFFFFF1 runs afterwards. A set
// needs a recordVersion above 0: the version 1 fields run in every case and would lie past the end
// of a 40-byte record.
int ConvertTestVerExtension(WireSpan wire, ApiSpan api, int direction, uint8_t recordVersion, uint8_t wireVersion)
{
    const char* name = "ConvertTestVerExtension";
    const uint32_t size = TestVerRecordSize(recordVersion);
    if (direction == CONV_WIRE_TO_API) {
        // Only layers known to both sides are converted. With a version 2 caller and a version 1
        // device, 112 bytes are cleared and the size word is 112, but only the version 1 fields
        // are filled and the rest stays zero.
        const uint8_t eff = std::min(wireVersion, recordVersion);
        const uint32_t need = eff >= 2 ? 112 : eff == 1 ? 76 : 0;
        if (api.cap < size || api.cap < need) {
            return ConvFail(name, FLK_ERR_PARAMETER, "size", api.cap);
        }
        if (wire.n < need) {
            return ConvFail(name, FLK_ERR_VERSION_MISMATCH, "size", wire.n);
        }
        if (size != 0) {
            std::memset(api.p, 0, size);
            PutHost<uint32_t>(api.p, size);
        }
        if (eff >= 2) {
            RunFields(kTestV2, wire.p, api.p, direction);
        }
        if (eff >= 1) {
            RunFields(kTestV1, wire.p, api.p, direction);
        }
        return 0;
    }
    // The minimum of 40 also covers versions of unknown length, whose size is 0, so the version
    // byte can be written below.
    if (wire.n < std::max<uint32_t>(size, 40)) {
        return ConvFail(name, FLK_ERR_PARAMETER, "size", wire.n);
    }
    // Comes before the API record is checked, so a refused record still leaves the wire buffer
    // cleared and its version byte set.
    std::memset(wire.p, 0, size);
    wire.p[2] = recordVersion;
    // A record version that names no length takes no API record either.
    if (size == 0 || api.cap < size || GetHost<uint32_t>(api.p) != size) {
        // The size word is logged only if the record is long enough to hold it; otherwise the
        // capacity is.
        return ConvFail(name, FLK_ERR_PARAMETER, "size", api.cap < 4 ? api.cap : GetHost<uint32_t>(api.p));
    }
    PutBe16(wire.p, uint16_t(size));
    if (recordVersion >= 2) {
        RunFields(kTestV2, wire.p, api.p, direction);
    }
    RunFields(kTestV1, wire.p, api.p, direction);
    return 0;
}

// On a get, the head's length is checked against its version first, then the extension runs if the
// device's version is not 0. On a set, recordVersion alone decides between the plain 40-byte
// record and the extended one.
int ConvertCfgFFFFFF1(WireSpan wire, ApiSpan api, int direction, uint8_t recordVersion)
{
    const char* name = "ConvertCfgFFFFFF1";
    if (wire.p == nullptr || api.p == nullptr) {
        return ConvNullBuffer(name);
    }
    if (direction == CONV_WIRE_TO_API) {
        if (wire.n < 40) {
            return ConvFail(name, FLK_ERR_VERSION_MISMATCH, "size", wire.n);
        }
        if (api.cap < 40) {
            return ConvFail(name, FLK_ERR_PARAMETER, "size", api.cap);
        }
        const VersionedHead h = ReadVersionedHead(wire.p);
        if (CheckTestVerLength(h.total, h.version) != 0) {
            return -1;
        }
        if (h.version != 0) {
            // Its result is not what decides: the base fields follow whatever it did.
            ConvertTestVerExtension(wire, api, direction, recordVersion, h.version);
        }
        // The base fields come last because the extension clears the API record from its first
        // byte and would wipe them.
        return RunFields(kTestBase, wire.p, api.p, direction);
    }
    if (api.cap < 40 || wire.n < 40) {
        return ConvFail(name, FLK_ERR_PARAMETER, "size", api.cap);
    }
    if (recordVersion == 0) {
        const uint32_t sz = GetHost<uint32_t>(api.p);
        if (sz != 40) {
            return ConvFail(name, FLK_ERR_PARAMETER, "size", sz);
        }
        std::memset(wire.p, 0, 40);
        WriteVersionedHead(wire.p, 40, 0);
    } else if (ConvertTestVerExtension(wire, api, direction, recordVersion, 0) != 0) {
        return -1;
    }
    return RunFields(kTestBase, wire.p, api.p, direction);
}

int ConvertCfgFFFFFF7(WireSpan wire, ApiSpan api, int direction, uint8_t recordVersion)
{
    (void)recordVersion;
    return IpcVersionedRecord(kTestBase, "ConvertCfgFFFFFF7", wire, api, direction);
}

// Byte 9 of this record and byte 5 of companion record 3257 are kept in step. The companion is
// fetched in both directions, so a conversion can fail on that request before either buffer is
// touched.
int ConvertCfg147(WireSpan wire, ApiSpan api, int direction, int32_t userId, int32_t channel, uint8_t recordVersion)
{
    (void)recordVersion;
    const char* name = "ConvertCfg147";
    if (wire.p == nullptr || api.p == nullptr) {
        return ConvNullBuffer(name);
    }
    // The companion record first; a device without it (23) is converted all the same.
    const ConfigReentry& exports = GetConfigReentry();
    std::vector<uint8_t> companion(k3257Size, 0);
    bool haveCompanion = false;
    uint32_t returned = 0;
    if (exports.GetDVRConfig != nullptr &&
        exports.GetDVRConfig(userId, 3257, channel, companion.data(), k3257Size, &returned)) {
        haveCompanion = true;
    } else {
        // Without a GetLastError function the failure counts as 23, and the conversion goes on
        // without the companion. Any other error from the request ends the call.
        const uint32_t err = exports.GetLastError != nullptr ? exports.GetLastError() : 23;
        if (exports.GetDVRConfig != nullptr && err != 23) {
            SetLastErrorNumber(err);
            return -1;
        }
        SetLastErrorNumber(FLK_ERR_NONE);   // the device lacks 3257: nothing to keep in step
    }
    if (direction == CONV_WIRE_TO_API) {
        if (IpcVersionedRecord(k147, name, wire, api, direction) != 0) {
            return -1;
        }
        // A 1 on either side wins; otherwise the wire value passes through. Companion 1 with wire
        // 0 gives 1, while companion 0 with wire 2 gives 2.
        api.p[9] = (haveCompanion && companion[5] == 1) || wire.p[9] == 1 ? 1 : wire.p[9];
        return 0;
    }
    if (IpcVersionedRecord(k147, name, wire, api, direction) != 0) {
        return -1;
    }
    wire.p[9] = api.p[9];
    // The companion is sent back only if its byte differs, and as the whole record just read, so
    // its other bytes keep the device's values.
    if (haveCompanion && companion[5] != api.p[9]) {
        companion[5] = api.p[9];
        if (exports.SetDVRConfig == nullptr ||
            !exports.SetDVRConfig(userId, 3258, channel, companion.data(), k3257Size)) {
            const uint32_t err = exports.GetLastError != nullptr ? exports.GetLastError() : 23;
            // Error 23 is tolerated here too, and the last error is reset so that the successful
            // return does not carry it.
            if (err != 23) {
                SetLastErrorNumber(err);
                return -1;
            }
            SetLastErrorNumber(FLK_ERR_NONE);
        }
    }
    return 0;
}

int ConvertCfg3228(WireSpan wire, ApiSpan api, int direction)
{
    return ConvertRecord(k3228, k3228Policy, wire, api, direction);
}

int ConvertCfg3400(WireSpan wire, ApiSpan api, int direction, uint8_t recordVersion)
{
    (void)recordVersion;   // the rows of 3400/3401 clear it
    return IpcVersionedRecord(k3400, "ConvertCfg3400", wire, api, direction);
}

// Serves callers using the 444-byte API record when the wire carries the 68-byte 3228 record. A
// local 68-byte API record stands between them, and only byte 4 passes through; on a get the rest
// of the caller's record is zero apart from its size word.
int ConvertCfg3400Old(WireSpan wire, ApiSpan api, int direction)
{
    const char* name = "ConvertCfg3400Old";
    if (wire.p == nullptr || api.p == nullptr) {
        return ConvNullBuffer(name);
    }
    if (api.cap < 444) {
        return ConvFail(name, FLK_ERR_PARAMETER, "size", api.cap);
    }
    uint8_t older[68] = {};
    ApiSpan o{older, sizeof older};
    if (direction == CONV_WIRE_TO_API) {
        if (ConvertCfg3228(wire, o, direction) != 0) {
            return -1;
        }
        std::memset(api.p, 0, 444);
        PutHost<uint32_t>(api.p, 444);
        api.p[4] = older[4];
        return 0;
    }
    const uint32_t sz = GetHost<uint32_t>(api.p);
    if (sz != 444) {
        return ConvFail(name, FLK_ERR_PARAMETER, "size", sz);
    }
    // ConvertCfg3228's policy checks the API size word on a set, so the local record must carry 68
    // rather than the caller's 444.
    PutHost<uint32_t>(older, 68);
    older[4] = api.p[4];
    return ConvertCfg3228(wire, o, direction);
}

int ConvertCfg6035(uint32_t count, WireSpan wire, ApiSpan api, int direction, uint8_t recordVersion)
{
    (void)recordVersion;
    // Counts of 0 and 1 both convert a single record.
    if (count > 1) {
        return ConvFail("ConvertCfg6035", FLK_ERR_PARAMETER, "count", count);
    }
    return IpcVersionedRecord(k6035, "ConvertCfg6035", wire, api, direction);
}

// Like its neighbours below, it takes the direction from the context and passes byConvFlag on as
// the record version where the converter has one.
int MemberCfg147(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api)
{
    return ConvertCfg147(wire, api, int(ctx->dwDirection), ctx->lUserID, ctx->lChannel, ctx->byConvFlag);
}
int MemberCfg3228(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api)
{
    return ConvertCfg3228(wire, api, int(ctx->dwDirection));
}
int MemberCfg3400(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api)
{
    // The command actually exchanged with the device decides the wire layout, while the caller's
    // API record has 444 bytes in both cases.
    const bool older = ctx->dwInterCommand == 3228 || ctx->dwInterCommand == 3229;
    return older ? ConvertCfg3400Old(wire, api, int(ctx->dwDirection))
                 : ConvertCfg3400(wire, api, int(ctx->dwDirection), ctx->byConvFlag);
}
int MemberCfg6035(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api)
{
    return ConvertCfg6035(ctx->dwCount, wire, api, int(ctx->dwDirection), ctx->byConvFlag);
}
int MemberCfgFFFFFF1(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api)
{
    return ConvertCfgFFFFFF1(wire, api, int(ctx->dwDirection), ctx->byConvFlag);
}
int MemberCfgFFFFFF7(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api)
{
    return ConvertCfgFFFFFF7(wire, api, int(ctx->dwDirection), ctx->byConvFlag);
}
