// The ability records of decoders, matrices and video platforms. Display modes
// become mode codes through ConvertWinLayout.
#include "module/config/decoder/DecoderAbility.h"

#include <algorithm>
#include <cstring>

#include "module/config/decoder/DisplayCfg.h"
#include "module/config/engine/FieldKinds.h"
#include "module/config/engine/RecordPolicy.h"

namespace {

// For replies that carry no length word: the head is not checked, and the caller's size word is
// filled by the ConstApi field of the table instead.
constexpr RecordPolicy FixedPolicy(const char* name)
{
    return RecordPolicy{name, HeadForm::None, HeadCompare::Equal, ApiSizeRule::LeaveZero, ClearRule::Whole, 6, 17,
                        false};
}

// 512: two 32-bit mode masks become 64 flags.
constexpr FieldDesc kDecoderFields[] = {
    fld::ConstApi(0, 4, kDecoderAbilityApi),
    fld::Bytes(4, 4, 4),
    fld::Bytes(8, 8, 96),
    fld::U32Raw(104, 104),
    fld::Bytes(108, 108, 16),
    fld::FlagsBE32(124, 124, 32),
    fld::FlagsBE32(128, 156, 32),
    fld::Bytes(132, 188, 32),
    fld::Bytes(164, 220, 32),
};
// Each 4-byte mask grows to 32 flag bytes, 56 bytes more for the two. What follows them moves by
// that much: wire byte 132 lands at 188.
FLK_RECORD(kDecoder, kDecoderFields, 196, kDecoderAbilityApi, 0, 0);
constexpr RecordPolicy kDecoderPolicy = FixedPolicy("ConvertDecoderAbility");

// 544: six outputs, each with 80 mode bits and 8 more.
constexpr FieldDesc kDecoderV41OutFields[] = {
    fld::Bytes(0, 0, 5),
    fld::Flags(5, 5, 80),
    fld::Flags(15, 85, 8),
    fld::Bytes(16, 93, 64),
};
// Ten mask bytes become 80 flags, so wire byte 15 lands at 85. The fields end at 157 of the 160
// bytes, and the rest stays zero.
FLK_RECORD(kDecoderV41Out, kDecoderV41OutFields, 80, 160, 0, 0);
constexpr FieldDesc kDecoderV41Fields[] = {
    fld::ConstApi(0, 4, kDecoderAbilityV41Api),
    fld::Bytes(4, 4, 2),
    fld::U16Raw(6, 6),
    fld::Nested(8, 8, &kDecoderV41Out, 6, 80, 160),
    fld::Bytes(488, 968, 64),
};
// Six outputs of 80 bytes end at wire byte 488, and six of 160 end at 968 in the caller's record,
// which is where the last field continues.
FLK_RECORD(kDecoderV41, kDecoderV41Fields, 552, kDecoderAbilityV41Api, 0, 0);
constexpr RecordPolicy kDecoderV41Policy = FixedPolicy("ConvertDecoderAbilityV41");

// 608: the device's record in host order.
constexpr FieldDesc k608Fields[] = {
    fld::Bytes(4, 4, 3),
    fld::U32Raw(7, 7),
    fld::Bytes(11, 11, 4),
    fld::Repeat(fld::U32(16, 16), 32, 4, 4),
    fld::Bytes(144, 144, 3),
    fld::Repeat(fld::U32(148, 148), 32, 4, 4),
    fld::Bytes(276, 276, 3),
    fld::Repeat(fld::U32(280, 280), 32, 4, 4),
    fld::Bytes(408, 408, 3),
    fld::Repeat(fld::U32(412, 412), 32, 4, 4),
    fld::Bytes(540, 540, 512),
    fld::Bytes(1052, 1052, 4),
    fld::U32Raw(1056, 1056),
    fld::U32Raw(1060, 1060),
    fld::Bytes(1064, 1064, 117),
    fld::U16Raw(1181, 1181),
    fld::Byte(1183, 1183),
};
// Four groups start at 12, 144, 276 and 408, 132 bytes apart: three head bytes, a gap and 32 codes
// of 4 bytes. The 512 bytes at 540 are 32 name entries of 16.
FLK_RECORD(k608, k608Fields, kDecoderAbility608Size, kDecoderAbility608Size, 4, 4);
constexpr RecordPolicy k608Policy = Len32Policy("ConvertDecoderAbility608");

// 529
constexpr FieldDesc kMatrixFields[] = {
    fld::ConstApi(0, 4, kMatrixAbilityApi),
    fld::Repeat(fld::U32(4, 4), 3, 4, 4),
    fld::Bytes(16, 16, 3),
    fld::Bytes(20, 20, 24),
    fld::Bytes(44, 44, 2),
};
FLK_RECORD(kMatrix, kMatrixFields, 46, kMatrixAbilityApi, 0, 0);
constexpr RecordPolicy kMatrixPolicy = FixedPolicy("ConvertMatrixAbility");

// 576
constexpr FieldDesc k576EntryFields[] = {fld::U16(0, 0), fld::U16(2, 2), fld::Bytes(4, 4, 16)};
FLK_RECORD(k576Entry, k576EntryFields, 20, 20, 0, 0);
constexpr FieldDesc k576Fields[] = {
    fld::U32(4, 4),
    fld::U32(8, 8),
    fld::Repeat(fld::U16(12, 12), 6, 2, 2),
    fld::Bytes(24, 24, 4),
    fld::U32(28, 28),
    fld::Nested(32, 32, &k576Entry, 20, 20, 20),
    fld::U32(432, 432),
    fld::Nested(436, 436, &k576Entry, 20, 20, 20),
};
// Two lists of 20 entries with 20 bytes each, at 32 and 436, with a word before each of them.
FLK_RECORD(k576, k576Fields, kMatrixAbility576Size, kMatrixAbility576Size, 4, 4);
constexpr RecordPolicy k576Policy = Len32Policy("ConvertMatrixAbility576");

// Entries start after a 24-byte head. 80 of them end at 16664 and 120 at 24984, the offsets the
// platform converters below rely on.
constexpr uint32_t kSubSystemAt = 24, kSubSystemSize = 208;

// A sub-system entry's numbers by its kind byte. The matrix form turns kinds 3, 4
// and 6 only; the platform forms kind 9 too, and the V41 form flips kind 1's byte.
enum class SubSystemForm { Matrix, Platform, PlatformV41 };
// Works in place on an entry already copied to the caller's record, so it must run once per entry:
// a second pass would turn the numbers back. A kind without a branch keeps its bytes.
void TurnSubSystem(uint8_t* e, SubSystemForm form)
{
    const uint8_t kind = e[0];
    if (kind == 1 && form == SubSystemForm::PlatformV41) {
        // The flag is inverted: 0 becomes 1, and any other value becomes 0.
        e[15] = e[15] == 0 ? 1 : 0;
    } else if (kind == 3 || kind == 4) {
        PutHost<uint16_t>(e + 8, GetBe16(e + 8));
    } else if (kind == 6) {
        PutHost<uint16_t>(e + 8, GetBe16(e + 8));
        PutHost<uint16_t>(e + 10, GetBe16(e + 10));
    } else if (kind == 9 && form != SubSystemForm::Matrix) {
        for (uint32_t k = 0; k < 16; ++k) {
            PutHost<uint16_t>(e + 12 + 2 * k, GetBe16(e + 12 + 2 * k));
        }
    }
}

// Null is tested first, then the input, then the output. A short input is reported as a version
// mismatch and a small output as a parameter error.
int CheckSpans(const char* name, const uint8_t* out, uint64_t cap, uint32_t need, const uint8_t* in, uint64_t have,
               uint32_t inNeed)
{
    if (out == nullptr || in == nullptr) {
        return ConvNullBuffer(name);
    }
    if (have < inNeed) {
        return ConvFail(name, FLK_ERR_VERSION_MISMATCH, "size", have);
    }
    if (cap < need) {
        return ConvFail(name, FLK_ERR_PARAMETER, "size", cap);
    }
    return 0;
}

// Appends the code of index to a list of at most 32 codes.
bool AddCode(uint8_t* list, uint32_t* used, uint8_t index)
{
    uint32_t code = 0;
    // The limit is tested before the lookup, so a full list is never written past its 32 places.
    // An index that has no code fails the same way.
    if (*used >= 32 || ConvertWinLayout(&index, &code, 1, 0) != 0) {
        return false;
    }
    PutHost<uint32_t>(list + 4 * (*used)++, code);
    return true;
}

// Same list rule as AddCode, for codes that are given directly and need no lookup.
bool AddFixedCode(uint8_t* list, uint32_t* used, uint32_t code)
{
    if (*used >= 32) {
        return false;
    }
    PutHost<uint32_t>(list + 4 * (*used)++, code);
    return true;
}

} // namespace

int ConvertDecoderAbility(WireSpan reply, ApiSpan api, int direction)
{
    // An ability can only be read, so direction 0 reports success and touches neither buffer.
    return direction == 0 ? 0 : ConvertRecord(kDecoder, kDecoderPolicy, reply, api, direction);
}

int ConvertDecoderAbilityV41(WireSpan reply, ApiSpan api, int direction)
{
    return direction == 0 ? 0 : ConvertRecord(kDecoderV41, kDecoderV41Policy, reply, api, direction);
}

// Both sides are caller records in host order: the input has the layout ConvertDecoderAbilityV41
// writes. Its 160-byte outputs grow to 660 bytes because mode flags become lists of 4-byte codes.
int ConvertDecoderAbilityV41Ex(ApiSpan out, ApiSpan in, int direction)
{
    if (direction == 0) {
        return 0;
    }
    if (CheckSpans("ConvertDecoderAbilityV41Ex", out.p, out.cap, kDecoderAbilityV41ExApi, in.p, in.cap,
                   kDecoderAbilityV41Api) != 0) {
        return -1;
    }
    std::memset(out.p, 0, kDecoderAbilityV41ExApi);
    PutHost<uint32_t>(out.p, kDecoderAbilityV41ExApi);
    out.p[4] = in.p[4];
    out.p[5] = in.p[5];
    for (uint32_t e = 0; e < 6; ++e) {
        const uint8_t* s = in.p + 8 + 160 * e;
        uint8_t* d = out.p + 8 + 660 * e;
        std::memcpy(d, s, 5);
        // Three lists of indexes in their ranges, each with one code of its own after them.
        static const struct {
            uint32_t at, first, last, extraFlag, extraCode;
        } kLists[] = {{8, 0, 8, 38, 0x0501E03C}, {136, 9, 20, 39, 0x07821C18}, {264, 21, 32, 40, 0x07821C18}};
        // Flag k lies at byte 5 + k and stands for index k + 1: byte 14 is flag 9 and adds the
        // code of index 10. The flags for the extra codes follow directly after, at 38 to 40. No
        // list can get more than 13 codes, so a failure here comes from the lookup.
        for (const auto& l : kLists) {
            uint32_t used = 0;
            for (uint32_t k = l.first; k <= l.last; ++k) {
                if (s[5 + k] == 1 && !AddCode(d + l.at, &used, uint8_t(k + 1))) {
                    return -1;
                }
            }
            if (s[l.extraFlag] == 1 && !AddFixedCode(d + l.at, &used, l.extraCode)) {
                return -1;
            }
        }
        // The fourth list takes at most two codes, so the limit of 32 cannot be reached and the
        // results are not checked.
        uint32_t used = 0;
        if (s[41] == 1) {
            AddFixedCode(d + 392, &used, 0x0501683C);
        }
        if (s[42] == 1) {
            AddFixedCode(d + 392, &used, 0x17821C3C);
        }
        std::memcpy(d + 520, s + 85, 4);
        std::memcpy(d + 524, s + 89, 4);
        // Eight pieces of 8 bytes are spread to a stride of 12; the 4 bytes between them stay zero
        // from the clear above.
        for (uint32_t k = 0; k < 8; ++k) {
            std::memcpy(d + 528 + 12 * k, s + 93 + 8 * k, 8);
        }
    }
    return 0;
}

// There is no direction here: the record is converted from device to caller only.
int ConvertDecoderAbility608(ApiSpan api, WireSpan reply)
{
    return ConvertRecord(k608, k608Policy, reply, api, CONV_WIRE_TO_API);
}

// Builds the 608 record from the older ability record, for use where that is what the device gave.
// It fills group heads, mode code lists and name entries; fields without a source stay zero.
int ConvertDecoderAbility608Old(ApiSpan in, ApiSpan api)
{
    if (CheckSpans("ConvertDecoderAbility608Old", api.p, api.cap, kDecoderAbility608Size, in.p, in.cap,
                   kDecoderAbilityApi) != 0) {
        return -1;
    }
    const uint8_t* s = in.p;
    uint8_t* d = api.p;
    std::memset(d, 0, kDecoderAbility608Size);
    PutHost<uint32_t>(d, kDecoderAbility608Size);
    d[4] = s[108];
    d[5] = s[4];
    d[6] = s[5];
    // Each head starts with a count from the older record. The first two counts stand in the order
    // 6, 7 here, but 7, 6 in the kinds table below, so the two tables cannot be indexed alike.
    const uint8_t heads[4][3] = {{s[6], 1, 0}, {s[7], 9, 0}, {s[109], 25, 0}, {s[110], 29, 0}};
    static const uint32_t kGroups[4] = {12, 144, 276, 408};
    for (int g = 0; g < 4; ++g) {
        std::memcpy(d + kGroups[g], heads[g], 3);
    }
    // The mode flags 0-9, 10-21 and 22-63 fill the lists of the first, third and fourth group.
    static const struct {
        uint32_t group, first, last;
    } kLists[] = {{0, 0, 9}, {2, 10, 21}, {3, 22, 63}};
    // Here the flag number itself is the index, without the + 1 of the V41Ex lists. The last range
    // has 42 flags for 32 places, so a 33rd set flag fails the call. The second group gets no
    // codes.
    for (const auto& l : kLists) {
        uint32_t used = 0;
        for (uint32_t k = l.first; k <= l.last; ++k) {
            if (s[124 + k] == 1 && !AddCode(d + kGroups[l.group] + 4, &used, uint8_t(k))) {
                return -1;
            }
        }
    }
    // The name entries: kind 0 shares one name, kinds 1 to 3 read theirs from fixed
    // places of the 276-byte record; a count the record cannot hold is cut to it.
    static const struct {
        uint32_t countAt, nameAt, stride;
    } kKinds[] = {{7, 104, 0}, {6, 8, 12}, {109, 188, 8}, {110, 220, 8}};
    // The counter runs on over the kinds, so together they share the 32 places and later kinds
    // lose out first.
    uint32_t entries = 0;
    for (uint8_t kind = 0; kind < 4; ++kind) {
        const auto& k = kKinds[kind];
        uint32_t count = s[k.countAt];
        // A stride of 0 means one shared name, so there is nothing to cut and no division by zero.
        // For the others the record holds at most 22, 11 and 7 names.
        if (k.stride != 0) {
            count = std::min<uint32_t>(count, (kDecoderAbilityApi - k.nameAt) / k.stride);
        }
        for (uint32_t i = 0; i < count && entries < 32; ++i, ++entries) {
            uint8_t* e = d + 540 + 16 * entries;
            const uint32_t at = k.nameAt + k.stride * i;
            e[0] = kind;
            // Numbers start again at 1 for each kind.
            e[1] = uint8_t(i + 1);
            // Keeps the read inside the record: the seventh name of kind 3 starts at 268, which
            // leaves 8 bytes and not 12. A name that fills its 12 bytes has no zero after it.
            const uint32_t room = std::min<uint32_t>(12, kDecoderAbilityApi - at);
            for (uint32_t b = 0; b < room && s[at + b] != 0; ++b) {
                e[4 + b] = s[at + b];
            }
        }
    }
    return 0;
}

int ConvertMatrixAbility(ApiSpan api, WireSpan reply, int direction)
{
    return direction == 0 ? 0 : ConvertRecord(kMatrix, kMatrixPolicy, reply, api, direction);
}

// Both forms have the same length and layout, so the reply is copied whole and then corrected in
// place.
int ConvertMatrixAbilityV2(ApiSpan api, WireSpan reply, int direction)
{
    if (direction == 0) {
        return 0;
    }
    if (CheckSpans("ConvertMatrixAbilityV2", api.p, api.cap, kMatrixAbilityV2Size, reply.p, reply.n,
                   kMatrixAbilityV2Size) != 0) {
        return -1;
    }
    std::memcpy(api.p, reply.p, kMatrixAbilityV2Size);
    // Written after the copy, which has just put the reply's own first word here.
    PutHost<uint32_t>(api.p, kMatrixAbilityV2Size);
    for (uint32_t i = 0; i < 80; ++i) {
        TurnSubSystem(api.p + kSubSystemAt + kSubSystemSize * i, SubSystemForm::Matrix);
    }
    return 0;
}

int ConvertMatrixAbility576(ApiSpan api, WireSpan reply, int direction)
{
    // A wrong length word fails the call: the record is not handed back unconverted.
    return direction == 0 ? 0 : ConvertRecord(k576, k576Policy, reply, api, direction);
}

int ConvertVideoPlatformAbilityV41(ApiSpan api, WireSpan reply, int direction)
{
    if (direction == 0) {
        return 0;
    }
    if (CheckSpans("ConvertVideoPlatformAbilityV41", api.p, api.cap, kVideoPlatformAbilityApi, reply.p, reply.n,
                   kVideoPlatformAbilityV41Reply) != 0) {
        return -1;
    }
    uint8_t* d = api.p;
    // The reply is shorter than the caller's record, so the part it does not reach has to be
    // zeroed.
    std::memset(d, 0, kVideoPlatformAbilityApi);
    std::memcpy(d, reply.p, kVideoPlatformAbilityV41Reply);
    for (uint32_t i = 0; i < 120; ++i) {
        TurnSubSystem(d + kSubSystemAt + kSubSystemSize * i, SubSystemForm::PlatformV41);
    }
    PutHost<uint16_t>(d + 24990, GetBe16(d + 24990));
    PutHost<uint16_t>(d + 24992, GetBe16(d + 24992));
    // This number sits 480 bytes further on in the caller's record, at 25622, so it is read from
    // the reply and not from the copy.
    PutHost<uint16_t>(d + 25622, GetBe16(reply.p + 25142));
    PutHost<uint32_t>(d, kVideoPlatformAbilityApi);
    return 0;
}

// Fits the older reply with 80 entries into the caller's record with room for 120. Entries 80 to
// 119 stay zero.
int ConvertVideoPlatformAbility(ApiSpan api, WireSpan reply, int direction)
{
    if (direction == 0) {
        return 0;
    }
    if (CheckSpans("ConvertVideoPlatformAbility", api.p, api.cap, kVideoPlatformAbilityApi, reply.p, reply.n,
                   kVideoPlatformAbilityOldReply) != 0) {
        return -1;
    }
    uint8_t* d = api.p;
    std::memset(d, 0, kVideoPlatformAbilityApi);
    // The head and the 80 entries keep their places, 24 + 80 * 208 = 16664. The three bytes behind
    // them move to 24984, past the room for 120 entries.
    std::memcpy(d, reply.p, 16664);
    std::memcpy(d + 24984, reply.p + 16664, 3);
    for (uint32_t i = 0; i < 80; ++i) {
        uint8_t* e = d + kSubSystemAt + kSubSystemSize * i;
        TurnSubSystem(e, SubSystemForm::Platform);
        // Byte 3 is replaced by the entry's position, or by 255 when the kind is 0: a used sixth
        // entry gets 5. The copied value of that byte is lost.
        e[3] = e[0] != 0 ? uint8_t(i) : 255;
    }
    PutHost<uint32_t>(d, kVideoPlatformAbilityApi);
    return 0;
}
