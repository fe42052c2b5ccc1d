// The command table of the single-record configuration commands, as data: per
// row the API commands, config ids, device commands, both sizes, the flags and
// the road rule. The rules that are more than a threshold or a capability bit
// are in RowRules, keyed by the row's config id.
#include <cstring>

#include "base/globalcontrol/LastError.h"
#include "export/include/FlkPictureCfg.h"
#include "module/config/ConfigBaseFun.h"
#include "module/config/camera/IpcCfg.h"
#include "module/config/misc/MiscCfg.h"
#include "module/config/snap/SnapCfg.h"
#include "module/config/engine/ConvSpan.h"
#include "module/config/picture/PictureCfg.h"

namespace {

// Settles the rules that need nothing but the row and the context. A row marked Never ends in the
// default branch. Custom would too, but SelectFromRows sends those rows to RowRules and does not
// ask here.
bool RoadDue(const CONFIG_PARAM* ctx, const CmdRow& row)
{
    switch (row.when) {
    // The boundary version keeps the current form: with 0x0300209C in the row, a device at
    // 0x0300209B takes the road and one at 0x0300209C does not.
    case RoadWhen::Below: return ctx->dwDevVersion < row.version;
    // Here the boundary itself belongs to the road. The rows with 0x0104155D therefore split at
    // the same place as a test for less than kVerOldest, 0x0104155E.
    case RoadWhen::AtOrBelow: return ctx->dwDevVersion <= row.version;
    // One set bit of the mask is enough to stay on the current form. Row 1008 has mask 0x08, so a
    // support byte of 0x18 gives no road, while 0x10 gives 0 and the road.
    case RoadWhen::WithoutBit: return (GetConfigSupport(ctx, row.support) & row.mask) == 0;
    case RoadWhen::Always: return true;
    default: return false;
    }
}

uint8_t Support(const CONFIG_PARAM* ctx, ConfigSupport s) { return GetConfigSupport(ctx, s); }

// Device types that take the current form of 1062/1063 whatever their capability bits.
bool TakesIpParaV40(uint16_t type)
{
    // A type added here keeps 1062/1063 off the road even when bit 0x80 of SUPPORT_B is clear. The
    // list is scanned to the end, so its order is free.
    static const uint16_t kTypes[] = {110, 111, 114, 115, 179, 199, 200, 201, 202, 203, 2301};
    for (uint16_t t : kTypes) {
        if (t == type) {
            return true;
        }
    }
    return false;
}

// 6188: 7816 bytes and four per id listed in the caller's 256 id lists of 512
// entries, each counted up to its first -1.
int SetWire6188(CONFIG_PARAM* ctx, uint32_t apiSize)
{
    // The walk below reads up to offset 536312 (120 + 31 * 16768 + 7 * 2048 + 2048), so a shorter
    // record must be turned away first. The size half of the test holds when RowRules calls,
    // because SelectFromRows has by then checked the caller's size and set it to the 536584 of the
    // row.
    if (ctx->lpSdkBuffer == nullptr || ctx->dwSdkBufSize < apiSize) {
        return Refuse(FLK_ERR_PARAMETER);
    }
    const uint8_t* rec = static_cast<const uint8_t*>(ctx->lpSdkBuffer);
    // At most 32 * 8 * 512 = 131072 ids are counted. The longest result is then 7816 + 524288 =
    // 532104 bytes, so the narrowing to 32 bits at the end loses nothing.
    uint64_t ids = 0;
    for (uint32_t b = 0; b < 32; ++b) {
        for (uint32_t l = 0; l < 8; ++l) {
            // The lists of one block stand 2048 bytes apart and the blocks 16768, so the 384 bytes
            // after the eighth list are stepped over. For b = 1 and l = 2 the list starts at 120 +
            // 4096 + 16768 = 20984.
            const uint8_t* list = rec + 120 + 2048 * l + 16768 * b;
            // The bound is tested before the read, so a list with no -1 counts as 512 and does not
            // run into what follows it. A list that starts with -1 adds nothing.
            for (uint32_t k = 0; k < 512 && GetHost<int32_t>(list + 4 * k) != -1; ++k) {
                ++ids;
            }
        }
    }
    // Replaces the 24200 of the row, which is left for the get. With three ids in one list and one
    // in another the wire length is 7816 + 4 * 4 = 7832.
    ctx->dwTempBufSize = uint32_t(7816 + 4 * ids);
    // This does not decline the command: RowRules passes it on and SelectFromRows turns it into
    // SEL_FILLED.
    return SEL_NOT_MINE;
}

// SEL_NOT_MINE: no road, the row stands as filled. Anything else ends the selector.
int RowRules(CONFIG_PARAM* ctx, const CmdRow& row, bool get)
{
    const uint32_t v = ctx->dwDevVersion;
    // The get id is the key for both directions, so a rule has to tell get from set by the
    // argument. Two Custom rows with one id share a rule, as 3382 and 3383 do. An id without a
    // case keeps what SelectFromRows filled in.
    switch (row.configIdGet) {
    case 4098:   // 104/105: the oldest devices answer a shorter record
        // The comparison is strict: 0x010214CE itself still gets 196, the next version 532. The
        // row has no road id, so both lengths use the same device commands.
        ctx->dwTempBufSize = v > kVerWire104 ? 532 : 196;
        return SEL_NOT_MINE;
    case 4123:
        // 0x0200191B lies above the 0x01061A0E threshold, so the order test alone would give it
        // the current form. The equality test sends it down the road with the older versions.
        return (v == kVerExactOld || v < kVerCompress204) ? RunRoad(ctx, row) : SEL_NOT_MINE;
    case 4199:
        // The exception runs the other way here: 0x020224D1 is below kVerMain, yet it keeps the
        // current form. Its neighbours 0x020224D0 and 0x020224D2 take the road.
        return (v < kVerMain && v != kVerExactNew) ? RunRoad(ctx, row) : SEL_NOT_MINE;
    case 4262: {
        // Either bit of 0x06 is enough, but the version is required as well. A device with the
        // bits and a version below kVerV40 takes the road.
        const bool extended = v >= kVerV40 && (Support(ctx, SUPPORT_C) & 0x06) != 0;
        if (!extended) {
            return RunRoad(ctx, row);
        }
        if (!get) {
            // The row for 6180 has no ROW_SET_SETS_API, so the record's size has not been checked
            // yet, and Cfg6179SetWireLength gets the bare pointer without a length.
            if (ctx->lpSdkBuffer == nullptr || ctx->dwSdkBufSize < sizeof(FLK_PICCFG_EX)) {
                return Refuse(FLK_ERR_PARAMETER);
            }
            // The length to send is worked out from the record, in place of the 71528 of the row.
            // A get keeps 71528 and is marked for a variable reply by ROW_VAR.
            ctx->dwTempBufSize = uint32_t(Cfg6179SetWireLength(static_cast<const uint8_t*>(ctx->lpSdkBuffer)));
        }
        return SEL_NOT_MINE;
    }
    case 4221:
        // Type or bit decides, with no version test: type 110 keeps the current form with the bit
        // clear, while type 112 needs bit 0x80 of SUPPORT_B.
        return (TakesIpParaV40(ctx->wDevType) || (Support(ctx, SUPPORT_B) & 0x80)) ? SEL_NOT_MINE : RunRoad(ctx, row);
    case 4266: {
        // The version is required, and on top of it one of two bits that stand in different
        // support bytes. Bit 0x02 of SUPPORT_C, which is enough for 6179/6180, does not count
        // here.
        const bool current = v >= kVerV40 && ((Support(ctx, SUPPORT_C) & 0x04) || (Support(ctx, SUPPORT_F) & 0x80));
        if (!current) {
            return RunRoad(ctx, row);
        }
        // Row flags are applied before the rule runs, so ROW_CH in the row would reach the road
        // too. Set here, the mark goes with the current form alone.
        ctx->bChanAsCond = 1;
        // Leaves the value unchanged: a get has it from the row already, and a set has it through
        // ROW_SET_SETS_API after the size check.
        ctx->dwSdkBufSize = row.apiSize;
        if (get) {
            ctx->byVarLenReply = 1;
            return SEL_NOT_MINE;
        }
        return SetWire6188(ctx, row.apiSize);
    }
    case 3392:
        // The rule does not look at get, so both directions are marked for a variable-length
        // reply. ROW_RV and ROW_VR_GET from the row are in the context before this test, on the
        // road as well.
        if (v >= kVerV31 && (Support(ctx, SUPPORT_E) & 0x10)) {
            ctx->byVarLenReply = 1;
            return SEL_NOT_MINE;
        }
        return RunRoad(ctx, row);
    case 4269:
        // A set fails the first test and so takes the road whatever the device. The row
        // accordingly has 0 as the set's device command.
        if (get && v >= kVerV40 && (Support(ctx, SUPPORT_C) & 0x04)) {
            ctx->byVarLenReply = 1;
            return SEL_NOT_MINE;
        }
        return RunRoad(ctx, row);
    case 4224:
        // Version and bit are both required, unlike 4221 above: a device at 0x0300209C with bit
        // 0x08 clear still takes the road.
        return (v >= kVerMain && (Support(ctx, SUPPORT_A) & 0x08)) ? SEL_NOT_MINE : RunRoad(ctx, row);
    case 4211:   // 6122/6123 on devices with the newer command pair
        // Rows 1054/1055 share this id but are marked Never, so they keep 0x111050/0x111051
        // whatever the bit says. With the bit clear, 6122/6123 send those same two commands and
        // leave the channel mark alone.
        if (Support(ctx, SUPPORT_B) & 0x10) {
            ctx->dwCommToDVR = get ? 0x116119 : 0x11611A;
            ctx->bChanAsCond = 1;
        }
        return SEL_NOT_MINE;
    case 16402:
        // 3382 has the same id and passes through unchanged. For 3383 the bit switches the id and
        // the device command and takes the sizes from the caller's out buffer: 2048 bytes give a
        // wire size of 2052, the same 4 bytes on top as 26624 and 26628 in the row.
        if (ctx->dwCommand == 3383 && (Support(ctx, SUPPORT_F) & 0x10)) {
            ctx->dwInterCommand = 16401;
            ctx->dwCommToDVR = 0x113311;
            ctx->dwSdkBufSize = ctx->dwOutBufferSize;
            ctx->dwTempBufSize = ctx->dwOutBufferSize + 4;
        }
        return SEL_NOT_MINE;
    case 0x20001:
        // The caller's record goes out as it is, up to 1024 bytes; a larger one is not this row's.
        if (ctx->dwSdkBufSize > 1024) {
            // SelectFromRows answers this with SEL_NOT_MINE, so the chain goes on. The id, the
            // device command and the wire size written from the row stay in the context.
            return SEL_CLEAR_AND_DECLINE;
        }
        // The row has 0 for both sizes, so the wire size comes from here: a record of 500 bytes
        // goes out as 500.
        ctx->dwTempBufSize = ctx->dwSdkBufSize;
        return SEL_NOT_MINE;
    case kPresetId:
        // 0x10000003/4: a row but no converter; refused before anything is sent.
        if (row.apiGet == 0x10000003) {
            // The get column identifies the row, because kPresetId is shared by other rows. A set
            // with 0x10000004 matches the same row and is refused as well.
            return Refuse(FLK_ERR_NOT_SUPPORT);
        }
        // Another Custom row with a preset id, such as one brought in through SelectCmdRows,
        // stands as filled.
        return SEL_NOT_MINE;
    default:
        return SEL_NOT_MINE;
    }
}

// Finds the row of the API command and writes it into the context in a fixed order: id, command
// and wire size, then size checks, then flags, then the rule or road that may override them. The
// first match ends the walk. A refusal leaves the fields written so far in place.
int SelectFromRows(CONFIG_PARAM* ctx, const CmdRow* rows, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        const CmdRow& row = rows[i];
        // A 0 in the table means the row lacks that direction. Without the test for 0, a context
        // with command 0 would match the set side of rows like 294.
        const bool get = row.apiGet != 0 && ctx->dwCommand == row.apiGet;
        const bool set = !get && row.apiSet != 0 && ctx->dwCommand == row.apiSet;
        if (!get && !set) {
            continue;
        }
        const uint32_t flags = get ? row.getFlags : row.setFlags;
        const uint32_t id = get ? row.configIdGet : row.configIdSet;
        // A preset row leaves dwInterCommand as it came in. An id of 0 is an ordinary value and
        // does overwrite it, as in the row for 6001/6002.
        if (id != kPresetId) {
            ctx->dwInterCommand = id;
        }
        ctx->dwCommToDVR = get ? row.devGet : row.devSet;
        // Written before the rules run, so that RowRules can replace it, as it does for 104/105
        // and 6188.
        ctx->dwTempBufSize = row.wireSize;
        if (flags & ROW_EXACT) {
            // A get is measured by the buffer that receives the record, a set by the record that
            // is sent. For 6001 the out buffer must be 40 bytes; 39 and 41 are both refused.
            uint32_t have = get ? ctx->dwOutBufferSize : ctx->dwSdkBufSize;
            if (have != row.apiSize) {
                // Refuse gives SEL_FAILED, which ends the chain in GetCfgCmdInfo, so no later
                // selector is asked about the command.
                return Refuse(FLK_ERR_PARAMETER);
            }
        }
        // The size is taken over from the row only when the caller's record is that
        // large: whatever runs next reads the whole record.
        if (!get && (flags & ROW_SET_SETS_API) && ctx->dwSdkBufSize < row.apiSize) {
            return Refuse(FLK_ERR_PARAMETER);
        }
        // A get takes the API size from the row. A set without ROW_SET_SETS_API leaves the
        // caller's own size in the context.
        if (get || (flags & ROW_SET_SETS_API)) {
            ctx->dwSdkBufSize = row.apiSize;
        }
        // The marks for the channel, the variable reply, the versioned reply and the link are set
        // to 1 and not cleared, so a row without the flag leaves what the context already held.
        if (flags & ROW_CH) {
            ctx->bChanAsCond = 1;
        }
        if (flags & ROW_VAR) {
            ctx->byVarLenReply = 1;
        }
        // The flag matters even when rv is 0: it then writes 0 to byConvFlag, while a row without
        // the flag does not touch the field. The row for 0xFFFFFF5 writes 2.
        if (flags & ROW_RV) {
            ctx->byConvFlag = row.rv;
        }
        if (flags & ROW_VR_GET) {
            ctx->dwVersionedReply = 1;
        }
        if (flags & ROW_LO) {
            ctx->byLinkFlag = 1;
        }
        // Comes after ROW_RV, so byConvFlag already holds the row's value when the call is made.
        // The sets 148, 0xFFFFFF6 and 0xFFFFFF8 carry both flags.
        if (flags & ROW_LOCAL_RV) {
            ApplyLocalRecordVersion(ctx);
        }
        // Sizes and flags are in the context by now, so a road started from either branch finds
        // them there.
        if (row.when == RoadWhen::Custom) {
            int r = RowRules(ctx, row, get);
            if (r == SEL_CLEAR_AND_DECLINE) {
                // Later selectors work on the same context, and a row without ROW_CH would not
                // clear this mark.
                ctx->bChanAsCond = 0;
                return SEL_NOT_MINE;
            }
            if (r != SEL_NOT_MINE) {
                // Passes on SEL_SERVED from a road that did the work and SEL_FAILED from a failed
                // road or a refused record.
                return r;
            }
        } else if (RoadDue(ctx, row)) {
            // The road does the exchange itself, so its result goes back in place of SEL_FILLED.
            return RunRoad(ctx, row);
        }
        return SEL_FILLED;
    }
    // On this path the context is untouched, since the writes come after a match.
    return SEL_NOT_MINE;
}

// Takes the columns by position in the order of CmdRow. Neighbouring numbers have the same type,
// so two swapped values still compile: get stands before set, API size before wire size, and rv
// after the road id.
constexpr CmdRow Row(uint32_t g, uint32_t s, uint32_t cg, uint32_t cs, uint32_t dg, uint32_t ds, uint32_t api,
                     uint32_t wire, uint32_t gf, uint32_t sf, RoadWhen when, uint32_t version, uint32_t roadId,
                     uint8_t rv, ConfigSupport support, uint8_t mask)
{
    return CmdRow{g, s, cg, cs, dg, ds, api, wire, gf, sf, when, version, roadId, rv, support, mask};
}

// Get and set have separate ids, 147 and 148. The get asks for the versioned reply; the set runs
// ApplyLocalRecordVersion instead, after byConvFlag has been set to 0.
const CmdRow kRows147[] = {
    Row(147, 148, 147, 148, 0x2000B, 0x2000C, 40, 40, ROW_CH | ROW_RV | ROW_VAR | ROW_VR_GET, ROW_CH | ROW_LOCAL_RV | ROW_RV | ROW_VAR, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
};
// Shows three ways to settle the form: 1048/1049 has one, 1060/1061 leaves it below kVerV31, and
// 1062/1063 asks RowRules. The caller's records are much larger than the wire records, 50792
// against 27696 in the last row, so the sizes are not interchangeable.
const CmdRow kRows1048[] = {
    Row(1048, 1049, 4201, 4201, 0x110150, 0x110151, 8612, 4744, 0, 0, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
    Row(1060, 1061, 4216, 4216, 0x110152, 0x110153, 10660, 6792, 0, 0, RoadWhen::Below, 0x030125DE, 4216, 0, SUPPORT_A, 0),
    Row(1062, 1063, 4221, 4221, 0x110154, 0x110155, 50792, 27696, ROW_CH, ROW_CH, RoadWhen::Custom, 0, 4221, 0, SUPPORT_A, 0),
};
// 238/239 and 1030/1031 both have records of 420 bytes but separate ids, and the second pair alone
// has a road.
const CmdRow kRows130[] = {
    Row(130, 131, 4117, 4117, 0x20234, 0x20235, 212, 212, ROW_CH, ROW_CH, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
    Row(238, 239, 4153, 4153, 0x20236, 0x20237, 420, 420, ROW_CH, ROW_CH, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
    Row(1030, 1031, 4191, 4191, 0x110130, 0x110131, 420, 420, ROW_CH, ROW_CH, RoadWhen::Below, 0x0300209C, 4191, 0, SUPPORT_A, 0),
};
// The wire record is the larger one here, 196 bytes against 148, so a buffer sized by the API
// record would be too small for the exchange.
const CmdRow kRows1020[] = {
    Row(1020, 1021, 4184, 4184, 0x1100E0, 0x1100E1, 148, 196, 0, 0, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
};
// The get is the higher number, 293, and the set is 292; the device commands are reversed in the
// same way. Sorting the columns would turn a read into a write.
const CmdRow kRows292[] = {
    Row(293, 292, 4213, 4213, 0x30292, 0x30291, 8, 8, 0, 0, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
};
// There is no set: apiSet is 0, so SelectFromRows cannot match that side and does not read the set
// columns.
const CmdRow kRows294[] = {
    Row(294, 0, 4214, 4214, 0x30293, 0x0, 12, 12, ROW_CH, ROW_CH, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
};
// The two pairs are far apart in size, 36 and 1372 bytes, and a device below 0x0300209C reaches
// the second through road 4189.
const CmdRow kRows122[] = {
    Row(122, 123, 4107, 4107, 0x20700, 0x20701, 36, 36, 0, 0, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
    Row(1028, 1029, 4189, 4189, 0x110110, 0x110111, 1372, 1372, 0, 0, RoadWhen::Below, 0x0300209C, 4189, 0, SUPPORT_A, 0),
};
const CmdRow kRows140[] = {
    Row(140, 141, 4122, 4122, 0x20610, 0x20611, 92, 92, 0, 0, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
    Row(1032, 1033, 4192, 4192, 0x11007C, 0x11007D, 356, 356, 0, 0, RoadWhen::Below, 0x0300209C, 4192, 0, SUPPORT_A, 0),
};
// 1044/1045 and 1104/1105 share id 4178 and 288 bytes. The second pair sends the channel as the
// condition, and no version takes it to a road.
const CmdRow kRows120[] = {
    Row(120, 121, 4106, 4106, 0x20600, 0x20601, 24, 24, 0, 0, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
    Row(1044, 1045, 4178, 4178, 0x110100, 0x110101, 288, 288, 0, 0, RoadWhen::Below, 0x0300209C, 4178, 0, SUPPORT_A, 0),
    Row(1104, 1105, 4178, 4178, 0x1110CB, 0x1110CC, 288, 288, ROW_CH, ROW_CH, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
};
// Ids 4106 and 4178 also occur in kRows120 with the same sizes; the device commands differ. Road
// id 4178 thus serves two command pairs, so the id alone does not identify a road and FindRoadRow
// needs the API command too.
const CmdRow kRows142[] = {
    Row(142, 143, 4106, 4106, 0x20602, 0x20603, 24, 24, 0, 0, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
    Row(1046, 1047, 4178, 4178, 0x110102, 0x110103, 288, 288, 0, 0, RoadWhen::Below, 0x0300209C, 4178, 0, SUPPORT_A, 0),
};
// ROW_SET_SETS_API must stay on 6188: its check against 536584 is what the list walk in
// SetWire6188 relies on. Of the other pairs, 202/203 leaves its form up to and including
// 0x0104155D.
const CmdRow kRows124[] = {
    Row(124, 125, 4108, 4108, 0x20800, 0x20801, 5252, 1028, 0, 0, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
    Row(202, 203, 4120, 4120, 0x20802, 0x20803, 5444, 1220, 0, 0, RoadWhen::AtOrBelow, 0x0104155D, 4120, 0, SUPPORT_A, 0),
    Row(1006, 1007, 4177, 4177, 0x110030, 0x110031, 25348, 7812, 0, ROW_RV, RoadWhen::Below, 0x0300209C, 4177, 0, SUPPORT_A, 0),
    Row(6187, 6188, 4266, 4266, 0x110032, 0x110033, 536584, 24200, ROW_RV, ROW_RV | ROW_SET_SETS_API, RoadWhen::Custom, 0, 4266, 0, SUPPORT_A, 0),
};
const CmdRow kRows116[] = {
    Row(116, 117, 4104, 4104, 0x20420, 0x20421, 152, 152, ROW_CH, ROW_CH, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
    Row(1026, 1027, 4187, 4187, 0x1100A0, 0x1100A1, 280, 280, ROW_CH, ROW_CH, RoadWhen::Below, 0x0300209C, 4187, 0, SUPPORT_A, 0),
};
// 6181/6182 has no device commands and no wire size because Always hands it to road 4263 before
// they could be used. For 8018 the caller must bring at least 532 bytes, of which the wire record
// needs 404.
const CmdRow kRows114[] = {
    Row(114, 115, 4103, 4103, 0x20410, 0x20411, 272, 272, ROW_CH, ROW_CH, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
    Row(1024, 1025, 4186, 4186, 0x110050, 0x110051, 1020, 876, ROW_CH, ROW_CH, RoadWhen::Below, 0x0300209C, 4186, 0, SUPPORT_A, 0),
    Row(6181, 6182, 4263, 4263, 0x0, 0x0, 31920, 0, ROW_CH | ROW_RV, ROW_CH | ROW_RV, RoadWhen::Always, 0, 4263, 0, SUPPORT_A, 0),
    Row(8017, 8018, 8017, 8018, 0x116291, 0x116292, 532, 404, ROW_CH, ROW_CH | ROW_SET_SETS_API, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
};
// 6177/6178 works through its road alone, like 6181/6182 above. A 1034/1035 record has 3204 bytes
// at the caller and 644 on the wire.
const CmdRow kRows126[] = {
    Row(126, 127, 4109, 4109, 0x20900, 0x20901, 132, 132, 0, 0, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
    Row(1034, 1035, 4193, 4193, 0x110120, 0x110121, 3204, 644, 0, 0, RoadWhen::Below, 0x0300209C, 4193, 0, SUPPORT_A, 0),
    Row(6177, 6178, 4267, 4267, 0x0, 0x0, 530824, 0, 0, 0, RoadWhen::Always, 0, 4267, 0, SUPPORT_A, 0),
};
// 106/107 and 132/133 share id 4099 and differ in the device commands. The last two pairs are
// Custom because one exact version each breaks their threshold, which Below and AtOrBelow cannot
// express.
const CmdRow kRows106[] = {
    Row(106, 107, 4099, 4099, 0x20210, 0x20211, 28, 28, ROW_CH, ROW_CH, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
    Row(132, 133, 4099, 4099, 0x20212, 0x20213, 28, 28, ROW_CH, ROW_CH, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
    Row(204, 205, 4123, 4123, 0x20218, 0x20219, 36, 36, ROW_CH, ROW_CH, RoadWhen::Custom, 0, 4123, 0, SUPPORT_A, 0),
    Row(1040, 1041, 4199, 4199, 0x110040, 0x110041, 116, 116, ROW_CH, ROW_CH, RoadWhen::Custom, 0, 4199, 0, SUPPORT_A, 0),
};
// 1008/1009 goes by capability and not by version: a device above 0x0300209C still takes the road
// when bit 0x08 of SUPPORT_F is clear.
const CmdRow kRows108[] = {
    Row(108, 109, 4100, 4100, 0x20220, 0x20221, 268, 268, ROW_CH, ROW_CH, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
    Row(1004, 1005, 4176, 4176, 0x110020, 0x110021, 508, 508, ROW_CH, ROW_CH, RoadWhen::Below, 0x0300209C, 4176, 0, SUPPORT_A, 0),
    Row(1008, 1009, 4202, 4202, 0x110022, 0x110023, 2620, 2620, ROW_CH, ROW_CH, RoadWhen::WithoutBit, 0, 4202, 0, SUPPORT_F, 0x08),
};
// Two wire sizes here are starting values: RowRules lowers the 532 of 104/105 to 196 for old
// versions and replaces the 71528 of 6180 by a length taken from the record.
const CmdRow kRows104[] = {
    Row(104, 105, 4098, 4098, 0x20200, 0x20201, 868, 532, ROW_CH, ROW_CH, RoadWhen::Custom, 0, 0, 0, SUPPORT_A, 0),
    Row(200, 201, 4111, 4111, 0x20232, 0x20233, 892, 556, ROW_CH, ROW_CH, RoadWhen::AtOrBelow, 0x0104155D, 4111, 0, SUPPORT_A, 0),
    Row(1002, 1003, 4175, 4175, 0x110010, 0x110011, 7752, 1968, ROW_CH, ROW_CH, RoadWhen::Below, 0x0300209C, 4175, 0, SUPPORT_A, 0),
    Row(6179, 6180, 4262, 4262, 0x110012, 0x110013, 77140, 71528, ROW_CH | ROW_RV | ROW_VAR, ROW_CH | ROW_RV | ROW_VAR, RoadWhen::Custom, 0, 4262, 0, SUPPORT_A, 0),
};
// The flag columns are 0, so the channel mark stays as the context brought it, and a set keeps the
// caller's size.
const CmdRow kRows226[] = {
    Row(226, 227, 4133, 4133, 0x20114, 0x20115, 128, 128, 0, 0, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
    Row(274, 275, 4140, 4140, 0x2011A, 0x2011B, 196, 196, 0, 0, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
    Row(1010, 1011, 4208, 4208, 0x110140, 0x110141, 1900, 1900, 0, 0, RoadWhen::Below, 0x0300209C, 4208, 0, SUPPORT_A, 0),
};
// In the 9006/9005 and 9031/9030 rows the lower number is the set, while 9014/9015 has the get
// first. The columns decide the direction, not the order of the numbers.
const CmdRow kRows110[] = {
    Row(110, 111, 4101, 4101, 0x20230, 0x20231, 400, 64, ROW_CH, ROW_CH, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
    Row(1042, 1043, 4200, 4200, 0x110070, 0x110071, 784, 112, ROW_CH, ROW_CH, RoadWhen::Below, 0x0300209C, 4200, 0, SUPPORT_A, 0),
    Row(1710, 1711, 20593, 20593, 0x1119D5, 0x1119D6, 20, 20, 0, 0, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
    Row(9006, 9005, 20595, 20595, 0x111927, 0x111928, 40, 40, ROW_CH, ROW_CH, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
    Row(9014, 9015, 20596, 20596, 0x111931, 0x111932, 68, 68, 0, 0, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
    Row(9031, 9030, 20597, 20597, 0x119006, 0x119005, 40, 40, ROW_CH, ROW_CH, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
};
const CmdRow kRows112[] = {
    Row(112, 113, 4102, 4102, 0x20310, 0x20311, 152, 116, ROW_CH, ROW_CH, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
    Row(1036, 1037, 4197, 4197, 0x110060, 0x110061, 492, 240, ROW_CH, ROW_CH, RoadWhen::Below, 0x0300209C, 4197, 0, SUPPORT_A, 0),
};
// The boundary for 1038/1039 is 0x030125DE, so a device at 0x0300209C takes this road although it
// gets the current form of 1036/1037. For 3392/3393 the rule asks for that same version and a
// support bit.
const CmdRow kRows230[] = {
    Row(230, 231, 4136, 4136, 0x20120, 0x20121, 1156, 1060, 0, 0, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
    Row(1038, 1039, 4198, 4198, 0x110090, 0x110091, 5508, 3588, 0, 0, RoadWhen::Below, 0x030125DE, 4198, 0, SUPPORT_A, 0),
    Row(3392, 3393, 3392, 3393, 0x111089, 0x11108A, 5380, 5380, ROW_RV | ROW_VR_GET, ROW_RV, RoadWhen::Custom, 0, 3392, 0, SUPPORT_A, 0),
    Row(11070, 11071, 4241, 4241, 0x20122, 0x20123, 284, 164, 0, 0, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
};
const CmdRow kRows1058[] = {
    Row(1058, 1059, 4215, 4215, 0x110042, 0x110043, 8, 8, 0, 0, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
};
// 1100/1101 keeps to its road up to a later version than the arrays above, 0x040028C1. 6303
// accepts a variable reply, while 6304 must bring at least 516 bytes. 6501 has no set.
const CmdRow kRows100[] = {
    Row(100, 101, 4096, 4096, 0x20000, 0x20001, 132, 132, 0, 0, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
    Row(1100, 1101, 4219, 4219, 0x1110C2, 0x1110C3, 180, 180, 0, 0, RoadWhen::Below, 0x040028C1, 4219, 0, SUPPORT_A, 0),
    Row(6303, 6304, 6303, 6304, 0x116151, 0x116152, 516, 516, ROW_RV | ROW_VAR, ROW_RV | ROW_SET_SETS_API, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
    Row(6501, 0, 6501, 6501, 0x116500, 0x0, 64, 64, ROW_CH, ROW_CH, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
    Row(9118, 9119, 9118, 9119, 0x116309, 0x116310, 40, 40, ROW_CH, ROW_CH | ROW_SET_SETS_API, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
};
const CmdRow kRows128[] = {
    Row(128, 129, 4110, 4110, 0x90009, 0x9000A, 68, 68, 0, 0, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
};
// 6193 has 0 as device command because the rule for 4269 sends a set down the road on any device.
const CmdRow kRows1056[] = {
    Row(1056, 1057, 4212, 4212, 0x111052, 0x111053, 1224, 328, 0, 0, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
    Row(6192, 6193, 4269, 4269, 0x111054, 0x0, 0, 33548, ROW_RV, ROW_RV, RoadWhen::Custom, 0, 4269, 0, SUPPORT_A, 0),
};
// The first two rows differ in the API commands and in one other column: Custom brings 6122/6123
// to RowRules, where a support bit can change the device command, and Never keeps 1054/1055 out of
// it.
const CmdRow kRows1054[] = {
    Row(1054, 1055, 4211, 4211, 0x111050, 0x111051, 4760, 4760, 0, 0, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
    Row(6122, 6123, 4211, 4211, 0x111050, 0x111051, 4760, 4760, 0, 0, RoadWhen::Custom, 0, 0, 0, SUPPORT_A, 0),
    Row(6170, 6171, 6170, 6171, 0x116288, 0x116289, 132, 132, 0, 0, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
};
// 6185 is a get without a command or sizes of its own. Always sends it to road 4265.
const CmdRow kRows1052[] = {
    Row(1052, 1053, 4210, 4210, 0x110170, 0x110171, 1284, 1284, 0, 0, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
    Row(6185, 0, 4265, 4265, 0x0, 0x0, 0, 0, 0, 0, RoadWhen::Always, 0, 4265, 0, SUPPORT_A, 0),
};
// Arranged like kRows1052, with road 4264 for 6183.
const CmdRow kRows1050[] = {
    Row(1050, 1051, 4209, 4209, 0x110160, 0x110161, 2564, 2564, 0, 0, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
    Row(6183, 0, 4264, 4264, 0x0, 0x0, 0, 0, 0, 0, RoadWhen::Always, 0, 4264, 0, SUPPORT_A, 0),
};
const CmdRow kRows118[] = {
    Row(118, 119, 4105, 4105, 0x20500, 0x20501, 24, 24, 0, 0, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
};
const CmdRow kRows224[] = {
    Row(224, 225, 4132, 4132, 0x20112, 0x20113, 80, 80, 0, 0, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
};
// 1000/1001 compares the version alone. 1161/1162 has the same threshold but needs bit 0x08 of
// SUPPORT_A as well, which is why it is Custom.
const CmdRow kRows102[] = {
    Row(102, 103, 4097, 4097, 0x20100, 0x20101, 376, 264, 0, 0, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
    Row(244, 245, 4138, 4138, 0x20108, 0x20109, 68, 44, 0, 0, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
    Row(1000, 1001, 4174, 4174, 0x110000, 0x110001, 1956, 492, 0, 0, RoadWhen::Below, 0x0300209C, 4174, 0, SUPPORT_A, 0),
    Row(1161, 1162, 4224, 4224, 0x111082, 0x111083, 3848, 852, 0, 0, RoadWhen::Custom, 0, 4224, 0, SUPPORT_A, 0),
};
// 1012/1013 is longer on the wire than at the caller, 660 against 564, the reverse of 1000/1001 in
// the array before.
const CmdRow kRows228[] = {
    Row(228, 229, 4134, 4134, 0x20116, 0x20117, 464, 464, 0, 0, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
    Row(250, 251, 4162, 4162, 0x90400, 0x90401, 344, 344, 0, 0, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
    Row(1012, 1013, 4180, 4180, 0x1100B0, 0x1100B1, 564, 660, 0, 0, RoadWhen::Below, 0x0300209C, 4180, 0, SUPPORT_A, 0),
};
const CmdRow kRows222[] = {
    Row(222, 223, 4131, 4131, 0x20110, 0x20111, 692, 680, 0, 0, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
};
// The five pairs with 20-byte records check the caller's size on a set and take over the row's;
// the four pairs with longer records keep the caller's. ROW_RV with rv 0 makes each of these rows
// write 0 to byConvFlag.
const CmdRow kRows9036[] = {
    Row(9036, 9037, 20609, 20609, 0x119012, 0x119013, 20, 20, ROW_RV, ROW_RV | ROW_SET_SETS_API, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
    Row(9038, 9039, 20610, 20610, 0x119016, 0x119017, 20, 20, ROW_RV, ROW_RV | ROW_SET_SETS_API, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
    Row(9040, 9041, 20611, 20611, 0x119021, 0x119022, 20, 20, ROW_RV, ROW_RV | ROW_SET_SETS_API, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
    Row(9045, 9046, 20612, 20612, 0x119026, 0x119027, 20, 20, ROW_RV, ROW_RV | ROW_SET_SETS_API, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
    Row(9048, 9049, 20613, 20613, 0x119028, 0x119029, 20, 20, ROW_RV, ROW_RV | ROW_SET_SETS_API, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
    Row(9050, 9051, 20608, 20608, 0x119031, 0x119032, 88, 88, ROW_RV, ROW_RV, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
    Row(9060, 9061, 20614, 20614, 0x119042, 0x119041, 28, 28, ROW_RV, ROW_RV, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
    Row(9073, 9074, 20615, 20615, 0x119054, 0x119055, 40, 40, ROW_RV, ROW_RV, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
    Row(9077, 9078, 20616, 20616, 0x119058, 0x119059, 40, 40, ROW_RV, ROW_RV, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
};
// 10003/10004 uses id 10003 for both directions, unlike the pair above it. Its 1000 bytes at the
// caller travel as 520.
const CmdRow kRows10001[] = {
    Row(10001, 10002, 10001, 10002, 0x120100, 0x120101, 36, 36, ROW_CH, ROW_CH, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
    Row(10003, 10004, 10003, 10003, 0x120102, 0x120103, 1000, 520, ROW_CH, ROW_CH, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
};
const CmdRow kRows3203[] = {
    Row(3203, 3204, 12330, 12330, 0x113007, 0x113008, 12, 12, ROW_CH, ROW_CH, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
};
const CmdRow kRows3201[] = {
    Row(3201, 3202, 12325, 12325, 0x113201, 0x113202, 8, 8, ROW_CH | ROW_VAR, ROW_CH | ROW_VAR, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
};
// 1114/1115 keeps the config id already in the context. Without bit 0x01 of SUPPORT_B it takes
// road 4220, which carries the id of the pair above it.
const CmdRow kRows1112[] = {
    Row(1112, 1113, 4220, 4220, 0x1110D5, 0x1110D6, 244, 244, 0, 0, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
    Row(1114, 1115, kPresetId, kPresetId, 0x1110D7, 0x1110D8, 320, 320, 0, 0, RoadWhen::WithoutBit, 0, 4220, 0, SUPPORT_B, 0x01),
};
const CmdRow kRows1134[] = {
    Row(1134, 1135, 4259, 4259, 0x111121, 0x111122, 48, 48, 0, 0, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
    Row(6175, 6176, 6175, 6176, 0x11628F, 0x116290, 132, 132, 0, 0, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
};
// The five pairs from 1242 to 1251 share id 4243 and the sizes 276 and 136, so their device
// commands alone tell them apart. A change to that record touches all five rows.
const CmdRow kRows1240[] = {
    Row(1240, 1241, 4242, 4242, 0x111130, 0x111131, 2340, 2340, 0, 0, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
    Row(1242, 1243, 4243, 4243, 0x111132, 0x111133, 276, 136, ROW_CH, ROW_CH, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
    Row(1244, 1245, 4243, 4243, 0x111134, 0x111135, 276, 136, ROW_CH, ROW_CH, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
    Row(1246, 1247, 4243, 4243, 0x111136, 0x111137, 276, 136, ROW_CH, ROW_CH, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
    Row(1248, 1249, 4243, 4243, 0x111138, 0x111139, 276, 136, ROW_CH, ROW_CH, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
    Row(1250, 1251, 4243, 4243, 0x111140, 0x111141, 276, 136, ROW_CH, ROW_CH, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
    Row(1252, 1253, 4244, 4244, 0x111142, 0x111143, 92, 92, ROW_CH, ROW_CH, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
};
// Near the end, three pairs share device commands 0xFFFFFF1 and 0xFFFFFF2 and differ by rv: 40
// bytes with 0, 76 with 1 and 112 with 2, that is 40 + 36 * rv. The set 0xFFFFFF6 goes by id
// 0xFFFFFF2 and not by its own number.
const CmdRow kRows1097[] = {
    Row(1097, 0, 1097, 1097, 0x20501, 0x0, 44, 44, ROW_LO | ROW_VAR, ROW_LO | ROW_VAR, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
    Row(1098, 0, 1098, 1098, 0x20500, 0x0, 44, 44, ROW_LO | ROW_VAR, ROW_LO | ROW_VAR, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
    Row(1254, 1255, 4245, 4245, 0x111159, 0x111160, 1000, 280, 0, 0, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
    Row(1256, 0, 4246, 4246, 0x111144, 0x0, 23080, 7720, ROW_CH, ROW_CH, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
    Row(1278, 1279, 4247, 4247, 0x111161, 0x111162, 160, 160, ROW_CH, ROW_CH, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
    Row(1280, 1281, 4248, 4248, 0x111150, 0x111151, 1840, 880, ROW_CH, ROW_CH, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
    Row(1282, 1283, 4249, 4249, 0x111146, 0x111147, 596, 596, ROW_CH, ROW_CH, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
    Row(1284, 1285, 4178, 4178, 0x111152, 0x111153, 288, 288, ROW_CH, ROW_CH, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
    Row(1286, 1287, 4250, 4250, 0x111166, 0x111167, 248, 248, ROW_CH, ROW_CH, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
    Row(3007, 3008, 3007, 3008, 0x11350D, 0x11350E, 68, 68, ROW_CH | ROW_LO, ROW_CH | ROW_SET_SETS_API, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
    Row(3019, 3020, 3019, 3020, 0x11350B, 0x11350C, 260, 260, ROW_CH, ROW_CH | ROW_SET_SETS_API, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
    Row(3102, 3103, 3102, 3103, 0x120002, 0x120003, 20, 20, ROW_CH, ROW_CH | ROW_SET_SETS_API, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
    Row(3104, 3105, 3104, 3105, 0x113514, 0x113515, 572, 572, ROW_CH, ROW_CH | ROW_SET_SETS_API, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
    Row(3107, 3108, 3107, 3108, 0x113524, 0x113525, 72, 72, ROW_CH, ROW_CH | ROW_SET_SETS_API, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
    Row(3113, 3114, 3113, 3114, 0x11352A, 0x11352B, 72, 72, ROW_CH, ROW_CH | ROW_SET_SETS_API, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
    Row(3109, 3110, 3109, 3110, 0x113526, 0x113527, 76, 76, ROW_CH, ROW_CH | ROW_SET_SETS_API, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
    Row(3111, 3112, 3111, 3112, 0x113528, 0x113529, 76, 76, ROW_CH, ROW_CH | ROW_SET_SETS_API, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
    Row(3226, 0, 3226, 3226, 0x11301D, 0x0, 20, 20, ROW_CH, ROW_CH | ROW_SET_SETS_API, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
    Row(3227, 0, 3227, 3227, 0x11301E, 0x0, 20, 20, ROW_CH, ROW_CH | ROW_SET_SETS_API, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
    Row(3228, 3229, 3228, 3229, 0x11301F, 0x113020, 68, 68, ROW_CH, ROW_CH | ROW_SET_SETS_API, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
    Row(3237, 3238, 3237, 3238, 0x113026, 0x113027, 68, 68, ROW_CH, ROW_CH | ROW_SET_SETS_API, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
    Row(3239, 0, 3239, 3239, 0x113028, 0x0, 116, 116, ROW_CH, ROW_CH | ROW_SET_SETS_API, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
    Row(3259, 3260, 3259, 3260, 0x11302D, 0x11302E, 44, 44, ROW_CH, ROW_CH | ROW_SET_SETS_API, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
    Row(3303, 3304, 3303, 3304, 0x113303, 0x113304, 72, 72, ROW_CH, ROW_CH | ROW_SET_SETS_API, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
    Row(3307, 3308, 3307, 3308, 0x113307, 0x113308, 72, 72, ROW_CH, ROW_CH | ROW_SET_SETS_API, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
    Row(3305, 3306, 3305, 3306, 0x113305, 0x113306, 76, 76, ROW_CH, ROW_CH | ROW_SET_SETS_API, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
    Row(3309, 3310, 3309, 3310, 0x113309, 0x11330A, 92, 92, ROW_CH, ROW_CH | ROW_SET_SETS_API, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
    Row(3354, 3355, 3354, 3355, 0x113207, 0x113208, 132, 132, ROW_CH, ROW_CH, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
    Row(3380, 3381, 3380, 3381, 0x113410, 0x113411, 1476, 1476, ROW_CH | ROW_VAR, ROW_CH | ROW_VAR, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
    Row(3382, 0, 16402, 16402, 0x113412, 0x0, 104, 104, ROW_CH | ROW_VAR, ROW_CH | ROW_VAR, RoadWhen::Custom, 0, 0, 0, SUPPORT_A, 0),
    Row(3383, 0, 16402, 16402, 0x113413, 0x0, 26624, 26628, ROW_CH | ROW_VAR, ROW_CH | ROW_VAR, RoadWhen::Custom, 0, 0, 0, SUPPORT_A, 0),
    Row(5090, 5091, 5090, 5091, 0x115080, 0x115081, 328, 328, ROW_CH, ROW_CH, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
    Row(5092, 5093, 5092, 5093, 0x115082, 0x115083, 164, 164, ROW_CH, ROW_CH, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
    Row(5094, 5095, 5094, 5095, 0x115084, 0x115085, 56, 56, ROW_CH, ROW_CH, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
    Row(0, 5096, 5096, 5096, 0x0, 0x115086, 0, 68, ROW_CH, ROW_CH, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
    Row(5097, 5098, 5097, 5098, 0x11353C, 0x11353B, 132, 132, ROW_CH | ROW_RV | ROW_VAR | ROW_VR_GET, ROW_CH | ROW_RV | ROW_VAR, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
    Row(6109, 6110, 4256, 4256, 0x116109, 0x11611E, 68, 68, 0, 0, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
    Row(6111, 6112, 4257, 4257, 0x11610B, 0x11610C, 360, 240, 0, 0, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
    Row(6113, 0, 4258, 4258, 0x11610E, 0x0, 80, 80, 0, 0, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
    Row(6114, 6115, 4260, 4260, 0x116110, 0x116111, 272, 152, 0, 0, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
    Row(6116, 6117, 4261, 4261, 0x116112, 0x116113, 812, 812, ROW_CH, ROW_CH, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
    Row(6118, 6119, 6118, 6119, 0x116114, 0x116115, 36, 36, ROW_CH, ROW_CH, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
    Row(6120, 6121, 6120, 6121, 0x116116, 0x116117, 148, 148, 0, 0, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
    Row(6124, 6125, 6124, 6125, 0x11611B, 0x11611C, 132, 132, ROW_CH, ROW_CH, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
    Row(6126, 0, 6126, 6126, 0x11611D, 0x0, 580, 580, 0, 0, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
    Row(6127, 6128, 6127, 6128, 0x116120, 0x116121, 200, 200, 0, 0, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
    Row(6130, 6131, 6130, 6131, 0x116123, 0x116124, 392, 392, 0, 0, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
    Row(6132, 6133, 6132, 6133, 0x116125, 0x116126, 136, 136, 0, 0, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
    Row(6134, 6135, 6134, 6135, 0x116127, 0x116128, 132, 132, 0, 0, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
    Row(6136, 6137, 6136, 6136, 0x116132, 0x116133, 36, 36, ROW_CH, ROW_CH, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
    Row(6140, 6141, 6140, 6141, 0x116140, 0x116141, 36, 36, 0, 0, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
    Row(6301, 6302, 6301, 6302, 0x106301, 0x106302, 40, 40, ROW_CH, ROW_CH, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
    Row(0, 0x20001, 0x20001, 0x20001, 0x0, 0x120001, 0, 0, 0, 0, RoadWhen::Custom, 0, 0, 0, SUPPORT_A, 0),
    Row(0x26001, 0x26002, 0x26001, 0x26002, 0x216001, 0x216002, 68, 68, 0, 0, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
    Row(0xFFFFFF1, 0xFFFFFF2, 0xFFFFFF1, 0xFFFFFF2, 0xFFFFFF1, 0xFFFFFF2, 40, 40, ROW_RV | ROW_VAR | ROW_VR_GET, ROW_RV | ROW_VAR, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
    Row(0xFFFFFF3, 0xFFFFFF4, 0xFFFFFF3, 0xFFFFFF4, 0xFFFFFF1, 0xFFFFFF2, 76, 76, ROW_RV | ROW_VAR | ROW_VR_GET, ROW_RV | ROW_VAR, RoadWhen::Never, 0, 0, 1, SUPPORT_A, 0),
    Row(0xFFFFFF5, 0xFFFFFF6, 0xFFFFFF5, 0xFFFFFF2, 0xFFFFFF1, 0xFFFFFF2, 112, 112, ROW_RV | ROW_VAR | ROW_VR_GET, ROW_LOCAL_RV | ROW_RV | ROW_VAR, RoadWhen::Never, 0, 0, 2, SUPPORT_A, 0),
    Row(0xFFFFFF7, 0xFFFFFF8, 0xFFFFFF7, 0xFFFFFF8, 0xFFFFFF3, 0xFFFFFF4, 40, 40, ROW_RV | ROW_VAR | ROW_VR_GET, ROW_LOCAL_RV | ROW_RV | ROW_VAR, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
};
// The ids are 0, which is not kPresetId, so dwInterCommand becomes 0. ROW_EXACT holds both
// directions to 40 bytes at the caller; the wire record is 4 bytes shorter.
const CmdRow kRows6001[] = {
    Row(6001, 6002, 0, 0, 0x116001, 0x116002, 40, 36, ROW_EXACT, ROW_EXACT, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
};
const CmdRow kRows6005[] = {
    Row(6005, 6006, 0, 0, 0x116005, 0x116006, 12, 8, ROW_EXACT, ROW_EXACT, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
};
// With a set alone, ROW_EXACT compares dwSdkBufSize with 68, and the flags in the get column are
// not read.
const CmdRow kRows6008[] = {
    Row(0, 6008, 0, 0, 0x0, 0x116008, 68, 64, ROW_CH | ROW_EXACT, ROW_CH | ROW_EXACT, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
};
// With a get alone, ROW_EXACT compares the out buffer with 52.
const CmdRow kRows6009[] = {
    Row(6009, 0, 0, 0, 0x116009, 0x0, 52, 48, ROW_EXACT, ROW_EXACT, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
};
const CmdRow kRows6012[] = {
    Row(0, 6012, 0, 0, 0x0, 0x116012, 276, 152, ROW_CH | ROW_EXACT, ROW_CH | ROW_EXACT, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
};
// The channel is the condition for the get 6013 but not for the set 6014, which has no ROW_CH.
const CmdRow kRows6013[] = {
    Row(6013, 6014, 0, 0, 0x116013, 0x116014, 1028, 1028, ROW_CH | ROW_EXACT, ROW_EXACT, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
};
const CmdRow kRows6201[] = {
    Row(6201, 0, 0, 0, 0x116201, 0x0, 68, 68, ROW_CH | ROW_EXACT, ROW_CH | ROW_EXACT, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
};
const CmdRow kRows6100[] = {
    Row(6100, 0, 0, 0, 0x116100, 0x0, 84, 84, ROW_EXACT, ROW_EXACT, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
};
// Has no ROW_EXACT, so the size of the out buffer plays no part in filling this row.
const CmdRow kRows6102[] = {
    Row(6102, 0, 0, 0, 0x116102, 0x0, 1284, 1284, ROW_CH, ROW_CH, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
};
const CmdRow kRows6101[] = {
    Row(6101, 0, 0, 0, 0x116101, 0x0, 2564, 2564, ROW_CH, ROW_CH, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
};
const CmdRow kRows6401[] = {
    Row(6401, 6402, 20594, 20594, 0x116051, 0x116052, 80, 80, ROW_CH, ROW_CH, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
};
const CmdRow kRows6168[] = {
    Row(6168, 6169, 6168, 6169, 0x11628D, 0x11628E, 132, 132, 0, 0, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
};
// These rows leave dwInterCommand to the context. 2071 keeps the caller's size, while the other
// three sets demand the whole record: 2876, 136 and 328 bytes. 6150/6151 is the pair that goes
// without the channel.
const CmdRow kRows2070[] = {
    Row(2070, 2071, kPresetId, kPresetId, 0x1112967, 0x1112968, 440, 196, ROW_CH | ROW_VAR, ROW_CH | ROW_VAR, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
    Row(6148, 6149, kPresetId, kPresetId, 0x116303, 0x116302, 2876, 2876, ROW_CH, ROW_CH | ROW_SET_SETS_API, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
    Row(6152, 6153, kPresetId, kPresetId, 0x116307, 0x116306, 136, 136, ROW_CH, ROW_CH | ROW_SET_SETS_API, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
    Row(6150, 6151, kPresetId, kPresetId, 0x116305, 0x116304, 328, 208, 0, ROW_SET_SETS_API, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0),
};
// The row is there to end in a refusal: Custom and kPresetId together lead to the last rule in
// RowRules. Without the row both commands would come out as SEL_NOT_MINE.
const CmdRow kRowsDefault[] = {
    Row(0x10000003, 0x10000004, kPresetId, kPresetId, 0xFFFFFF9, 0xFFFFFFA, 40, 40, ROW_VAR | ROW_RV, ROW_VAR | ROW_RV, RoadWhen::Custom, 0, 0, 0, SUPPORT_A, 0),
};

// Expands to two arguments, the array and its length, and so needs a real array: given a pointer,
// sizeof would measure the pointer.
#define ROWS(a) a, sizeof a / sizeof a[0]

} // namespace

// Offers the row arrays as data, while GetCfgCmdInfo goes through the functions in kSelectorSlots.
// A new array therefore needs an entry here, a selector function below and a slot. The entries for
// misc, IPC and snap bring their counts from their own units.
const SelectorRows kSelectorRows[] = {
    {"GetCfgCmdInfo147", ROWS(kRows147)},
    {"GetCfgCmdInfo1048", ROWS(kRows1048)},
    {"GetCfgCmdInfo130", ROWS(kRows130)},
    {"GetCfgCmdInfo1020", ROWS(kRows1020)},
    {"GetCfgCmdInfo292", ROWS(kRows292)},
    {"GetCfgCmdInfo294", ROWS(kRows294)},
    {"GetCfgCmdInfo122", ROWS(kRows122)},
    {"GetCfgCmdInfo140", ROWS(kRows140)},
    {"GetCfgCmdInfo120", ROWS(kRows120)},
    {"GetCfgCmdInfo142", ROWS(kRows142)},
    {"GetCfgCmdInfo124", ROWS(kRows124)},
    {"GetCfgCmdInfo116", ROWS(kRows116)},
    {"GetCfgCmdInfo114", ROWS(kRows114)},
    {"GetCfgCmdInfo126", ROWS(kRows126)},
    {"GetCfgCmdInfo106", ROWS(kRows106)},
    {"GetCfgCmdInfo108", ROWS(kRows108)},
    {"GetCfgCmdInfo104", ROWS(kRows104)},
    {"GetCfgCmdInfo226", ROWS(kRows226)},
    {"GetCfgCmdInfo110", ROWS(kRows110)},
    {"GetCfgCmdInfo112", ROWS(kRows112)},
    {"GetCfgCmdInfo230", ROWS(kRows230)},
    {"GetCfgCmdInfo1058", ROWS(kRows1058)},
    {"GetCfgCmdInfo100", ROWS(kRows100)},
    {"GetCfgCmdInfo128", ROWS(kRows128)},
    {"GetCfgCmdInfo1056", ROWS(kRows1056)},
    {"GetCfgCmdInfo1054", ROWS(kRows1054)},
    {"GetCfgCmdInfo1052", ROWS(kRows1052)},
    {"GetCfgCmdInfo1050", ROWS(kRows1050)},
    {"GetCfgCmdInfo118", ROWS(kRows118)},
    {"GetCfgCmdInfo224", ROWS(kRows224)},
    {"GetCfgCmdInfo102", ROWS(kRows102)},
    {"GetCfgCmdInfo228", ROWS(kRows228)},
    {"GetCfgCmdInfo222", ROWS(kRows222)},
    {"GetCfgCmdInfo9036", ROWS(kRows9036)},
    {"GetCfgCmdInfo10001", ROWS(kRows10001)},
    {"GetCfgCmdInfo3203", ROWS(kRows3203)},
    {"GetCfgCmdInfo3201", ROWS(kRows3201)},
    {"GetCfgCmdInfo1112", ROWS(kRows1112)},
    {"GetCfgCmdInfo1134", ROWS(kRows1134)},
    {"GetCfgCmdInfo1240", ROWS(kRows1240)},
    {"GetCfgCmdInfo1097", ROWS(kRows1097)},
    {"GetCfgCmdInfo6001", ROWS(kRows6001)},
    {"GetCfgCmdInfo6005", ROWS(kRows6005)},
    {"GetCfgCmdInfo6008", ROWS(kRows6008)},
    {"GetCfgCmdInfo6009", ROWS(kRows6009)},
    {"GetCfgCmdInfo6012", ROWS(kRows6012)},
    {"GetCfgCmdInfo6013", ROWS(kRows6013)},
    {"GetCfgCmdInfo6201", ROWS(kRows6201)},
    {"GetCfgCmdInfo6100", ROWS(kRows6100)},
    {"GetCfgCmdInfo6102", ROWS(kRows6102)},
    {"GetCfgCmdInfo6101", ROWS(kRows6101)},
    {"GetCfgCmdInfo6401", ROWS(kRows6401)},
    {"GetCfgCmdInfo6168", ROWS(kRows6168)},
    {"GetCfgCmdInfo2070", ROWS(kRows2070)},
    {"GetMiscCfgCmdInfo", kMiscCmdRows, kMiscCmdRowCount},
    {"GetIPCParamCmdInfo", kIpcCmdRows, kIpcCmdRowCount},
    {"GetSnapParamCmdInfo", kSnapCmdRows, kSnapCmdRowCount},
    {"GetCfgCmdInfoDefault", ROWS(kRowsDefault)},
};
const size_t kSelectorRowsCount = sizeof kSelectorRows / sizeof kSelectorRows[0];

// Each of these functions binds one array to the common walk and returns its result unchanged. The
// number in the name has no effect; the rows decide which commands are taken.
int GetCfgCmdInfo147(CONFIG_PARAM* ctx) { return SelectFromRows(ctx, ROWS(kRows147)); }
int GetCfgCmdInfo1048(CONFIG_PARAM* ctx) { return SelectFromRows(ctx, ROWS(kRows1048)); }
int GetCfgCmdInfo130(CONFIG_PARAM* ctx) { return SelectFromRows(ctx, ROWS(kRows130)); }
int GetCfgCmdInfo1020(CONFIG_PARAM* ctx) { return SelectFromRows(ctx, ROWS(kRows1020)); }
// Answers 293 as well as 292, since both stand in its one row.
int GetCfgCmdInfo292(CONFIG_PARAM* ctx) { return SelectFromRows(ctx, ROWS(kRows292)); }
int GetCfgCmdInfo294(CONFIG_PARAM* ctx) { return SelectFromRows(ctx, ROWS(kRows294)); }
int GetCfgCmdInfo122(CONFIG_PARAM* ctx) { return SelectFromRows(ctx, ROWS(kRows122)); }
int GetCfgCmdInfo140(CONFIG_PARAM* ctx) { return SelectFromRows(ctx, ROWS(kRows140)); }
int GetCfgCmdInfo120(CONFIG_PARAM* ctx) { return SelectFromRows(ctx, ROWS(kRows120)); }
int GetCfgCmdInfo142(CONFIG_PARAM* ctx) { return SelectFromRows(ctx, ROWS(kRows142)); }
int GetCfgCmdInfo124(CONFIG_PARAM* ctx) { return SelectFromRows(ctx, ROWS(kRows124)); }
int GetCfgCmdInfo116(CONFIG_PARAM* ctx) { return SelectFromRows(ctx, ROWS(kRows116)); }
int GetCfgCmdInfo114(CONFIG_PARAM* ctx) { return SelectFromRows(ctx, ROWS(kRows114)); }
int GetCfgCmdInfo126(CONFIG_PARAM* ctx) { return SelectFromRows(ctx, ROWS(kRows126)); }
int GetCfgCmdInfo106(CONFIG_PARAM* ctx) { return SelectFromRows(ctx, ROWS(kRows106)); }
int GetCfgCmdInfo108(CONFIG_PARAM* ctx) { return SelectFromRows(ctx, ROWS(kRows108)); }
int GetCfgCmdInfo104(CONFIG_PARAM* ctx) { return SelectFromRows(ctx, ROWS(kRows104)); }
int GetCfgCmdInfo226(CONFIG_PARAM* ctx) { return SelectFromRows(ctx, ROWS(kRows226)); }
int GetCfgCmdInfo110(CONFIG_PARAM* ctx) { return SelectFromRows(ctx, ROWS(kRows110)); }
int GetCfgCmdInfo112(CONFIG_PARAM* ctx) { return SelectFromRows(ctx, ROWS(kRows112)); }
int GetCfgCmdInfo230(CONFIG_PARAM* ctx) { return SelectFromRows(ctx, ROWS(kRows230)); }
int GetCfgCmdInfo1058(CONFIG_PARAM* ctx) { return SelectFromRows(ctx, ROWS(kRows1058)); }
int GetCfgCmdInfo100(CONFIG_PARAM* ctx) { return SelectFromRows(ctx, ROWS(kRows100)); }
int GetCfgCmdInfo128(CONFIG_PARAM* ctx) { return SelectFromRows(ctx, ROWS(kRows128)); }
// For 6193 this gives SEL_SERVED or SEL_FAILED but not SEL_FILLED, because the road does the work.
int GetCfgCmdInfo1056(CONFIG_PARAM* ctx) { return SelectFromRows(ctx, ROWS(kRows1056)); }
int GetCfgCmdInfo1054(CONFIG_PARAM* ctx) { return SelectFromRows(ctx, ROWS(kRows1054)); }
int GetCfgCmdInfo1052(CONFIG_PARAM* ctx) { return SelectFromRows(ctx, ROWS(kRows1052)); }
int GetCfgCmdInfo1050(CONFIG_PARAM* ctx) { return SelectFromRows(ctx, ROWS(kRows1050)); }
int GetCfgCmdInfo118(CONFIG_PARAM* ctx) { return SelectFromRows(ctx, ROWS(kRows118)); }
int GetCfgCmdInfo224(CONFIG_PARAM* ctx) { return SelectFromRows(ctx, ROWS(kRows224)); }
int GetCfgCmdInfo102(CONFIG_PARAM* ctx) { return SelectFromRows(ctx, ROWS(kRows102)); }
int GetCfgCmdInfo228(CONFIG_PARAM* ctx) { return SelectFromRows(ctx, ROWS(kRows228)); }
int GetCfgCmdInfo222(CONFIG_PARAM* ctx) { return SelectFromRows(ctx, ROWS(kRows222)); }
int GetCfgCmdInfo9036(CONFIG_PARAM* ctx) { return SelectFromRows(ctx, ROWS(kRows9036)); }
int GetCfgCmdInfo10001(CONFIG_PARAM* ctx) { return SelectFromRows(ctx, ROWS(kRows10001)); }
int GetCfgCmdInfo3203(CONFIG_PARAM* ctx) { return SelectFromRows(ctx, ROWS(kRows3203)); }
int GetCfgCmdInfo3201(CONFIG_PARAM* ctx) { return SelectFromRows(ctx, ROWS(kRows3201)); }
int GetCfgCmdInfo1112(CONFIG_PARAM* ctx) { return SelectFromRows(ctx, ROWS(kRows1112)); }
int GetCfgCmdInfo1134(CONFIG_PARAM* ctx) { return SelectFromRows(ctx, ROWS(kRows1134)); }
int GetCfgCmdInfo1240(CONFIG_PARAM* ctx) { return SelectFromRows(ctx, ROWS(kRows1240)); }
// Can give SEL_NOT_MINE for a command it has a row for: 0x20001 with more than 1024 bytes is found
// and then handed on.
int GetCfgCmdInfo1097(CONFIG_PARAM* ctx) { return SelectFromRows(ctx, ROWS(kRows1097)); }
// Its row has no road, so SEL_FAILED from here means a size other than 40.
int GetCfgCmdInfo6001(CONFIG_PARAM* ctx) { return SelectFromRows(ctx, ROWS(kRows6001)); }
int GetCfgCmdInfo6005(CONFIG_PARAM* ctx) { return SelectFromRows(ctx, ROWS(kRows6005)); }
int GetCfgCmdInfo6008(CONFIG_PARAM* ctx) { return SelectFromRows(ctx, ROWS(kRows6008)); }
int GetCfgCmdInfo6009(CONFIG_PARAM* ctx) { return SelectFromRows(ctx, ROWS(kRows6009)); }
int GetCfgCmdInfo6012(CONFIG_PARAM* ctx) { return SelectFromRows(ctx, ROWS(kRows6012)); }
int GetCfgCmdInfo6013(CONFIG_PARAM* ctx) { return SelectFromRows(ctx, ROWS(kRows6013)); }
int GetCfgCmdInfo6201(CONFIG_PARAM* ctx) { return SelectFromRows(ctx, ROWS(kRows6201)); }
int GetCfgCmdInfo6100(CONFIG_PARAM* ctx) { return SelectFromRows(ctx, ROWS(kRows6100)); }
int GetCfgCmdInfo6102(CONFIG_PARAM* ctx) { return SelectFromRows(ctx, ROWS(kRows6102)); }
int GetCfgCmdInfo6101(CONFIG_PARAM* ctx) { return SelectFromRows(ctx, ROWS(kRows6101)); }
int GetCfgCmdInfo6401(CONFIG_PARAM* ctx) { return SelectFromRows(ctx, ROWS(kRows6401)); }
int GetCfgCmdInfo6168(CONFIG_PARAM* ctx) { return SelectFromRows(ctx, ROWS(kRows6168)); }
int GetCfgCmdInfo2070(CONFIG_PARAM* ctx) { return SelectFromRows(ctx, ROWS(kRows2070)); }
// Gives SEL_FAILED for its two commands and SEL_NOT_MINE for the rest, but not SEL_FILLED.
int GetCfgCmdInfoDefault(CONFIG_PARAM* ctx) { return SelectFromRows(ctx, ROWS(kRowsDefault)); }

// The row walk for units that keep their rows in files of their own.
int SelectCmdRows(CONFIG_PARAM* ctx, const CmdRow* rows, size_t n) { return SelectFromRows(ctx, rows, n); }
