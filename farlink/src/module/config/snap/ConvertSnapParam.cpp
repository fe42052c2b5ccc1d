// The snapshot-camera unit's dispatcher and the records it converts itself.
#include <algorithm>
#include <cstring>

#include "base/globalcontrol/LastError.h"
#include "base/sdklog/SdkLog.h"
#include "module/config/ConvertCfgFamily.h"
#include "module/config/camera/IpcRecords.h"
#include "module/config/engine/FieldKinds.h"
#include "module/config/engine/RecordPolicy.h"
#include "module/config/snap/SnapCfg.h"

namespace {

using namespace fld;

// The address at 8 takes 4 bytes on the wire and 16 in the API record. Fields behind it are
// therefore shifted by 12, as in 12 against 24, which is also the difference between the sizes 96
// and 108.
constexpr FieldDesc k4118Fields[] = {U32(4, 4),         Ipv4Host(8, 8),  U32(12, 24),     Bytes(16, 28, 32),
                                     Bytes(48, 60, 16), U32(64, 76),     U16(68, 80),     U16(70, 82),
                                     Byte(72, 84)};
FLK_RECORD(k4118, k4118Fields, 96, 108, 4, 4);

// Both sides share the same offsets. The holes are deliberate parts of the layout to keep when
// editing: no descriptor covers bytes 14 and 15, or 104 to 107, for example.
constexpr FieldDesc k12291Fields[] = {
    Bytes(4, 4, 4),    U32Raw(8, 8),     Byte(12, 12),     Byte(13, 13),     U32(16, 16),      U32Raw(20, 20),
    U32Raw(24, 24),    Byte(28, 28),     Byte(29, 29),     U32(32, 32),      U32(36, 36),      U32(40, 40),
    U32Raw(44, 44),    U32Raw(48, 48),   Bytes(52, 52, 20), U32Raw(72, 72),  U32Raw(76, 76),   U32Raw(80, 80),
    Byte(84, 84),      Byte(85, 85),     U32(88, 88),      U32(92, 92),      U32(96, 96),      U32(100, 100),
    U32Raw(108, 108),  U32Raw(112, 112), Bytes(116, 116, 16), U32Raw(132, 132), U32(136, 136), U32(140, 140),
    U32Raw(144, 144),  Bytes(148, 148, 4),
};
FLK_RECORD(k12291, k12291Fields, 152, 152, 4, 4);

constexpr FieldDesc k12304Fields[] = {Byte(4, 4)};
FLK_RECORD(k12304, k12304Fields, 8, 8, 4, 4);
constexpr FieldDesc k12305Fields[] = {Byte(4, 4), Byte(5, 5), U16(6, 6), U32(8, 8), U32(12, 12), Byte(16, 16),
                                      Byte(17, 17)};
FLK_RECORD(k12305, k12305Fields, 20, 20, 4, 4);
constexpr FieldDesc k12306Fields[] = {Byte(4, 4), Byte(5, 5), Bytes(6, 6, 8)};
FLK_RECORD(k12306, k12306Fields, 16, 16, 4, 4);
// Repeat takes a field, a count, then the wire and API strides. Eight 16-bit values from 12 with a
// stride of 2 end at 28, where the next run begins.
constexpr FieldDesc k12307Fields[] = {Bytes(4, 4, 6), Repeat(U16(12, 12), 8, 2, 2), Bytes(28, 28, 4)};
FLK_RECORD(k12307, k12307Fields, 64, 64, 4, 4);
constexpr FieldDesc k12308Fields[] = {Bytes(4, 4, 4), U32(8, 8), Bytes(12, 12, 4), Repeat(U16(16, 16), 8, 2, 2)};
FLK_RECORD(k12308, k12308Fields, 64, 64, 4, 4);
constexpr FieldDesc k12309Fields[] = {Bytes(4, 4, 17), Bytes(24, 24, 32), Bytes(56, 56, 44)};
FLK_RECORD(k12309, k12309Fields, 152, 152, 4, 4);
constexpr FieldDesc k12310Fields[] = {Byte(4, 4), Byte(5, 5), U16(6, 6), Repeat(U16(8, 8), 4, 2, 2)};
FLK_RECORD(k12310, k12310Fields, 40, 40, 4, 4);
// Byte 6 has no descriptor. The runs meet their neighbours exactly: twenty 16-bit values from 20
// end at 60, nine words from 68 end at 104, and six words from 108 end at 132.
constexpr FieldDesc k12311Fields[] = {
    Byte(4, 4),    Byte(5, 5),    Byte(7, 7),    U32(8, 8),       U16(12, 12),  U16(14, 14),
    U16(16, 16),   U16(18, 18),   Repeat(U16(20, 20), 20, 2, 2),  Bytes(60, 60, 6), U16(66, 66),
    Repeat(U32(68, 68), 9, 4, 4), U16(104, 104), U16(106, 106),   Repeat(U32(108, 108), 6, 4, 4),
    Bytes(132, 132, 10),
};
FLK_RECORD(k12311, k12311Fields, 204, 204, 4, 4);
constexpr FieldDesc k12312Fields[] = {Byte(4, 4), Byte(7, 7), U16(8, 8), U16(10, 10), Bytes(12, 12, 6), U16(18, 18)};
FLK_RECORD(k12312, k12312Fields, 76, 76, 4, 4);
// Each rectangle takes 8 bytes on the wire and 16 in the API record. Five of them move the next
// field to 16 + 40 = 56 on the wire and 16 + 80 = 96 in the API, and account for the 40 bytes
// between 132 and 172.
constexpr FieldDesc k12313Fields[] = {U16Raw(4, 4), Bytes(6, 6, 4), U16(10, 10), Byte(12, 12), U16(14, 14),
                                      Repeat(RectF(16, 16), 5, 8, 16), U32(56, 96), Bytes(60, 100, 4)};
FLK_RECORD(k12313, k12313Fields, 132, 172, 4, 4);
constexpr FieldDesc k12320Fields[] = {Bytes(4, 4, 6), U16(10, 10), Byte(12, 12)};
FLK_RECORD(k12320, k12320Fields, 32, 32, 4, 4);
// An address pair takes 24 wire bytes and 144 API bytes. Six from 8 end at 152 and 872, and ten
// more end at 392 and 2312. The 16 pairs add 120 bytes each, the whole difference between 584 and
// 2504.
constexpr FieldDesc k12321Fields[] = {
    U16(4, 4),         U16(6, 6),           Repeat(IpPair(8, 8, true), 6, 24, 144),
    Repeat(IpPair(152, 872, true), 10, 24, 144), U32(392, 2312), Bytes(396, 2316, 4), U32(400, 2320),
    U32(404, 2324),    Bytes(408, 2328, 48), Bytes(456, 2376, 2), Bytes(458, 2378, 10),
};
FLK_RECORD(k12321, k12321Fields, 584, 2504, 4, 4);
constexpr FieldDesc k12322Fields[] = {Repeat(U32(4, 4), 7, 4, 4), Byte(32, 32), Byte(33, 33), Byte(34, 34),
                                      U16(36, 36), U16(38, 38)};
FLK_RECORD(k12322, k12322Fields, 164, 164, 4, 4);
// Many small ranges have no descriptor, such as 14 to 15 and 40 to 43. Adding or widening a run
// must not slide the ones behind it, since each offset is absolute.
constexpr FieldDesc k12323Fields[] = {
    Bytes(4, 4, 8),     Byte(12, 12),       Byte(13, 13),       U32(16, 16),        Bytes(20, 20, 3),
    Byte(28, 28),       U32(32, 32),        U32(36, 36),        Bytes(44, 44, 2),   Bytes(52, 52, 4),
    Bytes(72, 72, 8),   Byte(84, 84),       Byte(85, 85),       Repeat(U32(88, 88), 4, 4, 4),
    Bytes(108, 108, 4), Bytes(116, 116, 5), Bytes(128, 128, 5), Bytes(140, 140, 3), Bytes(148, 148, 3),
    Bytes(160, 160, 4), U32(164, 164),      U32(168, 168),      Repeat(U32(176, 176), 7, 4, 4),
    U32Raw(204, 204),   U32Raw(208, 208),   Bytes(220, 220, 2), Bytes(228, 228, 12),
};
FLK_RECORD(k12323, k12323Fields, 320, 320, 4, 4);
// Six rectangles at 8 and 16 bytes each end at 64 on the wire and 112 in the API, which gives the
// 48 bytes between the sizes 96 and 144.
constexpr FieldDesc k12324Fields[] = {U32(4, 4), U32(8, 8), U32(12, 12), Repeat(RectF(16, 16), 6, 8, 16)};
FLK_RECORD(k12324, k12324Fields, 96, 144, 4, 4);
constexpr FieldDesc k12328Fields[] = {Bytes(4, 4, 4)};
FLK_RECORD(k12328, k12328Fields, 36, 36, 4, 4);
constexpr FieldDesc k12329Fields[] = {Bytes(4, 4, 4), U32(8, 8), U16(12, 12), Bytes(14, 14, 10)};
FLK_RECORD(k12329, k12329Fields, 32, 32, 4, 4);

// 12335: the block behind the kind byte, by kind.
constexpr FieldDesc k12335K1Fields[] = {Bytes(0, 0, 8)};
FLK_RECORD(k12335K1, k12335K1Fields, 8, 8, 0, 0);
constexpr FieldDesc k12335K2Fields[] = {Bytes(0, 0, 8), Byte(8, 8)};
FLK_RECORD(k12335K2, k12335K2Fields, 9, 9, 0, 0);
constexpr FieldDesc k12335K3Fields[] = {Bytes(0, 0, 128), Bytes(128, 128, 8)};
FLK_RECORD(k12335K3, k12335K3Fields, 136, 136, 0, 0);
constexpr FieldDesc k12335K4Fields[] = {Byte(0, 0), Byte(1, 1)};
FLK_RECORD(k12335K4, k12335K4Fields, 2, 2, 0, 0);
// Each arm pairs a value of the kind byte with the table for the block. Offsets in the arms count
// from the block's start, so byte 1 of kind 4 is byte 9 of the record.
constexpr UnionArm k12335Arms[] = {{1, &k12335K1}, {2, &k12335K2}, {3, &k12335K3}, {4, &k12335K4}};
// The kind byte at 4 selects the arm. The block keeps its full 156 bytes whatever the kind, so the
// record is 8 + 156 = 164 bytes long, and the longest arm needs only 136 of them.
constexpr FieldDesc k12335Fields[] = {Byte(4, 4), Union(8, 8, 156, 156, 4, 4, k12335Arms)};
FLK_RECORD(k12335, k12335Fields, 164, 164, 4, 4);

// The last two runs fill the record to its end: 64 words from 320 reach 576, and 160 more reach
// 1216. Changing either count means changing the record size too.
constexpr FieldDesc k12336Fields[] = {
    Repeat(U16(4, 4), 128, 2, 2), U16(260, 260), U16(262, 262), Repeat(U32Raw(264, 264), 4, 4, 4),
    Byte(280, 280),               U16(282, 282), Byte(296, 296), Byte(297, 297), U16(298, 298), U32(300, 300),
    U32(304, 304),                Byte(308, 308), Byte(309, 309), U16(310, 310), U32(312, 312), U32(316, 316),
    Repeat(U32(320, 320), 64, 4, 4), Repeat(U32(576, 576), 160, 4, 4),
};
FLK_RECORD(k12336, k12336Fields, 1216, 1216, 4, 4);

constexpr FieldDesc k12337EntryFields[] = {U32(0, 0), Bytes(4, 4, 2), U16(6, 6), Bytes(8, 8, 40)};
FLK_RECORD(k12337Entry, k12337EntryFields, 48, 48, 0, 0);
// Thirty-two entries of 48 bytes follow the 4-byte head, which gives 4 + 1536 = 1540 on both
// sides. The entry table has offsets relative to its own start and no head.
constexpr FieldDesc k12337Fields[] = {Nested(4, 4, &k12337Entry, 32, 48, 48)};
FLK_RECORD(k12337, k12337Fields, 1540, 1540, 4, 4);

// The flags come in groups of three within each four bytes, so 7, 11 and 15 have no descriptor.
constexpr FieldDesc k3131Fields[] = {Byte(4, 4),   Byte(5, 5),   Byte(6, 6),   Byte(8, 8),  Byte(9, 9),
                                     Byte(10, 10), Byte(12, 12), Byte(13, 13), Byte(14, 14)};
FLK_RECORD(k3131, k3131Fields, 144, 144, 4, 4);
constexpr FieldDesc k24578Fields[] = {U32(4, 4), U32(8, 8)};
FLK_RECORD(k24578, k24578Fields, 24, 24, 4, 4);
constexpr FieldDesc k24577Fields[] = {U32(4, 4), U32(8, 8), U32(12, 12)};
FLK_RECORD(k24577, k24577Fields, 24, 24, 4, 4);

// Starts from the common policy and replaces only the error number for the set direction, 17
// unless the caller names another.
constexpr RecordPolicy Plain(const char* name, uint8_t setError = 17)
{
    RecordPolicy p = Len32Policy(name);
    p.setError = setError;
    return p;
}
// Changes only the form of the length head and keeps the error numbers Len32Policy gives, so the
// 17 that Plain sets does not apply to these records by way of this helper.
constexpr RecordPolicy Head16(const char* name)
{
    RecordPolicy p = Len32Policy(name);
    p.head = HeadForm::Len16Any;
    return p;
}

} // namespace

// Defines one converter from a table and a policy maker. The function's own name is turned into
// the string given to the policy, so renaming a converter renames it there too. The maker must be
// constexpr and callable with the name alone.
#define SNAP_RECORD(fn, desc, policy)                                         \
    int fn(WireSpan wire, ApiSpan api, int direction)                         \
    {                                                                         \
        static constexpr RecordPolicy kPolicy = policy(#fn);                  \
        return ConvertRecord(desc, kPolicy, wire, api, direction);            \
    }

// Nothing ties a function's name to its table except these lines, so a wrong pairing would still
// compile. ConvertContinuousShoot is the one name without a number; it uses the table for 12310.
SNAP_RECORD(ConvertSnapCfg4118, k4118, Plain)
SNAP_RECORD(ConvertSnapCfg12291, k12291, Plain)
SNAP_RECORD(ConvertSnapCfg12304, k12304, Plain)
SNAP_RECORD(ConvertSnapCfg12305, k12305, Plain)
SNAP_RECORD(ConvertSnapCfg12306, k12306, Plain)
SNAP_RECORD(ConvertSnapCfg12307, k12307, Plain)
SNAP_RECORD(ConvertSnapCfg12308, k12308, Plain)
SNAP_RECORD(ConvertSnapCfg12309, k12309, Plain)
SNAP_RECORD(ConvertContinuousShoot, k12310, Plain)
SNAP_RECORD(ConvertSnapCfg12312, k12312, Plain)
SNAP_RECORD(ConvertSnapCfg12313, k12313, Plain)
SNAP_RECORD(ConvertSnapCfg12320, k12320, Plain)
SNAP_RECORD(ConvertSnapCfg12321, k12321, Plain)
SNAP_RECORD(ConvertSnapCfg12322, k12322, Plain)
SNAP_RECORD(ConvertSnapCfg12323, k12323, Plain)
SNAP_RECORD(ConvertSnapCfg12324, k12324, Plain)
SNAP_RECORD(ConvertSnapCfg12328, k12328, Plain)
SNAP_RECORD(ConvertSnapCfg12329, k12329, Plain)
SNAP_RECORD(ConvertSnapCfg12336, k12336, Plain)
SNAP_RECORD(ConvertSnapCfg12335, k12335, Head16)
SNAP_RECORD(ConvertSnapCfg12337, k12337, Head16)

int ConvertSnapCfg12311(WireSpan wire, ApiSpan api, int direction)
{
    // Written out because the macro passes only a name, while this record needs 6 in place of the
    // default 17 as its set error.
    static constexpr RecordPolicy kPolicy = Plain("ConvertSnapCfg12311", 6);
    return ConvertRecord(k12311, kPolicy, wire, api, direction);
}

// Read only: the set direction is refused with the parameter error. The device may state a length
// above 32, since only the first 32 bytes are required, and its version is not examined.
int ConvertSnapCfg12338(WireSpan wire, ApiSpan api, int direction)
{
    const char* name = "ConvertSnapCfg12338";
    if (direction != CONV_WIRE_TO_API || wire.p == nullptr || api.p == nullptr) {
        return ConvFail(name, FLK_ERR_PARAMETER, "direction", uint64_t(direction));
    }
    // The buffer length is tested first so that the head is read only when it is there. The
    // message below does the same, reporting the buffer length when fewer than 4 bytes arrived.
    if (wire.n < 32 || ReadVersionedHead(wire.p).total < 32) {
        return ConvFail(name, FLK_ERR_VERSION_MISMATCH, "size", wire.n < 4 ? wire.n : ReadVersionedHead(wire.p).total);
    }
    if (api.cap < 32) {
        return ConvFail(name, FLK_ERR_PARAMETER, "size", api.cap);
    }
    // Only the size and the one word: the rest of the caller's record stays.
    PutHost<uint32_t>(api.p, 32);
    PutHost<uint32_t>(api.p + 4, GetBe32(wire.p + 4));
    return 0;
}

int ConvertSnapCfg3131(WireSpan wire, ApiSpan api, int direction)
{
    return IpcVersionedRecord(k3131, "ConvertSnapCfg3131", wire, api, direction);
}

int ConvertSnapCfg24578(WireSpan wire, ApiSpan api, int direction)
{
    return IpcVersionedRecord(k24578, "ConvertSnapCfg24578", wire, api, direction);
}

// Applies the same version rule as the batch records in ConvertSnapDirect.cpp to a single 24-byte
// record. It is written out here with its own checks and clearing.
int ConvertSnapCfg24577(WireSpan wire, ApiSpan api, int direction, uint8_t recordVersion)
{
    const char* name = "ConvertSnapCfg24577";
    if (wire.p == nullptr || api.p == nullptr) {
        return ConvNullBuffer(name);
    }
    if (wire.n < 24 || api.cap < 24) {
        // The error number depends on the direction, 6 for reading and 17 for sending, even when
        // it is the API buffer that is too short.
        return ConvFail(name, direction == CONV_WIRE_TO_API ? 6 : 17, "size", wire.n);
    }
    if (direction == CONV_WIRE_TO_API) {
        const VersionedHead h = ReadVersionedHead(wire.p);
        // Version 0 must state exactly 24 and a later version more than 24, so version 1 with 24
        // is refused and version 1 with 25 passes.
        if (h.version == 0 ? h.total != 24 : h.total <= 24) {
            return ConvFail(name, FLK_ERR_VERSION_MISMATCH, "size", h.total);
        }
        // A later record, or a caller asking for one, is taken as it is.
        if (std::min<uint8_t>(h.version, recordVersion) != 0) {
            return 0;
        }
        // Cleared only after the version decision, so a record skipped above leaves the caller's
        // buffer untouched while the call still succeeds.
        std::memset(api.p, 0, 24);
        // A non-zero recordVersion gets this far only with a version 0 record. The fields are then
        // converted, but the size word stays zero.
        if (recordVersion == 0) {
            PutHost<uint32_t>(api.p, 24);
        }
        return RunFields(k24577, wire.p, api.p, direction);
    }
    std::memset(wire.p, 0, 24);
    wire.p[2] = recordVersion;
    // With a non-zero version only the version byte is set; the length and the fields stay zero
    // and the call succeeds.
    if (recordVersion != 0) {
        return 0;
    }
    PutBe16(wire.p, 24);
    return RunFields(k24577, wire.p, api.p, direction);
}

// Picks the converter by configuration id and returns its result unchanged. Only 24577 receives
// recordVersion; a converter that starts to depend on it must have it passed on here.
int ConvertSnapParam(uint32_t configId, WireSpan wire, ApiSpan api, int direction, uint32_t deviceVersion,
                     uint8_t recordVersion)
{
    (void)deviceVersion;   // read by the records of the older-device paths
    switch (configId) {
    case 4118: return ConvertSnapCfg4118(wire, api, direction);
    case 12291: return ConvertSnapCfg12291(wire, api, direction);
    case 12304: return ConvertSnapCfg12304(wire, api, direction);
    case 12305: return ConvertSnapCfg12305(wire, api, direction);
    case 12306: return ConvertSnapCfg12306(wire, api, direction);
    case 12307: return ConvertSnapCfg12307(wire, api, direction);
    case 12308: return ConvertSnapCfg12308(wire, api, direction);
    case 12309: return ConvertSnapCfg12309(wire, api, direction);
    case 12310: return ConvertContinuousShoot(wire, api, direction);
    case 12311: return ConvertSnapCfg12311(wire, api, direction);
    case 12312: return ConvertSnapCfg12312(wire, api, direction);
    case 12313: return ConvertSnapCfg12313(wire, api, direction);
    case 12320: return ConvertSnapCfg12320(wire, api, direction);
    case 12321: return ConvertSnapCfg12321(wire, api, direction);
    case 12322: return ConvertSnapCfg12322(wire, api, direction);
    case 12323: return ConvertSnapCfg12323(wire, api, direction);
    case 12324: return ConvertSnapCfg12324(wire, api, direction);
    case 12328: return ConvertSnapCfg12328(wire, api, direction);
    case 12329: return ConvertSnapCfg12329(wire, api, direction);
    case 12335: return ConvertSnapCfg12335(wire, api, direction);
    case 12336: return ConvertSnapCfg12336(wire, api, direction);
    case 12337: return ConvertSnapCfg12337(wire, api, direction);
    case 12338: return ConvertSnapCfg12338(wire, api, direction);
    // Both ids share one 144-byte layout, so a change to k3131 affects both.
    case 3131:
    case 3132: return ConvertSnapCfg3131(wire, api, direction);
    case 24577: return ConvertSnapCfg24577(wire, api, direction, recordVersion);
    case 24578: return ConvertSnapCfg24578(wire, api, direction);
    case 12326: return ConvertITSCfg12326(wire, api, direction);
    case 12327: return ConvertITSTriggerCfg(wire, api, direction);
    // An id without a case gets -2, distinct from the -1 used for failures, so a caller can tell
    // an unclaimed id from a failed conversion.
    default: return -2;
    }
}

// Unpacks the context for the overload above. The id comes from dwInterCommand, and byConvFlag
// serves as the record version, so it must be set before this call.
int ConvertSnapParam(CONFIG_PARAM* ctx)
{
    return ConvertSnapParam(ctx->dwInterCommand, ContextWire(ctx), ContextApi(ctx), int(ctx->dwDirection),
                            ctx->dwDevVersion, ctx->byConvFlag);
}
