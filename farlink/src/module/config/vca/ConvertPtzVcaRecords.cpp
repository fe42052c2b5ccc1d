/*
 * Converts fixed-layout position, patrol, angle limit, rule and ability records between big-endian
 * wire bytes and the caller's host-order records. A nonzero direction reads the wire into the API
 * record; zero fills the wire from it. The usual order is to check pointers and sizes, refuse a
 * wrong length head, clear the target and then fill it field by field, so a refused head leaves
 * the target untouched and bytes that are not carried read as zero. The two position rules with a
 * wire form nest ConvertPtzPosition at 4 and a rule configuration at 88, while
 * ConvertPositionRuleV41 works between two caller-side records.
 */
#include "module/config/vca/PtzVcaRecords.h"

#include <cstring>

#include "base/globalcontrol/LastError.h"
#include "module/config/ConvertBaseParam.h"
#include "module/config/engine/RecordPolicy.h"
#include "module/config/vca/VcaCfg.h"

namespace {

// Both pointers name the same field, one on each side; direction alone decides which is read and
// which is overwritten.
void Swap16(uint8_t* wire, uint8_t* api, int direction)
{
    if (direction != 0) {
        PutHost<uint16_t>(api, GetBe16(wire));
    } else {
        PutBe16(wire, GetHost<uint16_t>(api));
    }
}

void Swap32(uint8_t* wire, uint8_t* api, int direction)
{
    if (direction != 0) {
        PutHost<uint32_t>(api, GetBe32(wire));
    } else {
        PutBe32(wire, GetHost<uint32_t>(api));
    }
}

// For bytes with no order to turn. The two areas must not overlap, since memcpy is used either
// way.
void Copy(uint8_t* wire, uint8_t* api, size_t n, int direction)
{
    if (direction != 0) {
        std::memcpy(api, wire, n);
    } else {
        std::memcpy(wire, api, n);
    }
}

// The record's length head: written on the wire, checked and replaced by the
// API size on reading.
bool Head(const char* name, uint8_t* wire, uint8_t* api, uint32_t wireSize, uint32_t apiSize, int direction)
{
    if (direction == 0) {
        PutBe32(wire, wireSize);
        return true;
    }
    // A mismatch returns before the API head is touched. The size stored afterwards is the API
    // one, because the two sides may differ in length.
    if (GetBe32(wire) != wireSize) {
        ConvFail(name, FLK_ERR_VERSION_MISMATCH, "head", GetBe32(wire));
        return false;
    }
    PutHost<uint32_t>(api, apiSize);
    return true;
}

// Pointers are tested before lengths, so a null buffer is reported as such whatever its size. When
// both sides are too short, the wire length is the one reported.
bool Holds(const char* name, WireSpan wire, ApiSpan api, uint64_t wireSize, uint64_t apiSize)
{
    if (wire.p == nullptr || api.p == nullptr) {
        ConvNullBuffer(name);
        return false;
    }
    if (wire.n < wireSize || api.cap < apiSize) {
        ConvFail(name, FLK_ERR_PARAMETER, "size", wire.n < wireSize ? wire.n : api.cap);
        return false;
    }
    return true;
}

}  // namespace

int ConvertPtzPosition(uint8_t* wire84, uint8_t* api84, int direction)
{
    if (wire84 == nullptr || api84 == nullptr) {
        return ConvNullBuffer("ConvertPtzPosition");
    }
    // Only the side being filled is cleared. The gap at 1 to 3 and everything behind the rectangle
    // at 36 are not copied, so they stay zero.
    std::memset(direction != 0 ? api84 : wire84, 0, kPtzPositionSize);
    Copy(wire84, api84, 1, direction);
    Copy(wire84 + 4, api84 + 4, 32, direction);
    return ConvertRectShort(wire84 + 36, api84 + 36, direction) == 0 ? 0 : -1;
}

int ConvertPatrolTrack(uint8_t* wire100, uint8_t* api100, int direction)
{
    if (wire100 == nullptr || api100 == nullptr) {
        return ConvNullBuffer("ConvertPatrolTrack");
    }
    uint8_t* target = direction != 0 ? api100 : wire100;
    uint32_t head = GetBe32(wire100);
    // This test stands before the clear so that a refused record leaves the caller's buffer as it
    // was.
    if (direction != 0 && head != kPatrolTrackSize) {
        return ConvFail("ConvertPatrolTrack", FLK_ERR_VERSION_MISMATCH, "head", head);
    }
    std::memset(target, 0, kPatrolTrackSize);
    // The result can be dropped: on reading the same comparison has just passed, and on writing
    // Head has no failing path.
    Head("ConvertPatrolTrack", wire100, api100, kPatrolTrackSize, kPatrolTrackSize, direction);
    // Ten entries of 8 bytes follow the head, each a 16-bit word and one byte. Entry 9 has its
    // word at 4 + 72 = 76 and its byte at 78; the other bytes of an entry stay zero.
    for (int i = 0; i < 10; ++i) {
        Swap16(wire100 + 4 + 8 * i, api100 + 4 + 8 * i, direction);
        Copy(wire100 + 6 + 8 * i, api100 + 6 + 8 * i, 1, direction);
    }
    return 0;
}

int ConvertLimitAngle(uint8_t* wire36, uint8_t* api36, int direction)
{
    if (wire36 == nullptr || api36 == nullptr) {
        return ConvNullBuffer("ConvertLimitAngle");
    }
    std::memset(direction != 0 ? api36 : wire36, 0, kLimitAngleSize);
    Copy(wire36, api36, 1, direction);
    // Four rectangles of 8 bytes, at 4, 12, 20 and 28.
    for (int at = 4; at < 36; at += 8) {
        ConvertRectShort(wire36 + at, api36 + at, direction);
    }
    return 0;
}

// The layout is the head at 0, the 84-byte position at 4 and the rule configuration at 4 + 84 =
// 88. The offsets agree on both sides; only the size of the rule configuration, and so of the
// whole record, differs.
int ConvertPositionRule(WireSpan wire, ApiSpan api, int direction)
{
    const char* name = "ConvertPositionRule";
    if (!Holds(name, wire, api, kPositionRuleWire, kPositionRuleApi)) {
        return -1;
    }
    if (direction != 0 && GetBe32(wire.p) != kPositionRuleWire) {
        return ConvFail(name, FLK_ERR_VERSION_MISMATCH, "head", GetBe32(wire.p));
    }
    // The clear must use the size of the side being filled, since the wire and API records have
    // different lengths.
    std::memset(direction != 0 ? api.p : wire.p, 0, direction != 0 ? kPositionRuleApi : kPositionRuleWire);
    Head(name, wire.p, api.p, kPositionRuleWire, kPositionRuleApi, direction);
    // A failure from here on leaves the target cleared and partly filled, so the caller must not
    // use it after -1.
    if (ConvertPtzPosition(wire.p + 4, api.p + 4, direction) != 0) {
        return -1;
    }
    return ConvertVcaRuleCfg(WireSpan{wire.p + 88, kVcaRuleCfgWire}, ApiSpan{api.p + 88, kVcaRuleCfgApi}, direction);
}

// Same head and position as ConvertPositionRule, with the V41 rule configuration at 88 and two
// extra fields behind it. supportF is not looked at here but handed to the rule converter.
int ConvertPositionRuleV41Ex(WireSpan wire, ApiSpan api, int direction, uint8_t supportF)
{
    const char* name = "ConvertPositionRuleV41Ex";
    if (!Holds(name, wire, api, kPositionRuleV41Wire, kPositionRuleV41Api)) {
        return -1;
    }
    if (direction != 0 && GetBe32(wire.p) != kPositionRuleV41Wire) {
        return ConvFail(name, FLK_ERR_VERSION_MISMATCH, "head", GetBe32(wire.p));
    }
    std::memset(direction != 0 ? api.p : wire.p, 0, direction != 0 ? kPositionRuleV41Api : kPositionRuleV41Wire);
    Head(name, wire.p, api.p, kPositionRuleV41Wire, kPositionRuleV41Api, direction);
    // These fields lie behind the rule configuration, which is longer on the API side: 3684 on the
    // wire becomes 5092, a shift of 1408 that the 16-bit word at 3686 and 5094 shares. They are
    // set before the nested converters run, so a nested failure does not skip them.
    Copy(wire.p + 3684, api.p + 5092, 1, direction);
    Swap16(wire.p + 3686, api.p + 5094, direction);
    if (ConvertPtzPosition(wire.p + 4, api.p + 4, direction) != 0) {
        return -1;
    }
    // The spans are cut to the rule configuration alone, so the nested converter is told nothing
    // of the bytes of the fields behind it.
    return ConvertVcaRuleCfgV41(WireSpan{wire.p + 88, kVcaRuleCfgV41Wire}, ApiSpan{api.p + 88, kVcaRuleCfgV41Api},
                                direction, supportF);
}

// Both records are in host order, so the position is copied as it stands with no byte turning. A
// nonzero direction widens the old form to V41, zero narrows V41 to the old form. The records must
// not overlap, because the target is cleared before the source is read.
int ConvertPositionRuleV41(ApiSpan old3316, ApiSpan v41, int direction)
{
    const char* name = "ConvertPositionRuleV41";
    if (old3316.p == nullptr || v41.p == nullptr) {
        return ConvNullBuffer(name);
    }
    if (old3316.cap < kPositionRuleApi || v41.cap < kPositionRuleV41Api) {
        return ConvFail(name, FLK_ERR_PARAMETER, "size", old3316.cap);
    }
    if (direction != 0) {
        std::memset(v41.p, 0, kPositionRuleV41Api);
        // The head is written afresh rather than copied, since each form states its own size.
        PutHost<uint32_t>(v41.p, kPositionRuleV41Api);
        std::memcpy(v41.p + 4, old3316.p + 4, kPtzPositionSize);
        return WidenVcaRuleCfg153(ApiSpan{old3316.p + 88, kVcaRuleCfgApi}, ApiSpan{v41.p + 88, kVcaRuleCfgV41Api});
    }
    std::memset(old3316.p, 0, kPositionRuleApi);
    PutHost<uint32_t>(old3316.p, kPositionRuleApi);
    std::memcpy(old3316.p + 4, v41.p + 4, kPtzPositionSize);
    return NarrowVcaRuleCfgTo153(ApiSpan{v41.p + 88, kVcaRuleCfgV41Api}, ApiSpan{old3316.p + 88, kVcaRuleCfgApi});
}

int ConvertVCAVersion(uint8_t* wire12, uint8_t* api12, int direction)
{
    if (wire12 == nullptr || api12 == nullptr) {
        return ConvNullBuffer("ConvertVCAVersion");
    }
    // Five 16-bit words at 0 to 8 and the two bytes at 10 cover all 12 bytes, so nothing has to be
    // cleared first.
    for (int at = 0; at < 10; at += 2) {
        Swap16(wire12 + at, api12 + at, direction);
    }
    Copy(wire12 + 10, api12 + 10, 2, direction);
    return 0;
}

int ConvertVCADrawMode(uint8_t* wire12, uint8_t* api12, int direction)
{
    if (wire12 == nullptr || api12 == nullptr) {
        return ConvNullBuffer("ConvertVCADrawMode");
    }
    // This record is only ever read from the wire, so the writing direction is refused before
    // either buffer is touched.
    if (direction == 0) {
        return ConvFail("ConvertVCADrawMode", FLK_ERR_PARAMETER, "direction", 0);
    }
    std::memset(api12, 0, kVcaDrawModeSize);
    // The size word comes from the constant and not from the wire. Four raw bytes at 4 follow, and
    // the rest stays zero.
    PutHost<uint32_t>(api12, kVcaDrawModeSize);
    std::memcpy(api12 + 4, wire12 + 4, 4);
    return 0;
}

// The first 8 bytes are laid out alike on both sides; behind them the body depends on the mode
// byte at 4. The API side is 4 bytes longer because a point takes two floats there against 4 bytes
// on the wire.
int ConvertTrackMode(uint8_t* wire20, uint8_t* api24, int direction)
{
    if (wire20 == nullptr || api24 == nullptr) {
        return ConvNullBuffer("ConvertTrackMode");
    }
    if (direction != 0) {
        std::memset(api24, 0, kTrackModeApi);
        PutHost<uint32_t>(api24, kTrackModeApi);
    } else {
        std::memset(wire20, 0, kTrackModeWire);
        PutBe32(wire20, kTrackModeWire);
    }
    // This must come before the switch: on reading, the mode byte tested there has only just
    // arrived in api24.
    Copy(wire20 + 4, api24 + 4, 2, direction);
    uint8_t* w = wire20 + 8;
    uint8_t* a = api24 + 8;
    switch (api24[4]) {
    case 0:
    case 1: {
        // The point passes through a local array, since the API bytes need not be aligned for
        // float. Wire use is 8 + 4 + 8 = 20 bytes, API use is 8 + 8 + 8 = 24.
        float point[2];
        if (direction == 0) {
            std::memcpy(point, a, sizeof point);
        }
        ConvertPointF(w, point, direction);
        if (direction != 0) {
            std::memcpy(a, point, sizeof point);
        }
        Copy(w + 4, a + 8, 8, direction);
        break;
    }
    case 2:
        // Mode 2 has a 32-bit word in place of the point, so the 8 bytes behind it sit at the same
        // offset on both sides and the last 4 API bytes stay zero.
        Swap32(w, a, direction);
        Copy(w + 4, a + 4, 8, direction);
        break;
    // Other modes are not an error: they carry the head and the two bytes at 4, with the body left
    // zero.
    default:
        break;
    }
    return 0;
}

// Goes from the API side to the wire only, and the four bytes keep the order the caller gave them.
int InitVcaAbilityCond(uint8_t* wire4, const uint8_t* api4)
{
    if (wire4 == nullptr || api4 == nullptr) {
        return ConvNullBuffer("InitVcaAbilityCond");
    }
    std::memcpy(wire4, api4, kVcaAbilityCondSize);
    return 0;
}

namespace {

// The channel ability and its short form: size word, a word, then bytes.
int ChanAbility(const char* name, WireSpan wire, ApiSpan api, int direction, uint32_t size, uint32_t sizeWord,
                uint32_t bytes)
{
    if (!Holds(name, wire, api, size, size)) {
        // Holds has already reported a parameter error; a reply that is too short is reported
        // again as a version mismatch, so that the caller can tell it from a bad buffer of its
        // own.
        return direction != 0 && wire.p != nullptr && wire.n < size ? ConvFail(name, FLK_ERR_VERSION_MISMATCH, "length", wire.n) : -1;
    }
    // size is the real length of the record on both sides, while sizeWord is only what the head
    // states; the two differ for the short form.
    std::memset(direction != 0 ? api.p : wire.p, 0, size);
    if (direction != 0) {
        PutHost<uint32_t>(api.p, sizeWord);
    } else {
        PutBe32(wire.p, sizeWord);
    }
    Swap32(wire.p + 4, api.p + 4, direction);
    Copy(wire.p + 8, api.p + 8, bytes, direction);
    return 0;
}

}  // namespace

int ConvertVcaChanAbility(WireSpan wire, ApiSpan api, int direction)
{
    return ChanAbility("ConvertVcaChanAbility", wire, api, direction, kVcaChanAbilitySize, kVcaChanAbilitySize, 3);
}

int ConvertVcaChanAbilityEx(WireSpan wire, ApiSpan api, int direction)
{
    // The short form's size word is 4, not its length.
    return ChanAbility("ConvertVcaChanAbilityEx", wire, api, direction, kVcaChanAbilityExSize, 4, 2);
}

int ConvertVcaDevAbility(WireSpan wire, ApiSpan api, int direction)
{
    const char* name = "ConvertVcaDevAbility";
    if (direction == 0) {
        return ConvFail(name, FLK_ERR_PARAMETER, "direction", 0);
    }
    if (!Holds(name, wire, api, kVcaDevAbilityWire, kVcaDevAbilityApi)) {
        // Direction needs no test here, as only reading gets this far.
        return wire.p != nullptr && wire.n < kVcaDevAbilityWire ? ConvFail(name, FLK_ERR_VERSION_MISMATCH, "length", wire.n) : -1;
    }
    std::memset(api.p, 0, kVcaDevAbilityApi);
    PutHost<uint32_t>(api.p, kVcaDevAbilityApi);
    // The 16 bytes at 4 and the 3 at 20 are copied in wire order; the rest of the API record stays
    // zero.
    std::memcpy(api.p + 4, wire.p + 4, 16);
    std::memcpy(api.p + 20, wire.p + 20, 3);
    return 0;
}
