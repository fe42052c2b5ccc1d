// The channel picture record of commands 1002/1003 and its older forms.
#include <cstring>

#include "base/globalcontrol/LastError.h"
#include "export/include/FlkPictureCfg.h"
#include "module/config/engine/FieldKinds.h"
#include "module/config/engine/RecordPolicy.h"
#include "module/config/picture/PictureCfg.h"

// Offsets into the caller's record come from the struct itself, so the tables below follow a
// change of its layout; the wire offsets are literals and do not.
#define API(f) uint32_t(offsetof(FLK_PICCFG, f))

namespace {

// The picture bounds that every horizontal and vertical value is held to on a set.
constexpr uint32_t kMaxX = 704;
constexpr uint32_t kMaxY = 576;

// Each row pairs a wire offset with the caller's offset. Flags are packed on the wire and one byte
// each for the caller: a grid row of 96 takes 12 bytes there and 96 here, so 64 rows run from wire
// 608 to 1376, where the next field begins.
constexpr FieldDesc kCfg4175Fields[] = {
    fld::Bytes(4, API(sChanName), 32),
    fld::U32(36, API(dwValue36)),
    fld::Bytes(40, API(byBlock40), 64),
    fld::U32(104, API(dwValue104)),
    fld::Limit16(108, API(wPosX108), kMaxX),
    fld::Limit16(110, API(wPosY110), kMaxY),
    fld::LowByteOfU32(112, API(byValue112)),
    fld::U32(116, API(dwValue116)),
    fld::Flags(120, API(byFlags120), 96),
    fld::Bytes(136, API(byTable216), 224),
    fld::LowByteOfU32(360, API(byValue440)),
    fld::U32(364, API(dwValue444)),
    fld::Flags(368, API(byFlags448), 96),
    fld::Bytes(384, API(byTable544), 224),
    fld::Repeat(fld::Flags(608, API(byGrid768), 96), 64, 12, 96),
    fld::Bytes(1376, API(byBytes6912), 3),
    fld::U32(1380, API(dwValue6916)),
    fld::Flags(1384, API(byFlags6920), 96),
    fld::Bytes(1400, API(byTable7016), 224),
    fld::Flags(1624, API(byFlags7240), 64),
    fld::U32(1640, API(dwValue7304)),
    fld::PictureRect(1644, API(wRect7308), kMaxX, kMaxY),
    fld::U32(1652, API(dwValue7316)),
    fld::Flags(1656, API(byFlags7320), 96),
    fld::Bytes(1672, API(byTable7416), 224),
    fld::U32(1896, API(dwValue7640)),
    fld::Repeat(fld::PictureRect(1900, API(wRects7644), kMaxX, kMaxY), 4, 8, 8),
    fld::U32(1932, API(dwValue7676)),
    fld::Limit16(1936, API(wPosX7680), kMaxX),
    fld::Limit16(1938, API(wPosY7682), kMaxY),
    fld::Bytes(1940, API(byBytes7684), 6),
    fld::Bytes(1948, API(byBytes7692), 3),
};
// The wire record is 1968 bytes; the caller's is far larger, mainly because of the unpacked flags.
FLK_RECORD(kCfg4175, kCfg4175Fields, 1968, sizeof(FLK_PICCFG), 4, 4);
constexpr RecordPolicy kCfg4175Policy = Len32Policy("ConvertCfg4175");

// The part the two older forms share, as moves between host-order records.
struct Move {
    // Old offsets and strides belong to the older record, new ones to the current record. With a
    // count of 1 the strides play no part.
    uint32_t oldOff;
    uint32_t newOff;
    uint32_t len;
    uint32_t count;      // rows
    uint32_t oldStride;
    uint32_t newStride;
};

#define OLD(f) uint32_t(offsetof(FLK_PICCFG_OLD_COMMON, f))
// The older forms hold less of each table: 7 rows of 16 bytes against 32, 18 grid rows of 22 flags
// against 64 of 96, and 4 flags where the current record has 96. What they lack stays zero on the
// way up and is dropped on the way down.
constexpr Move kOldCommon[] = {
    {OLD(sChanName), API(sChanName), 32, 1, 0, 0},
    {OLD(dwValue104), API(dwValue104), 4, 1, 0, 0},
    {OLD(wPosX108), API(wPosX108), 2, 1, 0, 0},
    {OLD(wPosY110), API(wPosY110), 2, 1, 0, 0},
    {OLD(byValue112), API(byValue112), 1, 1, 0, 0},
    {OLD(dwValue116), API(dwValue116), 4, 1, 0, 0},
    {OLD(byFlags120), API(byFlags120), 4, 1, 0, 0},
    {OLD(byTable216), API(byTable216), 16, 7, 16, 32},
    {OLD(byGrid768), API(byGrid768), 22, 18, 22, 96},
    {OLD(byBytes6912), API(byBytes6912), 3, 1, 0, 0},
    {OLD(dwValue6916), API(dwValue6916), 4, 1, 0, 0},
    {OLD(byFlags6920), API(byFlags6920), 4, 1, 0, 0},
    {OLD(byTable7016), API(byTable7016), 16, 7, 16, 32},
    {OLD(byFlags7240), API(byFlags7240), 16, 1, 0, 0},
    {OLD(dwValue7304), API(dwValue7304), 4, 1, 0, 0},
    {OLD(wRect7308), API(wRect7308), 8, 1, 0, 0},
    {OLD(dwValue7316), API(dwValue7316), 4, 1, 0, 0},
    {OLD(byFlags7320), API(byFlags7320), 4, 1, 0, 0},
    {OLD(byTable7416), API(byTable7416), 16, 7, 16, 32},
    {OLD(dwValue7640), API(dwValue7640), 4, 1, 0, 0},
};
#undef OLD

// Both records are in host order, so plain copies do. A non-zero direction fills the current
// record from the old one, and zero does the reverse.
void RunMoves(const Move* m, size_t n, uint8_t* old, uint8_t* rec, int direction)
{
    for (size_t i = 0; i < n; ++i) {
        for (uint32_t r = 0; r < m[i].count; ++r) {
            uint8_t* o = old + m[i].oldOff + r * m[i].oldStride;
            uint8_t* v = rec + m[i].newOff + r * m[i].newStride;
            direction ? std::memcpy(v, o, m[i].len) : std::memcpy(o, v, m[i].len);
        }
    }
}

// The adapters of both older forms; tailMoves carry what follows offset 848.
int LegacyPicture(const char* name, uint32_t oldSize, const Move* tail, size_t tailCount, uint8_t* old,
                  uint8_t* rec, int direction)
{
    // Both pointers must refer to whole records, since no lengths are passed in.
    if (old == nullptr || rec == nullptr) {
        return ConvNullBuffer(name);
    }
    if (direction) {
        uint32_t sz = GetHost<uint32_t>(old);
        // The size word at the start has to match the form this adapter was called for, so a
        // record of the other old form is refused before anything is written.
        if (sz != oldSize) {
            return ConvFail(name, FLK_ERR_PARAMETER, "size", sz);
        }
        // The moves cover just part of the record, so without this clear the flags and rows that
        // the older form lacks would keep whatever was in the buffer.
        std::memset(rec, 0, sizeof(FLK_PICCFG));
        PutHost<uint32_t>(rec, sizeof(FLK_PICCFG));
        // Offset 36 is carried by both older forms.
        PutHost<uint32_t>(rec + API(dwValue36), GetHost<uint32_t>(old + 36));
        // The older form has one group of 4 bytes where the current record has several, so it is
        // repeated over the first eight, bytes 40 to 71.
        for (int g = 0; g < 8; ++g) {
            std::memcpy(rec + API(byBlock40) + 4 * g, old + 40, 4);
        }
        const uint8_t tailBytes[4] = {0, 0, 24, 0};
        // Written directly behind the eight copies, at 72 to 75; the rest of the 64-byte block
        // stays zero.
        std::memcpy(rec + 72, tailBytes, 4);
    } else {
        uint32_t sz = GetHost<uint32_t>(rec);
        if (sz != sizeof(FLK_PICCFG)) {
            return ConvFail(name, FLK_ERR_PARAMETER, "size", sz);
        }
        std::memset(old, 0, oldSize);
        PutHost<uint32_t>(old, oldSize);
        PutHost<uint32_t>(old + 36, GetHost<uint32_t>(rec + API(dwValue36)));
        // Only the first group survives the way down. Groups that differ from it are lost, and
        // expanding the result again repeats the first one eight times.
        std::memcpy(old + 40, rec + API(byBlock40), 4);
    }
    // The moves run after the clear and the size word in both directions, and they do not
    // overwrite the size.
    RunMoves(kOldCommon, sizeof kOldCommon / sizeof kOldCommon[0], old, rec, direction);
    RunMoves(tail, tailCount, old, rec, direction);
    return 0;
}

#define O868(f) uint32_t(offsetof(FLK_PICCFG_868, f))
// This form keeps the first of the four rectangles and three of the six bytes at the end; on the
// way up the other three rectangles stay zero.
constexpr Move kTail868[] = {
    {O868(wRect7644), API(wRects7644), 8, 1, 0, 0},
    {O868(dwValue7676), API(dwValue7676), 4, 1, 0, 0},
    {O868(wPosX7680), API(wPosX7680), 2, 1, 0, 0},
    {O868(wPosY7682), API(wPosY7682), 2, 1, 0, 0},
    {O868(byBytes7684), API(byBytes7684), 3, 1, 0, 0},
};
#undef O868
#define O892(f) uint32_t(offsetof(FLK_PICCFG_892, f))
// Here all four rectangles move as one block of 4 * 8 = 32 bytes, along with four of the six bytes
// at the end.
constexpr Move kTail892[] = {
    {O892(wRects7644), API(wRects7644), 32, 1, 0, 0},
    {O892(dwValue7676), API(dwValue7676), 4, 1, 0, 0},
    {O892(wPosX7680), API(wPosX7680), 2, 1, 0, 0},
    {O892(wPosY7682), API(wPosY7682), 2, 1, 0, 0},
    {O892(byBytes7684), API(byBytes7684), 4, 1, 0, 0},
};
#undef O892

} // namespace

// The device version has no influence: one layout is used for every device that speaks this
// record.
int ConvertCfg4175(WireSpan wire, ApiSpan api, int direction, uint32_t /*devVersion*/)
{
    return ConvertRecord(kCfg4175, kCfg4175Policy, wire, api, direction);
}

// Neither side is in wire order here. For a device that knows the older form, this step stands
// between that form and the current record.
int ConvertCfg4175Legacy(uint8_t* old868, uint8_t* rec7752, int direction)
{
    return LegacyPicture("ConvertCfg4175Legacy", sizeof(FLK_PICCFG_868), kTail868, sizeof kTail868 / sizeof kTail868[0],
                         old868, rec7752, direction);
}

// Differs from the adapter above in the expected size and the tail moves alone; the shared part is
// the same table.
int ConvertCfg4175LegacyB(uint8_t* old892, uint8_t* rec7752, int direction)
{
    return LegacyPicture("ConvertCfg4175LegacyB", sizeof(FLK_PICCFG_892), kTail892, sizeof kTail892 / sizeof kTail892[0],
                         old892, rec7752, direction);
}
