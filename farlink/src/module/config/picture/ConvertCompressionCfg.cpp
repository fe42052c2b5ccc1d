// The compression record of commands 1040/1041 and its rebuild from the older
// records 106, 204 and 132 of older devices.
#include <cstring>
#include <initializer_list>

#include "export/include/FlkPictureCfg.h"
#include "module/config/engine/FieldKinds.h"
#include "module/config/engine/RecordPolicy.h"
#include "module/config/picture/PictureCfg.h"

namespace {

// Mode bytes: device 1 is "off" (0), one value passes, anything else is "on".
constexpr RemapPair kModeDecode[] = {{1, 0}, {254, 254}};
constexpr RemapPair kModeEncode[] = {{0, 1}, {254, 254}};
// A value outside the listed pairs falls to the table's default, 1 when decoding and 3 when
// encoding. A device mode of 2 therefore reads as 1 and goes back as 3, while 1 reads as 0 and
// goes back as 1.
constexpr RemapTable kModeMap{kModeDecode, 2, 1, kModeEncode, 2, 3, 0};
// The block at 60 keeps bit 7 and maps the low seven bits.
constexpr RemapPair kMode60Decode[] = {{1, 0}, {126, 126}};
constexpr RemapPair kMode60Encode[] = {{0, 1}, {126, 126}};
// 126 is 254 without bit 7, so the same passing value fits the seven-bit half. A device byte of
// 0x81 splits into the kept 0x80 and a low part of 1, which maps to 0 and gives 0x80.
constexpr RemapTable kMode60Map{kMode60Decode, 2, 1, kMode60Encode, 2, 3, 0x80};

#define BLK(f) uint32_t(offsetof(FLK_COMPRESSION_BLOCK, f))
// Returns one of a block's six descriptors by index, because the field table is a flat constexpr
// array and a function can return only one element at a time. Wire and API offsets are equal
// throughout, so only the mode and the integers need converting.
constexpr FieldDesc BlockFields(uint32_t off, const RemapTable* modes, int i)
{
    switch (i) {
    case 0: return fld::Remap(off, off, modes);
    case 1: return fld::Bytes(off + 1, off + 1, 3);
    case 2: return fld::U32(off + BLK(dwValue4), off + BLK(dwValue4));
    case 3: return fld::U32(off + BLK(dwValue8), off + BLK(dwValue8));
    case 4: return fld::U16(off + BLK(wValue12), off + BLK(wValue12));
    default: return fld::Bytes(off + BLK(byBytes14), off + BLK(byBytes14), 10);
    }
}
#undef BLK

#define BLOCK(off, modes)                                                                                    \
    BlockFields(off, modes, 0), BlockFields(off, modes, 1), BlockFields(off, modes, 2),                      \
        BlockFields(off, modes, 3), BlockFields(off, modes, 4), BlockFields(off, modes, 5)

// Four blocks 28 bytes apart follow the 4-byte size word, and 4 + 4 * 28 gives the record's 116
// bytes. Only the block at 60 uses the map that keeps bit 7.
constexpr FieldDesc kCompressionFields[] = {
    BLOCK(4, &kModeMap),
    BLOCK(32, &kModeMap),
    BLOCK(60, &kMode60Map),
    BLOCK(88, &kModeMap),
};
#undef BLOCK
FLK_RECORD(kCompression, kCompressionFields, 116, sizeof(FLK_COMPRESSIONCFG), 4, 4);
constexpr RecordPolicy kCompressionPolicy = Len32Policy("ConvertCompressionCfg");

constexpr uint32_t kBlock4 = 4, kBlock32 = 32, kBlock60 = 60, kBlock88 = 88;

// The newer blocks the older parts fill; the rest is 0xFF as older devices never set it.
void FillRebuilt(uint8_t* rec, const uint8_t* p1, const uint8_t* p2, uint32_t partLen, const uint8_t* e)
{
    // Clearing comes first because the fills below stop at byte 18 of the blocks at 4, 60 and 88,
    // and the bytes after that must read as zero.
    std::memset(rec, 0, sizeof(FLK_COMPRESSIONCFG));
    PutHost<uint32_t>(rec, sizeof(FLK_COMPRESSIONCFG));
    std::memcpy(rec + kBlock4, p1, partLen);
    // The second older part belongs to the last block, not to the one that follows the first part.
    std::memcpy(rec + kBlock88, p2, partLen);
    std::memcpy(rec + kBlock60, e, 12);
    std::memset(rec + kBlock32, 0xFF, 28);
    // The fill runs from the end of the older part up to byte 18 of the block. A 12-byte part gets
    // six bytes of 0xFF at 12 to 17, a 16-byte part gets two at 16 and 17.
    for (uint32_t b : {kBlock4, kBlock60, kBlock88}) {
        std::memset(rec + b + partLen, 0xFF, 18 - partLen);
    }
}

// Compares the leading size word in host order, since both sides of these adapters are API forms.
// The result is 0 only on a match.
int CheckSize(const char* name, const uint8_t* rec, uint32_t want)
{
    uint32_t sz = GetHost<uint32_t>(rec);
    return sz == want ? 0 : ConvFail(name, FLK_ERR_PARAMETER, "size", sz);
}

// Joins or splits the newer record and a pair of older ones. The first older record holds a size
// word and two parts of partLen bytes, and the 132 record supplies 12 bytes for the block at 60.
int Rebuild(const char* name, uint8_t* older, uint32_t olderSize, uint32_t partLen, uint8_t* old132, uint8_t* rec,
            int direction)
{
    if (older == nullptr || old132 == nullptr || rec == nullptr) {
        return ConvNullBuffer(name);
    }
    if (direction) {
        // The older records were fetched into zero-filled buffers; an unsupported 132
        // leaves its part zero, but the first record must be the one asked for.
        if (CheckSize(name, older, olderSize) != 0) {
            return -1;
        }
        FillRebuilt(rec, older + 4, older + 4 + partLen, partLen, old132 + 4);
        return 0;
    }
    // Both outputs are cleared before the size check, so a refused set leaves them zeroed, not
    // with their former content.
    std::memset(older, 0, olderSize);
    std::memset(old132, 0, 28);
    if (CheckSize(name, rec, sizeof(FLK_COMPRESSIONCFG)) != 0) {
        return -1;
    }
    PutHost<uint32_t>(older, olderSize);
    PutHost<uint32_t>(old132, 28);
    // Going back to the older form drops the block at 32 and whatever lies past partLen in the
    // others, as the older records have no room for it.
    std::memcpy(older + 4, rec + kBlock4, partLen);
    std::memcpy(older + 4 + partLen, rec + kBlock88, partLen);
    std::memcpy(old132 + 4, rec + kBlock60, 12);
    return 0;
}

} // namespace

int ConvertCompressionCfg(WireSpan wire, ApiSpan api, int direction)
{
    return ConvertRecord(kCompression, kCompressionPolicy, wire, api, direction);
}

int ConvertCfg4199Legacy(uint8_t* old106, uint8_t* old132, uint8_t* rec116, int direction)
{
    // With 12-byte parts the older record has them at 4 and 16, ending at 28.
    return Rebuild("ConvertCfg4199Legacy", old106, sizeof(FLK_COMPRESSIONCFG_28), 12, old132, rec116, direction);
}

int ConvertCfg4199LegacyB(uint8_t* old204, uint8_t* old132, uint8_t* rec116, int direction)
{
    // With 16-byte parts they sit at 4 and 20, ending at 36.
    return Rebuild("ConvertCfg4199LegacyB", old204, sizeof(FLK_COMPRESSIONCFG_36), 16, old132, rec116, direction);
}

int ConvertCfg4123Legacy(uint8_t* old106, uint8_t* rec204, int direction)
{
    static const char* const name = "ConvertCfg4123Legacy";
    if (old106 == nullptr || rec204 == nullptr) {
        return ConvNullBuffer(name);
    }
    if (direction) {
        if (CheckSize(name, old106, sizeof(FLK_COMPRESSIONCFG_28)) != 0) {
            return -1;
        }
        std::memset(rec204, 0, sizeof(FLK_COMPRESSIONCFG_36));
        PutHost<uint32_t>(rec204, sizeof(FLK_COMPRESSIONCFG_36));
        for (int p = 0; p < 2; ++p) {
            // Parts grow from 12 to 16 bytes, so the second moves from 16 to 20, and its four
            // added bytes at 32 to 35 become 0xFF.
            uint8_t* q = rec204 + 4 + 16 * p;
            std::memcpy(q, old106 + 4 + 12 * p, 12);
            std::memset(q + 12, 0xFF, 4);
        }
        return 0;
    }
    // Size and values are checked before old106 is cleared, so a refusal leaves the caller's older
    // record untouched.
    if (CheckSize(name, rec204, sizeof(FLK_COMPRESSIONCFG_36)) != 0) {
        return -1;
    }
    // The older command takes at most 13 in each part's second word.
    for (uint32_t off : {12u, 28u}) {
        // The offsets are byte 8 of the parts at 4 and 20. A value of 13 passes and 14 refuses the
        // whole record.
        uint32_t v = GetHost<uint32_t>(rec204 + off);
        if (v > 13) {
            return ConvFail(name, FLK_ERR_PARAMETER, "value", v);
        }
    }
    std::memset(old106, 0, sizeof(FLK_COMPRESSIONCFG_28));
    PutHost<uint32_t>(old106, sizeof(FLK_COMPRESSIONCFG_28));
    for (int p = 0; p < 2; ++p) {
        std::memcpy(old106 + 4 + 12 * p, rec204 + 4 + 16 * p, 12);
    }
    return 0;
}
