// The alarm records that carry pictures, a matrix or data behind the device
// record. Each converter fills the record and points it at its parts inside the
// wire buffer; it never reads the parts, and the sessions check that they lie
// inside the bytes received before they copy them.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/globalcontrol/LastError.h"
#include "base/sdklog/SdkLog.h"
#include "module/config/alarm/AlarmRecordBlocks.h"
#include "module/config/alarm/ConvertAlarmRecords.h"
#include "module/config/vca/VcaCfg.h"
#include "module/config/engine/FieldKinds.h"
#include "module/config/engine/RecordPolicy.h"

namespace {

// Converts alarm records that may be followed by variable data, and makes the API record point at
// that data without copying it. The usual path is Run for the fixed fields, then a PictureRun
// started at the record's wire length, which hands out one pointer per length field in wire order
// and reports at the end whether the data fitted. Run has to come first, because the lengths are
// taken from the converted record. Values that depend on another field, such as event unions and
// rule parameters, are filled in after Run as well. The pointers stay valid no longer than the
// wire buffer.
FLK_ALARM_BLOCKS();

// Stores the error number and yields -1, so that a converter can reject its input in a single
// return statement.
int Fail(uint32_t error)
{
    SetLastErrorNumber(error);
    return -1;
}

// A null api becomes a span of length 0, so the size passed on never claims room that is not
// there.
template <class Api>
int Run(const RecordDesc& d, const RecordPolicy& pol, WireSpan wire, Api* api)
{
    return ConvertRecord(d, pol, wire, ApiSpan{reinterpret_cast<uint8_t*>(api), api != nullptr ? sizeof *api : 0},
                         CONV_WIRE_TO_API);
}

// For records without a head check by the engine. Since the API size is not written under this
// policy, a field list or the converter has to supply it, and any length test on the head is the
// converter's own.
constexpr RecordPolicy Plain(const char* name)
{
    return RecordPolicy{name, HeadForm::None, HeadCompare::Equal, ApiSizeRule::LeaveZero, ClearRule::Whole, 6, 17, false};
}
constexpr RecordPolicy Len16Any(const char* name)
{
    return RecordPolicy{name, HeadForm::Len16Any, HeadCompare::Equal, ApiSizeRule::ApiSize, ClearRule::Whole, 6, 17, true};
}

// A part's place: the wire buffer plus an offset that may lie past what arrived.
// Pictures that follow a record one after another: each non-empty one gets a
// pointer only when it lies whole inside the bytes received; one that does not
// fails the record (11), so that the sessions' sums of lengths stay inside.
class PictureRun {
public:
    // The starting offset is the wire length of the fixed record, given by the caller as a number
    // that must match the length in the record's descriptor.
    PictureRun(const WireSpan& wire, uint64_t at) : m_wire(wire), m_at(at) {}
    // Calls must follow the order of the pictures on the wire, since each one moves the position
    // for the next. With 1000 bytes received and a start at 756, a length of 200 yields a pointer
    // to 756 and the next picture starts at 956. A following length of 100 would end at 1056, so
    // it yields null and marks the run as failed. A length of 0 yields null without failing
    // anything.
    uint8_t* Take(uint64_t len)
    {
        uint8_t* p = nullptr;
        if (len != 0) {
            if (SpanHolds(m_wire.n, m_at, len)) {
                p = m_wire.p + m_at;
            } else {
                // The mark is never cleared, so a later picture that fits cannot hide an earlier
                // one that did not.
                m_outside = true;
            }
        }
        // The position moves on even after a failure, and it sticks at the maximum instead of
        // wrapping, because a wrapped position could point back into the buffer.
        m_at = m_at + len < m_at ? UINT64_MAX : m_at + len;
        return p;
    }
    // 0, or -1 with error 11 when a picture ran past the bytes received.
    int Result() const { return m_outside ? Fail(FLK_ERR_NETWORK_DATA) : 0; }

private:
    WireSpan m_wire;
    uint64_t m_at;
    bool m_outside = false;
};

// ---- kind 201 ----

#define K201(f) uint32_t(offsetof(ALARM_KIND201, f))
// The size word is a constant field here because the Plain policy does not write it. After the
// 28-byte address block the member numbers no longer match the wire: dwValue160 is read at +40.
constexpr FieldDesc k201Fields[] = {
    fld::ConstApi(0, 4, sizeof(ALARM_KIND201)),
    fld::U32(4, K201(dwValue4)),
    fld::U32(8, K201(dwValue8)),
    DevAddr(12, K201(struDevAddr)),
    fld::U32(40, K201(dwValue160)),
    fld::Milli32(44, K201(fValue164)),
    fld::U32(48, K201(dwPicLen)),
};
FLK_RECORD(k201, k201Fields, 180, sizeof(ALARM_KIND201), 4, 0);

// ---- the rule brief and the rule alarm 1110 ----

#define BRIEF(f) uint32_t(offsetof(ALARM_RULE_BRIEF, f))
// A point takes 4 bytes on the wire and becomes two floats, 8 bytes, in the API. That is why the
// second point is 4 further on the wire but 8 further in fPoints.
constexpr FieldDesc kBriefFields[] = {
    fld::Byte(0, BRIEF(byRuleId)),
    fld::Bytes(4, BRIEF(byRuleName), 32),
    fld::U32(36, BRIEF(dwValue36)),
    fld::PointF(40, BRIEF(fPoints)),
    fld::PointF(44, BRIEF(fPoints) + 8),
    fld::Byte(48, BRIEF(byValue56)),
    fld::Byte(49, BRIEF(byValue57)),
};
FLK_RECORD(kBrief, kBriefFields, 56, sizeof(ALARM_RULE_BRIEF), 0, 0);

#define V1110(f) uint32_t(offsetof(ALARM_VCA_1110, f))
// The nested brief ends at 40 + 56 = 96, and nothing is carried from there up to the picture
// length at 128.
constexpr FieldDesc k1110Fields[] = {
    fld::U32(4, V1110(dwValue4)),
    fld::U32(8, V1110(dwValue8)),
    DevAddr(12, V1110(struDevAddr)),
    fld::Nested(40, V1110(struRule), &kBrief, 1, 56, sizeof(ALARM_RULE_BRIEF)),
    fld::U32(128, V1110(dwPicLen)),
};
FLK_RECORD(k1110, k1110Fields, 176, sizeof(ALARM_VCA_1110), 4, 4);

// ---- kind 123 ----

#define K123(f) uint32_t(offsetof(ALARM_KIND123, f))
// Both picture lengths are in the list but the picture pointers are not, as the wire has no
// counterpart for them. The converter sets them.
constexpr FieldDesc k123Fields[] = {
    fld::U32(4, K123(dwValue4)),
    fld::U32(8, K123(dwValue8)),
    fld::Bytes(12, K123(byBytes12), 32),
    fld::Nested(44, K123(struRect), &kRectBlock, 1, 12, sizeof(ALARM_RECT_BLOCK)),
    DevAddr(60, K123(struDevAddr)),
    fld::U32(88, K123(dwPicLenA)),
    fld::Bytes(92, K123(byValues220), 3),
    fld::U32(96, K123(dwPicLenB)),
    fld::U32(100, K123(dwValue228)),
};
FLK_RECORD(k123, k123Fields, 152, sizeof(ALARM_KIND123), 4, 4);

// ---- the snapshot alarm and its six picture entries ----

#define PIC(f) uint32_t(offsetof(ALARM_PIC_ENTRY, f))
// A rectangle shrinks to 8 bytes on the wire, which is why fRectB follows at 52. The pPic member
// is absent, because it is filled by the converters that use this entry.
constexpr FieldDesc kPicFields[] = {
    fld::U32(0, PIC(dwPicLen)),
    fld::Byte(4, PIC(byValue4)),
    fld::Byte(5, PIC(byValue5)),
    fld::U32(8, PIC(dwValue8)),
    fld::Bytes(12, PIC(byBytes12), 32),
    fld::RectF(44, PIC(fRectA)),
    fld::RectF(52, PIC(fRectB)),
};
FLK_RECORD(kPic, kPicFields, 76, sizeof(ALARM_PIC_ENTRY), 0, 0);

#define SNAP(f) uint32_t(offsetof(ALARM_SNAP, f))
// Up to the rectangle at +72 both sides share their offsets. The rectangle takes 8 wire bytes but
// 16 in the API, so from there on the API runs 8 ahead: byBytes88 comes from wire +80. The six
// entries end at 300 + 6 * 76 = 756, the very end of the record, where the pictures begin.
constexpr FieldDesc kSnapFields[] = {
    fld::U32(4, SNAP(dwValue4)),
    fld::Bytes(8, SNAP(byValues8), 6),
    fld::U16(16, SNAP(wValue16)),
    fld::Bytes(18, SNAP(byBytes18), 8),
    fld::Byte(26, SNAP(byValue26)),
    fld::Byte(27, SNAP(byValue27)),
    fld::U16(28, SNAP(wValue28)),
    fld::Bytes(32, SNAP(byValues32), 5),
    fld::RectF(72, SNAP(fRect72)),
    fld::Bytes(80, SNAP(byBytes88), 16),
    fld::Bytes(96, SNAP(byBytes104), 16),
    fld::U32(112, SNAP(dwValue120)),
    fld::Bytes(116, SNAP(byValues124), 3),
    fld::U16(120, SNAP(wValue128)),
    fld::U16(122, SNAP(wValue130)),
    fld::Byte(124, SNAP(byValue132)),
    fld::Byte(125, SNAP(byValue133)),
    fld::Bytes(128, SNAP(byBytes136), 16),
    fld::Bytes(160, SNAP(byBytes168), 48),
    fld::Bytes(208, SNAP(byBytes216), 48),
    fld::Byte(256, SNAP(byValue264)),
    fld::Byte(257, SNAP(byValue265)),
    fld::Byte(278, SNAP(byValue286)),
    fld::Byte(279, SNAP(byValue287)),
    fld::U16(280, SNAP(wValue288)),
    fld::Bytes(282, SNAP(byValues290), 5),
    fld::U16(288, SNAP(wValue296)),
    fld::U32(292, SNAP(dwValue300)),
    fld::U32(296, SNAP(dwValue304)),
    fld::Nested(300, SNAP(struPics), &kPic, 6, 76, sizeof(ALARM_PIC_ENTRY)),
};
FLK_RECORD(kSnap, kSnapFields, 756, sizeof(ALARM_SNAP), 4, 4);

// ---- the signal lamp fault ----

#define LAMP(f) uint32_t(offsetof(ALARM_SIGNAL_LAMP, f))
constexpr FieldDesc kLampFields[] = {
    fld::Bytes(4, LAMP(byBytes4), 32),
    fld::Ipv4Host(36, LAMP(sIpV4)),
    fld::Ipv6(40, LAMP(sIpV6)),
    fld::U32(60, LAMP(dwPicLenA)),
    fld::U32(64, LAMP(dwPicLenB)),
};
FLK_RECORD(kLamp, kLampFields, 196, sizeof(ALARM_SIGNAL_LAMP), 4, 4);

// ---- the heat map ----

#define HEAT(f) uint32_t(offsetof(ALARM_HEAT_MAP, f))
// The size is again a constant field, since ConvertHeatMapAlarm runs this list under the Plain
// policy. Width and height also determine how many matrix bytes follow the record.
constexpr FieldDesc kHeatFields[] = {
    fld::ConstApi(0, 4, sizeof(ALARM_HEAT_MAP)),
    DevAddr(4, HEAT(struDevAddr)),
    fld::Time8(32, HEAT(byTime152)),
    fld::Time8(40, HEAT(byTime160)),
    fld::Repeat(fld::U32(48, HEAT(dwValues168)), 3, 4, 4),
    fld::U16(60, HEAT(wWidth)),
    fld::U16(62, HEAT(wHeight)),
};
FLK_RECORD(kHeat, kHeatFields, 192, sizeof(ALARM_HEAT_MAP), 4, 0);

// ---- the listener's record with a trailing text and data ----

#define L2900(f) uint32_t(offsetof(ALARM_LISTEN_2900, f))
// The last run stops at wire +75, one byte short of the record's end. That byte holds the length
// of the trailing text, and the converter reads it directly.
constexpr FieldDesc k2900Fields[] = {
    fld::ConstApi(0, 4, sizeof(ALARM_LISTEN_2900)),
    fld::Bytes(4, L2900(byBytes4), 4),
    fld::Bytes(8, L2900(byBytes40), 32),
    fld::U32(40, L2900(dwDataLen)),
    fld::Bytes(44, L2900(byBytes76), 31),
};
FLK_RECORD(k2900, k2900Fields, 76, sizeof(ALARM_LISTEN_2900), 0, 0);


// ---- blocks of the analysis alarms ----

#define NAME(f) uint32_t(offsetof(ALARM_NAME_BLOCK, f))
constexpr FieldDesc kNameFields[] = {
    fld::U32(0, NAME(dwValue0)),
    fld::Bytes(4, NAME(byName4), 32),
    fld::Byte(36, NAME(byValue36)),
    fld::Repeat(fld::U16(40, NAME(wValues40)), 4, 2, 2),
};
FLK_RECORD(kName, kNameFields, 48, sizeof(ALARM_NAME_BLOCK), 0, 0);

#define SUB(f) uint32_t(offsetof(ALARM_SUB_BLOCK, f))
// The rectangle widens from 8 to 16 bytes, so the words behind it are read at 48 and land at 56.
constexpr FieldDesc kSubFields[] = {
    fld::Bytes(0, SUB(byValues0), 5),
    fld::RectF(40, SUB(fRect40)),
    fld::Repeat(fld::U32(48, SUB(dwValues56)), 4, 4, 4),
    fld::Bytes(64, SUB(byBytes72), 16),
};
FLK_RECORD(kSub, kSubFields, 80, sizeof(ALARM_SUB_BLOCK), 0, 0);

#define SUB2(f) uint32_t(offsetof(ALARM_SUB_BLOCK2, f))
constexpr FieldDesc kSub2Fields[] = {
    fld::U32(0, SUB2(dwValue0)),
    fld::Bytes(4, SUB2(byValues4), 3),
    fld::U16(8, SUB2(wValue8)),
    fld::U16(10, SUB2(wValue10)),
    fld::Byte(12, SUB2(byValue12)),
    fld::Bytes(16, SUB2(byBytes16), 16),
};
FLK_RECORD(kSub2, kSub2Fields, 32, sizeof(ALARM_SUB_BLOCK2), 0, 0);

// ---- the rule alarm 1103: two times or two words by its selector ----

constexpr FieldDesc k1103TimesFields[] = {
    fld::Seconds(0, 0, false),
    fld::Seconds(4, 24, false),
};
// One wire word of seconds fills a 24-byte time in the API, so two of them take up the whole
// 48-byte union.
FLK_RECORD(k1103Times, k1103TimesFields, 8, 48, 0, 0);
constexpr FieldDesc k1103WordsFields[] = {
    fld::U32(0, 0),
    fld::U32(4, 4),
};
// The same 8 wire bytes taken as plain words, filling just the first 8 bytes of the union. Both
// arms state the full 48, as they share one target.
FLK_RECORD(k1103Words, k1103WordsFields, 8, 48, 0, 0);
// Selector 0 picks the words and 1 the times. A further form needs an arm of its own here.
constexpr UnionArm k1103Arms[] = {{0, &k1103Words}, {1, &k1103Times}};
#define V1103(f) uint32_t(offsetof(ALARM_VCA_1103, f))
constexpr FieldDesc k1103Fields[] = {
    fld::Bytes(4, V1103(byValues4), 3),
    DevAddr(8, V1103(struDevAddr)),
    fld::Union(36, V1103(dwUnion156), 8, 48, 4, 4, k1103Arms),
    fld::U32(136, V1103(dwValue296)),
    fld::U32(140, V1103(dwValue300)),
};
FLK_RECORD(k1103, k1103Fields, 184, sizeof(ALARM_VCA_1103), 4, 4);

// ---- the face snapshot ----

#define FACE(f) uint32_t(offsetof(ALARM_FACE_SNAP, f))
// Wire byte 80 is skipped, because it does not map to a member directly: ConvertFaceSnapAlarm
// combines it with the first word of the rectangle block at +20.
constexpr FieldDesc kFaceFields[] = {
    fld::Repeat(fld::U32(4, FACE(dwValues4)), 4, 4, 4),
    fld::Nested(20, FACE(struRect), &kRectBlock, 1, 12, sizeof(ALARM_RECT_BLOCK)),
    fld::RectF(36, FACE(fRect44)),
    DevAddr(44, FACE(struDevAddr)),
    fld::U32(72, FACE(dwFacePicLen)),
    fld::U32(76, FACE(dwBackPicLen)),
    fld::Bytes(84, FACE(byShort220), 3),
    fld::Milli32(100, FACE(fValue236)),
};
FLK_RECORD(kFace, kFaceFields, 140, sizeof(ALARM_FACE_SNAP), 4, 4);

// ---- the rule alarms 1115 and 1113 ----

#define V1115(f) uint32_t(offsetof(ALARM_VCA_1115, f))
// Uses the same brief block as 1110 and adds a name block, which ends at 128 + 48 = 176, well
// before the picture length at 240.
constexpr FieldDesc k1115Fields[] = {
    fld::U32(4, V1115(dwValue4)),
    fld::U32(8, V1115(dwValue8)),
    DevAddr(12, V1115(struDevAddr)),
    fld::Nested(40, V1115(struRule), &kBrief, 1, 56, sizeof(ALARM_RULE_BRIEF)),
    fld::Nested(128, V1115(struName), &kName, 1, 48, sizeof(ALARM_NAME_BLOCK)),
    fld::U32(240, V1115(dwPicLen)),
    fld::Byte(244, V1115(byValue376)),
    fld::Byte(245, V1115(byValue377)),
    fld::U16(246, V1115(wValue378)),
    fld::Bytes(248, V1115(byBytes380), 48),
    fld::Bytes(296, V1115(byBytes428), 48),
};
FLK_RECORD(k1115, k1115Fields, 376, sizeof(ALARM_VCA_1115), 4, 4);

#define V1113(f) uint32_t(offsetof(ALARM_VCA_1113, f))
// The eight picture entries end at 492 + 8 * 76 = 1100, so the two bytes after them must move if
// the entry count ever changes.
constexpr FieldDesc k1113Fields[] = {
    fld::Repeat(fld::U32(4, V1113(dwValues4)), 4, 4, 4),
    fld::Bytes(20, V1113(byBytes20), 48),
    fld::Bytes(68, V1113(byBytes68), 48),
    DevAddr(116, V1113(struDevAddr)),
    fld::Nested(144, V1113(struName), &kName, 1, 48, sizeof(ALARM_NAME_BLOCK)),
    fld::Time8(256, V1113(byTime376)),
    fld::Time8(264, V1113(byTime384)),
    fld::Nested(272, V1113(struRule), &kBrief, 1, 56, sizeof(ALARM_RULE_BRIEF)),
    fld::Nested(360, V1113(struSub), &kSub, 1, 80, sizeof(ALARM_SUB_BLOCK)),
    fld::Nested(440, V1113(struSub2), &kSub2, 1, 32, sizeof(ALARM_SUB_BLOCK2)),
    fld::U32(488, V1113(dwValue624)),
    fld::Nested(492, V1113(struPics), &kPic, 8, 76, sizeof(ALARM_PIC_ENTRY)),
    fld::Byte(1100, V1113(byValue1364)),
    fld::Byte(1101, V1113(byValue1365)),
};
FLK_RECORD(k1113, k1113Fields, 1228, sizeof(ALARM_VCA_1113), 4, 4);

// ---- the listener's record 468 ----

#define L468(f) uint32_t(offsetof(ALARM_LISTEN_468, f))
// The nine words end at 100 + 36 = 136, directly before the next run of bytes. No length for
// trailing data appears, and the converter sets no pointers.
constexpr FieldDesc k468Fields[] = {
    fld::Bytes(4, L468(byBytes4), 32),
    fld::Bytes(36, L468(byBytes36), 64),
    fld::Repeat(fld::U32(100, L468(dwValues100)), 9, 4, 4),
    fld::Bytes(136, L468(byBytes136), 9),
    fld::Bytes(148, L468(byBytes148), 256),
};
FLK_RECORD(k468, k468Fields, 468, sizeof(ALARM_LISTEN_468), 4, 4);


// ---- the rule entry lists of the rule alarms 1111 and 1114 ----

constexpr FieldDesc kLineFields[] = {
    fld::PointF(0, 0),
    fld::PointF(4, 8),
    fld::U32(8, 16),
};
// Two points and a word: 4 + 4 + 4 bytes on the wire, 8 + 8 + 4 in the API. The offsets are bare
// numbers because the block is laid over the fLine members of two different entry types.
FLK_RECORD(kLine, kLineFields, 12, 20, 0, 0);

#define ENTRY(f) uint32_t(offsetof(ALARM_RULE_ENTRY, f))
// The line grows from 12 to 20 bytes, so the point after it is read at 68 and stored at 76.
constexpr FieldDesc kEntryFields[] = {
    fld::Bytes(0, ENTRY(sName), 32),
    fld::Bytes(32, ENTRY(byValues32), 3),
    fld::Repeat(fld::U32(36, ENTRY(dwValues36)), 4, 4, 4),
    fld::Milli32(52, ENTRY(fValue52)),
    fld::Nested(56, ENTRY(fLine56), &kLine, 1, 12, 20),
    fld::PointF(68, ENTRY(fPoint76)),
};
FLK_RECORD(kEntry, kEntryFields, 104, sizeof(ALARM_RULE_ENTRY), 0, 0);

#define ENTRYX(f) uint32_t(offsetof(ALARM_RULE_ENTRY_EX, f))
// A longer relative of the entry above, with its own offsets throughout. The line block at 80
// again adds 8 bytes on the API side, and the point at 92 adds 4 more, so the last word goes from
// 96 to 108.
constexpr FieldDesc kEntryExFields[] = {
    fld::Bytes(0, ENTRYX(sName), 32),
    fld::Bytes(32, ENTRYX(byValues32), 4),
    fld::Repeat(fld::U32(36, ENTRYX(dwValues36)), 6, 4, 4),
    fld::Milli32(60, ENTRYX(fValue60)),
    fld::Milli32(64, ENTRYX(fValue64)),
    fld::Repeat(fld::U32(68, ENTRYX(dwValues68)), 3, 4, 4),
    fld::Nested(80, ENTRYX(fLine80), &kLine, 1, 12, 20),
    fld::PointF(92, ENTRYX(fPoint100)),
    fld::U32(96, ENTRYX(dwValue108)),
};
FLK_RECORD(kEntryEx, kEntryExFields, 160, sizeof(ALARM_RULE_ENTRY_EX), 0, 0);

#define V1111(f) uint32_t(offsetof(ALARM_VCA_1111, f))
// The eight slots are converted whatever dwEntryCount says. The count is passed on as the device
// sent it.
constexpr FieldDesc k1111Fields[] = {
    fld::U32(4, V1111(dwValue4)),
    fld::U32(8, V1111(dwValue8)),
    DevAddr(12, V1111(struDevAddr)),
    fld::U32(40, V1111(dwEntryCount)),
    fld::Nested(44, V1111(struEntries), &kEntry, 8, 104, sizeof(ALARM_RULE_ENTRY)),
};
FLK_RECORD(k1111, k1111Fields, 908, sizeof(ALARM_VCA_1111), 4, 4);

#define V1114(f) uint32_t(offsetof(ALARM_VCA_1114, f))
// The entry list ends at 44 + 8 * 160 = 1324, and the fields after it resume at 1356.
constexpr FieldDesc k1114Fields[] = {
    fld::U32(4, V1114(dwValue4)),
    fld::U32(8, V1114(dwValue8)),
    DevAddr(12, V1114(struDevAddr)),
    fld::U32(40, V1114(dwEntryCount)),
    fld::Nested(44, V1114(struEntries), &kEntryEx, 8, 160, sizeof(ALARM_RULE_ENTRY_EX)),
    fld::Bytes(1356, V1114(byBytes1572), 48),
    fld::Bytes(1404, V1114(byBytes1620), 48),
    fld::U32(1452, V1114(dwValue1668)),
    fld::U32(1456, V1114(dwValue1672)),
};
FLK_RECORD(k1114, k1114Fields, 1484, sizeof(ALARM_VCA_1114), 4, 4);

// ---- the rule event list of the alarm 1107 ----

constexpr FieldDesc kEventMilliFields[] = {fld::Milli32(16, 16)};
// One of two views of the same 20-byte union, with a value in thousandths at +16.
// ConvertAlarmKind124 chooses between this view and the word at +12.
FLK_RECORD(kEventMilli, kEventMilliFields, 20, 20, 0, 0);
constexpr FieldDesc kEventWordFields[] = {fld::U32(12, 12)};
FLK_RECORD(kEventWord, kEventWordFields, 20, 20, 0, 0);

#define EVENT(f) uint32_t(offsetof(ALARM_RULE_EVENT, f))
// The list stops at +40, where a 20-byte union fills the rest of the 60-byte event. Its meaning
// depends on dwEventMask, so it cannot be a fixed field.
constexpr FieldDesc kEventFields[] = {
    fld::Byte(0, EVENT(byRuleId)),
    fld::Bytes(4, EVENT(byName), 32),
    fld::U32(36, EVENT(dwEventMask)),
};
FLK_RECORD(kEvent, kEventFields, 60, sizeof(ALARM_RULE_EVENT), 0, 0);

#define K124(f) uint32_t(offsetof(ALARM_KIND124, f))
constexpr FieldDesc k124Fields[] = {
    fld::U32(4, K124(dwValue4)),
    fld::U32(8, K124(dwValue8)),
    DevAddr(12, K124(struDevAddr)),
    fld::Byte(40, K124(byValue160)),
    fld::Nested(44, K124(struEvents), &kEvent, 8, 60, sizeof(ALARM_RULE_EVENT)),
};
FLK_RECORD(k124, k124Fields, 564, sizeof(ALARM_KIND124), 4, 4);

// A name copied as text: nothing after its end.
void EndText(char* text, size_t n)
{
    // With a terminator at index 2 of a 32-byte name, the 30 bytes from there on are zeroed. A
    // name that fills the array has length n, so nothing is cleared and it stays without a
    // terminator.
    const size_t len = strnlen(text, n);
    std::memset(text + len, 0, n - len);
}


// ---- the listener's gate face alarm ----

#define GATE(f) uint32_t(offsetof(ALARM_GATE_FACE, f))
// Each rectangle takes 8 wire bytes, so the one at 148 ends at 156, where the device address
// begins.
constexpr FieldDesc kGateFields[] = {
    fld::Bytes(4, GATE(byValues4), 3),
    fld::U16(8, GATE(wValue8)),
    fld::Byte(10, GATE(byValue10)),
    fld::Byte(11, GATE(byValue11)),
    fld::U32(12, GATE(dwValue12)),
    fld::Bytes(16, GATE(byBytes16), 96),
    fld::Repeat(fld::U32(112, GATE(dwValues112)), 5, 4, 4),
    fld::U32(132, GATE(dwValue132)),
    fld::RectF(136, GATE(fRect136)),
    fld::RectF(148, GATE(fRect156)),
    DevAddr(156, GATE(struDevAddr)),
    fld::U32(184, GATE(dwPicLenA)),
    fld::U32(188, GATE(dwPicLenB)),
};
FLK_RECORD(kGate, kGateFields, 508, sizeof(ALARM_GATE_FACE), 4, 4);


// ---- the rule alarm 1102 ----

#define RULE(f) uint32_t(offsetof(ALARM_VCA_RULE, f))
// The rule's members are listed one by one, each offset being that of struRule plus the member's
// own. The rule begins at wire +12. Its event parameters, from +52, are left out because their
// layout depends on the rule type, and ConvertVcaRuleAlarm converts them.
constexpr FieldDesc kRuleAlarmFields[] = {
    fld::U32(4, RULE(dwValue4)),
    fld::U32(8, RULE(dwValue8)),
    fld::Byte(12, RULE(struRule) + uint32_t(offsetof(ALARM_RULE_INFO, byRuleId))),
    fld::U16(14, RULE(struRule) + uint32_t(offsetof(ALARM_RULE_INFO, wRuleType))),
    fld::Bytes(16, RULE(struRule) + uint32_t(offsetof(ALARM_RULE_INFO, byRuleName)), 32),
    fld::U32(48, RULE(struRule) + uint32_t(offsetof(ALARM_RULE_INFO, dwEventMask))),
    fld::Nested(112, RULE(struRect), &kRectBlock, 1, 12, sizeof(ALARM_RECT_BLOCK)),
    DevAddr(128, RULE(struDevAddr)),
    fld::U32(156, RULE(dwPicLen)),
    fld::Byte(160, RULE(byValue320)),
    fld::Byte(161, RULE(byValue321)),
    fld::U32(164, RULE(dwValue324)),
};
FLK_RECORD(kRuleAlarm, kRuleAlarmFields, 176, sizeof(ALARM_VCA_RULE), 4, 4);
// Head checking is off and the API size is left at zero, so the converter writes dwSize itself.
constexpr RecordPolicy kRuleAlarmPolicy{"ConvertVcaRuleAlarm", HeadForm::None, HeadCompare::Equal,
                                        ApiSizeRule::LeaveZero, ClearRule::Whole, 6, 17, false};


// ---- the face match alarm and its list entry ----

// The list entry: two words, two bytes, the face picture block, a 32-byte run.
constexpr FieldDesc kListEntryFields[] = {
    fld::U32(4, 4),
    fld::U32(8, 8),
    fld::Bytes(12, 12, 2),
    fld::Bytes(16, 16, 44),
    fld::Repeat(fld::U16(60, 60), 4, 2, 2),
    fld::Bytes(72, 72, 32),
    fld::Bytes(124, 124, 32),
};
// Both sides are 176 bytes with equal offsets, as the target is a plain byte array in the match
// record. An entry byte that no field covers, such as those from 104 to 123, is not carried.
FLK_RECORD(kListEntry, kListEntryFields, 176, 176, 0, 0);

#define MATCH(f) uint32_t(offsetof(ALARM_FACE_MATCH, f))
// The similarity arrives as a 16-bit count of thousandths, so 875 becomes 0.875. The list entry
// ends at 72 + 176 = 248, where the second picture length follows.
constexpr FieldDesc kMatchFields[] = {
    fld::Milli16(4, MATCH(fSimilarity)),
    fld::Repeat(fld::U32(8, MATCH(dwValues8)), 3, 4, 4),
    fld::U32(20, MATCH(dwPicLenA)),
    DevAddr(24, MATCH(struDevAddr)),
    fld::Nested(72, MATCH(byListEntry), &kListEntry, 1, 176, 176),
    fld::U32(248, MATCH(dwPicLenB)),
};
FLK_RECORD(kMatch, kMatchFields, 332, sizeof(ALARM_FACE_MATCH), 4, 4);

}  // namespace

int ConvertAlarmKind201(WireSpan wire, ALARM_KIND201* api)
{
    // Needed before Run, because the head is read here directly.
    if (wire.p == nullptr || api == nullptr) {
        return Fail(FLK_ERR_PARAMETER);
    }
    // The head is a 16-bit length, and this is a minimum: a record that announces more than 180
    // bytes passes as well.
    if (wire.n < 2 || GetBe16(wire.p) < 180) {
        return Fail(FLK_ERR_VERSION_MISMATCH);
    }
    if (Run(k201, Plain("ConvertAlarmKind201"), wire, api) != 0) {
        return -1;
    }
    PictureRun run(wire, 180);
    api->pPic = run.Take(api->dwPicLen);
    return run.Result();
}

int ConvertVcaAlarm1110(WireSpan wire, ALARM_VCA_1110* api)
{
    if (Run(k1110, Len32Policy("ConvertVcaAlarm1110"), wire, api) != 0) {
        return -1;
    }
    PictureRun run(wire, 176);
    api->pPic = run.Take(api->dwPicLen);
    return run.Result();
}

int ConvertAlarmKind123(WireSpan wire, ALARM_KIND123* api)
{
    if (Run(k123, Len32Policy("ConvertAlarmKind123"), wire, api) != 0) {
        return -1;
    }
    PictureRun run(wire, 152);
    // A comes before B on the wire, so swapping these two calls would give each pointer the other
    // picture's place.
    api->pPicA = run.Take(api->dwPicLenA);
    api->pPicB = run.Take(api->dwPicLenB);
    return run.Result();
}

int ConvertSnapAlarm(WireSpan wire, ALARM_SNAP* api)
{
    if (Run(kSnap, Len32Policy("ConvertSnapAlarm"), wire, api) != 0) {
        return -1;
    }
    PictureRun run(wire, 756);
    // Entries without a picture take no room, so the next picture follows the last non-empty one:
    // lengths 300, 0 and 50 place the third picture at 756 + 300 = 1056.
    for (ALARM_PIC_ENTRY& e : api->struPics) {
        e.pPic = run.Take(e.dwPicLen);
    }
    return run.Result();
}

int ConvertSignalLampAbnormalAlarm(WireSpan wire, ALARM_SIGNAL_LAMP* api)
{
    if (Run(kLamp, Len16Any("ConvertSignalLampAbnormalAlarm"), wire, api) != 0) {
        return -1;
    }
    PictureRun run(wire, 196);
    api->pPicA = run.Take(api->dwPicLenA);
    api->pPicB = run.Take(api->dwPicLenB);
    return run.Result();
}

int ConvertHeatMapAlarm(WireSpan wire, ALARM_HEAT_MAP* api)
{
    if (wire.p == nullptr || api == nullptr) {
        return Fail(FLK_ERR_PARAMETER);
    }
    // The received length is tested first so that reading the head stays inside the buffer. As
    // with kind 201, a longer total is accepted.
    if (wire.n < 192 || ReadVersionedHead(wire.p).total < 192) {
        return Fail(FLK_ERR_VERSION_MISMATCH);
    }
    if (Run(kHeat, Plain("ConvertHeatMapAlarm"), wire, api) != 0) {
        return -1;
    }
    PictureRun run(wire, 192);
    // One byte per cell. The widening to 64 bits must precede the product, since 65535 * 65535
    // does not fit a 32-bit int. If either side is 0 the matrix is empty and the pointer is null.
    api->pMatrix = run.Take(uint64_t(api->wWidth) * api->wHeight);
    return run.Result();
}

// The text and the data behind it are both variable, so their lengths are checked against the
// buffer before the record is filled. With a text of 10 bytes and 500 bytes of data, the text lies
// at 76, the data at 86, and 586 bytes must have arrived.
int ConvertAlarmListen2900(WireSpan wire, ALARM_LISTEN_2900* api)
{
    if (wire.p == nullptr || api == nullptr) {
        return Fail(FLK_ERR_PARAMETER);
    }
    if (wire.n < 76) {
        return Fail(FLK_ERR_VERSION_MISMATCH);
    }
    // The trailing length is judged before anything is placed behind it.
    const uint32_t tail = wire.p[75];
    // This limit also bounds the later copy into byText8.
    if (tail > kTrailingTextMax) {
        return Fail(FLK_ERR_PARAMETER);
    }
    // Then the data behind the text, by its length at +40.
    const uint64_t dataLen = GetBe32(wire.p + 40);
    if (!SpanHolds(wire.n, 76ull + tail, dataLen)) {
        return Fail(FLK_ERR_VERSION_MISMATCH);
    }
    if (Run(k2900, Plain("ConvertAlarmListen2900"), wire, api) != 0) {
        return -1;
    }
    // Pointer and text are set after Run, whose policy clears the whole API record. The text is
    // copied, while the data stays in the wire buffer.
    api->pData = dataLen != 0 ? wire.p + 76 + tail : nullptr;
    std::memcpy(api->byText8, wire.p + 76, tail);
    return 0;
}

int ConvertVcaAlarm1103(WireSpan wire, ALARM_VCA_1103* api)
{
    return Run(k1103, Len32Policy("ConvertVcaAlarm1103"), wire, api);
}

int ConvertFaceSnapAlarm(WireSpan wire, ALARM_FACE_SNAP* api)
{
    if (Run(kFace, Len32Policy("ConvertFaceSnapAlarm"), wire, api) != 0) {
        return -1;
    }
    // The flag is 1 if the device says so with exactly 1 in byte 80, or if the first word of the
    // rectangle block is 0. Any other value in byte 80 counts as not set.
    api->byValue216 = wire.p[80] == 1 || GetBe32(wire.p + 20) == 0 ? 1 : 0;
    PictureRun run(wire, 140);
    // The face picture comes first and the background picture behind it. If the face length is 0,
    // the background starts right at 140.
    api->pFacePic = run.Take(api->dwFacePicLen);
    api->pBackPic = run.Take(api->dwBackPicLen);
    return run.Result();
}

int ConvertVcaAlarm1115(WireSpan wire, ALARM_VCA_1115* api)
{
    if (Run(k1115, Len32Policy("ConvertVcaAlarm1115"), wire, api) != 0) {
        return -1;
    }
    PictureRun run(wire, 376);
    api->pPic = run.Take(api->dwPicLen);
    return run.Result();
}

int ConvertVcaAlarm1113(WireSpan wire, ALARM_VCA_1113* api)
{
    if (Run(k1113, Len32Policy("ConvertVcaAlarm1113"), wire, api) != 0) {
        return -1;
    }
    // The pictures follow the record in entry order without gaps.
    PictureRun run(wire, 1228);
    for (ALARM_PIC_ENTRY& e : api->struPics) {
        e.pPic = run.Take(e.dwPicLen);
    }
    return run.Result();
}

int ConvertListenAlarm468(WireSpan wire, ALARM_LISTEN_468* api)
{
    return Run(k468, Len32Policy("ConvertListenAlarm468"), wire, api);
}

int ConvertVcaAlarm1111(WireSpan wire, ALARM_VCA_1111* api)
{
    if (Run(k1111, Len32Policy("ConvertVcaAlarm1111"), wire, api) != 0) {
        return -1;
    }
    // Runs over all eight names, used or not, so that leftover bytes behind a terminator do not
    // reach the API.
    for (ALARM_RULE_ENTRY& e : api->struEntries) {
        EndText(e.sName, sizeof e.sName);
    }
    return 0;
}

int ConvertVcaAlarm1114(WireSpan wire, ALARM_VCA_1114* api)
{
    if (Run(k1114, Len32Policy("ConvertVcaAlarm1114"), wire, api) != 0) {
        return -1;
    }
    for (ALARM_RULE_ENTRY_EX& e : api->struEntries) {
        EndText(e.sName, sizeof e.sName);
    }
    return 0;
}

int ConvertAlarmKind124(WireSpan wire, ALARM_KIND124* api)
{
    // A length other than 564 is noted in the log, but this test rejects nothing. Run judges the
    // record and its status decides.
    if (wire.p != nullptr && wire.n >= 4 && GetBe32(wire.p) != 564) {
        WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "FLK_VERSIONNOMATCH");
    }
    if (Run(k124, Len32Policy("ConvertAlarmKind124"), wire, api) != 0) {
        return -1;
    }
    // The value union by the event mask; any other mask leaves it zero.
    for (uint32_t i = 0; i < 8; ++i) {
        ALARM_RULE_EVENT& e = api->struEvents[i];
        // 44 is the start of the event list, 60 the wire size of an event and 40 the union's place
        // in it: event 2 has its union at 44 + 120 + 40 = 204.
        uint8_t* from = wire.p + 44 + 60 * i + 40;
        // The mask is compared as a whole, not bit by bit, so a mask with both bits set selects
        // neither view.
        const RecordDesc* arm = e.dwEventMask == 0x100 ? &kEventMilli : e.dwEventMask == 0x10000000 ? &kEventWord : nullptr;
        if (arm != nullptr) {
            // RunFields receives bare pointers without lengths, so it depends on the record having
            // passed Run above.
            RunFields(*arm, from, e.byUnion40, CONV_WIRE_TO_API);
        }
    }
    return 0;
}

int ConvertITSGateFaceAlarm(WireSpan wire, ALARM_GATE_FACE* api)
{
    if (Run(kGate, Len32Policy("ConvertITSGateFaceAlarm"), wire, api) != 0) {
        return -1;
    }
    PictureRun run(wire, 508);
    api->pPicA = run.Take(api->dwPicLenA);
    api->pPicB = run.Take(api->dwPicLenB);
    return run.Result();
}

// The device's length word is not checked here: the channel passes only
// records that say 176, the listener every record.
int ConvertVcaRuleAlarm(WireSpan wire, ALARM_VCA_RULE* api)
{
    if (Run(kRuleAlarm, kRuleAlarmPolicy, wire, api) != 0) {
        return -1;
    }
    api->dwSize = sizeof *api;
    // Rule type and event mask agree: the type from the mask when it is 0, else the mask from the type.
    ALARM_RULE_INFO& r = api->struRule;
    // This has to happen before the parameters are converted, because they are read according to
    // the final rule type. A device that sends just the mask would otherwise have its parameters
    // read as type 0.
    ConvertVcaEventTypeV41(&r.dwEventMask, &r.wRuleType, r.wRuleType == 0 ? CONV_WIRE_TO_API : CONV_API_TO_WIRE);
    // The source is the rule's start at 12 plus 40, which is the first byte after the event mask
    // at 48.
    ConvertVcaEventParamV41(wire.p + 12 + 40, r.byEventParam, CONV_WIRE_TO_API, r.wRuleType);
    // Set to 1 by a 1 in wire byte 162, or when both the picture length and dwValue8 are 0. A zero
    // length alone is not enough, so a record with a non-zero dwValue8 can have a null pPic and
    // still leave this flag at 0.
    api->byNoPicture = wire.p[162] == 1 || (api->dwPicLen == 0 && api->dwValue8 == 0) ? 1 : 0;
    PictureRun run(wire, 176);
    api->pPic = run.Take(api->dwPicLen);
    return run.Result();
}

int ConvertFaceSnapMatchAlarm(WireSpan wire, ALARM_FACE_MATCH* api)
{
    if (Run(kMatch, Len32Policy("ConvertFaceSnapMatchAlarm"), wire, api) != 0) {
        return -1;
    }
    // Both pictures lie behind the whole 332-byte record, although the second length is stored
    // after the list entry and the first one before it.
    PictureRun run(wire, 332);
    api->pPicA = run.Take(api->dwPicLenA);
    api->pPicB = run.Take(api->dwPicLenB);
    return run.Result();
}
