// Dynamic and loop decoding in four record generations (old, V30, EX, V41).
// Each newer export falls back to the older wire form on an older device: by
// version for V30 and EX, by capability bits E bit 0 for V41. The loop-table
// entries are converted here field by field; stand-alone records go through
// the decoder converters.
#include <arpa/inet.h>

#include "FlkMatrixDecode.h"
#include "LoopTableForm.h"
#include "MatrixDecodeFrame.h"

using namespace flkexport;
using namespace flkexport::matrix;
using namespace flkexport::matrix::loop;

namespace {

// One loop-table entry per generation (API side / wire side).
const Move kOldEntry[] = {
    {Kind::U32, 0, 0, 4},       {Kind::Ipv4, 4, 4, 4},      {Kind::U16, 20, 8, 2},      {Kind::Bytes, 22, 10, 3},
    {Kind::Bytes, 25, 13, 2},   {Kind::Bytes, 27, 15, 1},   {Kind::Bytes, 28, 16, 32},  {Kind::Bytes, 60, 48, 16},
};
// The rows pair an API offset with a wire offset, so the two sides need not line up: the last row
// moves 128 bytes from API 496 to wire 256, which makes an API entry 496 + 128 = 624 bytes long.
// Gaps are left out on both sides; no row covers API bytes 28 to 155 or wire bytes 16 to 35.
const Move kExEntry[] = {
    {Kind::U32, 0, 0, 4},        {Kind::Bytes, 4, 4, 1},      {Kind::Bytes, 8, 8, 1},      {Kind::Ipv4, 12, 12, 4},
    {Kind::U16, 156, 36, 2},     {Kind::Bytes, 158, 38, 1},   {Kind::Ipv4, 228, 108, 4},   {Kind::U16, 372, 132, 2},
    {Kind::Bytes, 374, 134, 5},  {Kind::Bytes, 382, 142, 2},  {Kind::Bytes, 448, 208, 32}, {Kind::Bytes, 480, 240, 16},
    {Kind::Bytes, 496, 256, 128},
};

// An old table is the 8-byte head and 16 entries of 76 bytes, 8 + 16 * 76 = 1224, with no tail.
// The assertions below tie the literal sizes to the entry constants, so a changed entry length
// stops the build instead of shifting every later entry.
constexpr uint32_t kOldEntries = 16;
constexpr TableForm kOldTable{1224, 1048, kDynamicDecodeApi, kDynamicDecodeWire, false};
constexpr TableForm kExTable{39960, 24600, kDynamicDecodeExApi, kDynamicDecodeExWire, true};
static_assert(kHead + kOldEntries * kDynamicDecodeApi == 1224, "old API table");
static_assert(kHead + kEntries * kDynamicDecodeExApi + kTail == 39960, "EX API table");

// Where the V30 and EX records hold the fields an old source record keeps.
struct OldFields {
    // Byte offsets from the start of the newer record or loop entry; the same set serves both,
    // because the shared fields sit at equal offsets in each.
    uint32_t address, port, options, text, field;
};
constexpr OldFields kV30Old{224, 368, 370, 444, 476};
// Each EX offset is 4 higher than its V30 counterpart, for example 228 against 224 for the
// address.
constexpr OldFields kExOld{228, 372, 374, 448, 480};

// Fixed-size text fields may be filled to the last byte without a terminator, so the search stops
// at the bound and a full field counts as bound characters.
size_t TextLength(const uint8_t* text, size_t bound)
{
    const void* end = std::memchr(text, 0, bound);
    return end == nullptr ? bound : size_t(static_cast<const uint8_t*>(end) - text);
}

// Copies a text, cut to the room it goes to; the rest stays as it was.
void CopyText(uint8_t* to, size_t room, const uint8_t* from, size_t bound)
{
    // No terminator is added. A 10-character text leaves bytes 10 and up of the target alone, so
    // the target has to be zeroed beforehand for the text to end there; a text of room or more
    // characters fills the target completely.
    const size_t n = TextLength(from, bound);
    std::memcpy(to, from, n < room ? n : room);
}

// A newer entry narrowed to an old source entry; the first word is carried.
void Narrow(const OldFields& f, const uint8_t* from, uint8_t* old)
{
    // Clearing first gives the address its terminator and leaves old bytes 25 to 27 at zero, since
    // the three option bytes end at 24 and the text starts at 28. Address texts held elsewhere in
    // the newer entry, such as V30 offsets 240 and 380, are not carried.
    std::memset(old, 0, kDynamicDecodeApi);
    std::memcpy(old, from, 4);
    CopyText(old + 4, 16, from + f.address, 16);
    std::memcpy(old + 20, from + f.port, 2);
    std::memcpy(old + 22, from + f.options, 3);
    std::memcpy(old + 28, from + f.text, 32);
    std::memcpy(old + 60, from + f.field, 16);
}

// The other way, for an old device's loop table read into a newer table.
void Widen(const OldFields& f, const uint8_t* old, uint8_t* to)
{
    // Nothing is cleared here, so bytes of the newer entry outside these six ranges keep what the
    // caller had in them. The address is copied as all 16 bytes, not as a text, so old bytes
    // behind its terminator come along.
    std::memcpy(to, old, 4);
    std::memcpy(to + f.address, old + 4, 16);
    std::memcpy(to + f.port, old + 20, 2);
    std::memcpy(to + f.options, old + 22, 3);
    std::memcpy(to + f.text, old + 28, 32);
    std::memcpy(to + f.field, old + 60, 16);
}

// Only characters before the terminator count, so a colon left over behind a short text is not
// seen. The converters use a colon to tell a long address from a dotted one, which fits the
// 16-byte fields.
bool HasColon(const uint8_t* text, size_t bound) { return std::memchr(text, ':', TextLength(text, bound)) != nullptr; }
bool Empty(const uint8_t* text) { return text[0] == 0; }

bool Parses(int family, const uint8_t* text, size_t bound)
{
    // inet_pton needs a terminated string, and the field may not have one. At most 128 characters
    // go into 129 zeroed bytes, so the last byte is always zero. The 16 output bytes are enough
    // for either family and are thrown away; an empty text parses as neither.
    char t[129] = {};
    std::memcpy(t, text, TextLength(text, bound < 128 ? bound : 128));
    uint8_t out[16];
    return inet_pton(family, t, out) == 1;
}

// The decode channel of a V41 record: the 32-bit channel when it is 1..255,
// else the channel byte; 0 when neither names one.
uint8_t V41Channel(uint32_t wide, uint8_t byte) { return wide >= 1 && wide <= 255 ? uint8_t(wide) : byte; }

int32_t SendOld(int32_t user, uint32_t channel, void* oldRecord)
{
    // The channel travels in front of the record as a 4-byte head, separate from the record that
    // the converter turns into wire form.
    uint8_t head[4];
    ChannelField(user, channel, head);
    return SendRecord(user, 0x40500, head, 4, DEC_CONV_DYNAMIC_DECODE, oldRecord, kDynamicDecodeApi,
                      kDynamicDecodeWire);
}

// The old stand-alone record from a newer one.
int32_t StartDynamicOld(int32_t user, uint32_t channel, const OldFields& f, const uint8_t* record)
{
    uint8_t old[kDynamicDecodeApi];
    Narrow(f, record, old);
    // Narrow carried over the newer record's first word, which is that record's own size. It has
    // to be replaced after the call, as the old record must state its own 76 bytes.
    PutHostU32(old, kDynamicDecodeApi);
    return SendOld(user, channel, old);
}

template <size_t N>
int32_t SetTable(int32_t user, uint32_t command, const uint8_t head[4], const TableForm& f, const Move (&entry)[N],
                 uint32_t entries, const uint8_t* api)
{
    // Head and table go out as one request: the channel in bytes 0 to 3, the wire table from byte
    // 4. For the old table that is 4 + 1048 = 1052 bytes.
    std::vector<uint8_t> request(4 + f.wireSize);
    TableToWire(f, entry, entries, api, request.data() + 4);
    std::memcpy(request.data(), head, 4);
    return Exchange(user, command, request.data(), uint32_t(request.size())) ? Succeed(TRUE) : FALSE;
}

// The first 16 entries of a newer table as the old table (0x40521).
int32_t SetOldTableFrom(int32_t user, const uint8_t head[4], const OldFields& f, uint32_t entrySize,
                        const uint8_t* table)
{
    // Entries past the sixteenth are dropped without an error, so a successful return does not
    // mean that the whole newer table was taken over.
    std::vector<uint8_t> old(kOldTable.apiSize, 0);
    PutHostU32(old.data(), kOldTable.apiSize);
    std::memcpy(old.data() + 4, table + 4, 4);
    for (uint32_t i = 0; i < kOldEntries; ++i) {
        // Both tables have the same 8-byte head but different strides. For V30, entry 1 is read at
        // 8 + 492 = 500 and written at 8 + 76 = 84.
        Narrow(f, table + kHead + i * entrySize, old.data() + kHead + i * kDynamicDecodeApi);
    }
    return SetTable(user, 0x40521, head, kOldTable, kOldEntry, kOldEntries, old.data());
}

// An old device's table (0x40520, length 1048 or 6) into the first 16 entries
// of a newer table; the newer table is neither zeroed nor sized.
int32_t GetOldTableInto(int32_t user, const uint8_t head[4], const OldFields& f, uint32_t entrySize, uint8_t* table)
{
    std::vector<uint8_t> reply(kOldTable.wireSize);
    if (!Exchange(user, 0x40520, head, 4, reply.data(), kOldTable.wireSize)) {
        return FALSE;
    }
    // The first reply word is the device's own big-endian length. It is compared before any
    // decoding, so a table of another layout is refused while the caller's table is still
    // untouched.
    if (GetBe32(reply.data()) != kOldTable.wireSize) {
        return Fail(FLK_ERR_VERSION_MISMATCH, FALSE);
    }
    // The reply is decoded into a scratch table in the old layout first, because Widen reads API
    // offsets and not wire offsets.
    std::vector<uint8_t> old(kOldTable.apiSize, 0);
    TableToApi(kOldTable, kOldEntry, kOldEntries, reply.data(), old.data());
    std::memcpy(table + 4, old.data() + 4, 4);
    for (uint32_t i = 0; i < kOldEntries; ++i) {
        Widen(f, old.data() + kHead + i * kDynamicDecodeApi, table + kHead + i * entrySize);
    }
    return Succeed(TRUE);
}

template <size_t N>
int32_t GetNewTable(int32_t user, uint32_t command, const uint8_t head[4], const TableForm& f, const Move (&entry)[N],
                    uint8_t* table)
{
    std::vector<uint8_t> reply(f.wireSize);
    if (!Exchange(user, command, head, 4, reply.data(), f.wireSize)) {
        return FALSE;
    }
    // The caller's table is cleared only once the exchange has succeeded, so a failed request
    // leaves its former contents in place. The zero fill also covers bytes that no Move writes.
    std::memset(table, 0, f.apiSize);
    PutHostU32(table, f.apiSize);
    TableToApi(f, entry, kEntries, reply.data(), table);
    return Succeed(TRUE);
}

// V41 loop entries (304 bytes from offset 8) and V30 entries (492 bytes).
constexpr uint32_t kV41Entry = 304;

// A V30 loop entry read into a V41 one; false when it has no first address.
bool V30EntryToV41(const uint8_t* v, uint8_t* e)
{
    e[0] = v[0];
    // Any bit in the whole first word sets the flag: bytes 1, 0, 0, 0 give option byte 1 and flag
    // 1.
    e[1] = HostU32(v) != 0 ? 1 : 0;
    e[4] = 0;
    if (!Empty(v + 8)) {
        CopyText(e + 8, 64, v + 8, 16);
    } else if (HasColon(v + 24, 128)) {
        CopyText(e + 8, 64, v + 24, 128);
    } else {
        // The first three fields of the V41 entry are already written at this point, so callers
        // should convert into scratch memory, as the V41 table read does.
        return false;
    }
    std::memcpy(e + 72, v + 152, 2);
    e[74] = v[154];
    // The dotted field wins over the long one when both are filled; ChanInfoV30ToV41 tries them in
    // the opposite order. The last resort at 380 is copied without a test and may be empty.
    if (!Empty(v + 224)) {
        CopyText(e + 144, 64, v + 224, 16);
    } else if (HasColon(v + 240, 128)) {
        CopyText(e + 144, 64, v + 240, 128);
    } else {
        CopyText(e + 144, 64, v + 380, 64);
    }
    std::memcpy(e + 208, v + 368, 2);
    e[210] = v[370];
    // The channel is stored twice, as the byte at 210 and as the 32-bit value at 116, so
    // V41Channel gives the same answer whichever of the two it ends up using. Channel 5 yields 5
    // in both places.
    PutHostU32(e + 116, v[370]);
    std::memcpy(e + 211, v + 371, 7);
    std::memcpy(e + 220, v + 444, 32);
    std::memcpy(e + 252, v + 476, 16);
    return true;
}

// A V41 loop entry as a V30 one; false when it names no channel. The option
// byte and the enable flag become the first word's two low bytes.
bool V41EntryToV30(const uint8_t* e, uint8_t* v)
{
    // For example, a 32-bit value of 300 with channel byte 7 gives 7, while 0 with byte 0 gives 0
    // and rejects the entry before anything is written to v.
    const uint8_t channel = V41Channel(HostU32(e + 116), e[210]);
    if (channel == 0) {
        return false;
    }
    v[0] = e[0];
    v[1] = e[1];
    // The V30 entry must arrive zeroed, since only one of the alternative address fields is filled
    // and the reading side chooses between them by which one is empty.
    if (HasColon(e + 8, 64)) {
        CopyText(v + 24, 128, e + 8, 64);
    } else {
        CopyText(v + 8, 16, e + 8, 64);
    }
    std::memcpy(v + 152, e + 72, 2);
    v[154] = e[74];
    // The second address is sorted by really parsing it, not by looking for a colon. A text with a
    // colon that is not a valid IPv6 address therefore lands in the 64-byte field at 380, not in
    // the one at 240.
    if (Parses(AF_INET, e + 144, 64)) {
        CopyText(v + 224, 16, e + 144, 64);
    } else if (Parses(AF_INET6, e + 144, 64)) {
        CopyText(v + 240, 128, e + 144, 64);
    } else {
        CopyText(v + 380, 64, e + 144, 64);
    }
    std::memcpy(v + 368, e + 208, 2);
    v[370] = channel;
    std::memcpy(v + 371, e + 211, 7);
    std::memcpy(v + 444, e + 220, 32);
    std::memcpy(v + 476, e + 252, 16);
    return true;
}

constexpr uint32_t kChanInfoV30 = kDecChanInfoV30Api, kChanInfoV41 = kDecChanInfoV41Api;

// The old channel information read into the V30 record: the source fields as
// the loop entries widen them, then the status words and the text behind them.
void ChanInfoOldToV30(const uint8_t* o, uint8_t* v)
{
    std::memset(v, 0, kChanInfoV30);
    PutHostU32(v, kChanInfoV30);
    std::memcpy(v + 224, o + 4, 16);
    std::memcpy(v + 368, o + 20, 2);
    std::memcpy(v + 370, o + 22, 3);
    // Unlike Widen, this keeps the three bytes behind the options as well, but in another order:
    // old byte 27 goes to 373, and old bytes 25 and 26 go to 378.
    v[373] = o[27];
    std::memcpy(v + 378, o + 25, 2);
    std::memcpy(v + 444, o + 28, 32);
    std::memcpy(v + 476, o + 60, 16);
    std::memcpy(v + 492, o + 76, 4);
    std::memcpy(v + 496, o + 80, 48);
    std::memcpy(v + 544, o + 128, 128);
}

// The V30 channel information as the V41 record (by-address source).
void ChanInfoV30ToV41(const uint8_t* v, uint8_t* e)
{
    std::memset(e, 0, kChanInfoV41);
    PutHostU32(e, kChanInfoV41);
    // Presumes an address and takes the mark back in the last branch below, when none of the three
    // V30 address fields holds a usable text. Apart from the first word, the source fields lie 4
    // bytes higher than in a V41 loop entry, for example the port at 212 against 208.
    e[4] = 1;
    e[8] = v[4];
    if (!Empty(v + 8)) {
        CopyText(e + 12, 64, v + 8, 16);
    } else {
        CopyText(e + 12, 64, v + 24, 128);
    }
    std::memcpy(e + 76, v + 152, 2);
    e[78] = v[154];
    if (HasColon(v + 240, 128)) {
        CopyText(e + 148, 64, v + 240, 128);
    } else if (!Empty(v + 224)) {
        CopyText(e + 148, 64, v + 224, 16);
    } else if (!Empty(v + 380)) {
        CopyText(e + 148, 64, v + 380, 64);
    } else {
        e[4] = 0;
    }
    std::memcpy(e + 212, v + 368, 2);
    e[214] = v[370];
    PutHostU32(e + 120, v[370]);
    std::memcpy(e + 215, v + 371, 6);
    std::memcpy(e + 224, v + 444, 32);
    std::memcpy(e + 256, v + 476, 16);
    // The status block is one run of 338 bytes, V30 492 to 829 onto V41 308 to 645, as the fields
    // have the same order and spacing in both. The next copy keeps the same distance of 184 and
    // skips two bytes in between. After a read from an old device only the first 180 bytes can be
    // non-zero.
    std::memcpy(e + 308, v + 492, 4 + 48 + 128 + 4 + 2 + 2 + 144 + 1 + 4 + 1);
    std::memcpy(e + 648, v + 832, 32);
}

}  // namespace

extern "C" {

int32_t FLK_MatrixStartDynamic(int32_t lUserID, uint32_t dwChannel, void* lpSource)
{
    if (!Checked(lUserID)) {
        return FALSE;
    }
    if (lpSource == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    return SendOld(lUserID, dwChannel, lpSource);
}

int32_t FLK_MatrixStartDynamic_V30(int32_t lUserID, uint32_t dwChannel, void* lpSource)
{
    if (!Checked(lUserID)) {
        return FALSE;
    }
    // The size word is checked before the version, because the fallback reads the record at fixed
    // offsets up to byte 491 and relies on the caller having passed a full V30 record.
    if (lpSource == nullptr || HostU32(lpSource) != kDynamicDecodeV30Api) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    if (DeviceVersion(lUserID) < kVersionV30) {
        return StartDynamicOld(lUserID, dwChannel, kV30Old, static_cast<const uint8_t*>(lpSource));
    }
    uint8_t head[4];
    ChannelField(lUserID, dwChannel, head);
    return SendRecord(lUserID, 0x40534, head, 4, DEC_CONV_DYNAMIC_DECODE_V30, lpSource, kDynamicDecodeV30Api,
                      kDynamicDecodeV30Wire);
}

int32_t FLK_MatrixStartDynamic_EX(int32_t lUserID, uint32_t dwChannel, void* lpSource)
{
    if (!Checked(lUserID)) {
        return FALSE;
    }
    if (lpSource == nullptr || HostU32(lpSource) != kDynamicDecodeExApi) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    // The fallback comes before the head is built, because SendOld encodes the channel itself with
    // ChannelField, whereas the EX command takes the ChannelByte form.
    if (DeviceVersion(lUserID) < kVersionV30) {
        return StartDynamicOld(lUserID, dwChannel, kExOld, static_cast<const uint8_t*>(lpSource));
    }
    uint8_t head[4];
    ChannelByte(dwChannel, head);
    return SendRecord(lUserID, 0x219051, head, 4, DEC_CONV_DYNAMIC_DECODE_EX, lpSource, kDynamicDecodeExApi,
                      kDynamicDecodeExWire);
}

int32_t FLK_MatrixStartDynamic_V41(int32_t lUserID, uint32_t dwChannel, void* lpSource)
{
    if (!Checked(lUserID)) {
        return FALSE;
    }
    if (lpSource == nullptr || HostU32(lpSource) != kDynamicDecodeV41Size) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    const uint8_t* r = static_cast<const uint8_t*>(lpSource);
    // A source of kind 2 has no V30 form, so it is refused here instead of being turned into an
    // address record further down.
    if ((r[4] == 3 && !DynamicMode3(lUserID)) || (r[4] == 2 && !V41Channels(lUserID))) {
        return Fail(FLK_ERR_NOT_SUPPORT, FALSE);
    }
    if (V41Channels(lUserID)) {
        uint8_t head[4];
        PutBe32(head, dwChannel);
        return SendRecord(lUserID, 0x119001, head, 4, DEC_CONV_DYNAMIC_DECODE_V41, lpSource, kDynamicDecodeV41Size,
                          kDynamicDecodeV41Size);
    }
    // Zeroed because CopyText adds no terminators and only one field of each address pair is
    // filled. The V30 export called at the end checks the size word set here, and narrows the
    // record once more when the device is older than V30.
    uint8_t v30[kDynamicDecodeV30Api] = {};
    PutHostU32(v30, kDynamicDecodeV30Api);
    v30[4] = r[8];
    if (HasColon(r + 12, 64)) {
        CopyText(v30 + 24, 64, r + 12, 64);
    } else {
        CopyText(v30 + 8, 16, r + 12, 64);
    }
    std::memcpy(v30 + 152, r + 76, 2);
    v30[154] = r[78];
    if (Parses(AF_INET, r + 148, 64)) {
        CopyText(v30 + 224, 16, r + 148, 64);
    } else if (Parses(AF_INET6, r + 148, 64)) {
        CopyText(v30 + 240, 64, r + 148, 64);
    } else {
        CopyText(v30 + 380, 64, r + 148, 64);
    }
    std::memcpy(v30 + 368, r + 212, 2);
    v30[370] = V41Channel(HostU32(r + 120), r[214]);
    // The V30 record has only the channel byte, so a 32-bit channel above 255 survives only if
    // byte 214 names a channel too. Without either one nothing is sent.
    if (v30[370] == 0) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    std::memcpy(v30 + 371, r + 215, 6);
    std::memcpy(v30 + 444, r + 224, 32);
    std::memcpy(v30 + 476, r + 256, 16);
    return FLK_MatrixStartDynamic_V30(lUserID, dwChannel, v30);
}

int32_t FLK_MatrixStopDynamic(int32_t lUserID, uint32_t dwChannel)
{
    if (!Checked(lUserID)) {
        return FALSE;
    }
    uint8_t head[4];
    ChannelField(lUserID, dwChannel, head);
    return Exchange(lUserID, 0x40501, head, 4) ? Succeed(TRUE) : FALSE;
}

int32_t FLK_MatrixSetLoopDecChanInfo(int32_t lUserID, uint32_t dwChannel, void* lpTable)
{
    if (!Checked(lUserID)) {
        return FALSE;
    }
    if (lpTable == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    uint8_t head[4];
    ChannelField(lUserID, dwChannel, head);
    return SetTable(lUserID, 0x40521, head, kOldTable, kOldEntry, kOldEntries, static_cast<uint8_t*>(lpTable));
}

int32_t FLK_MatrixGetLoopDecChanInfo(int32_t lUserID, uint32_t dwChannel, void* lpTable)
{
    if (!Checked(lUserID)) {
        return FALSE;
    }
    uint8_t head[4];
    ChannelField(lUserID, dwChannel, head);
    std::vector<uint8_t> reply(kOldTable.wireSize);
    if (!Exchange(lUserID, 0x40520, head, 4, reply.data(), kOldTable.wireSize)) {
        return FALSE;
    }
    // The table pointer is tested after the exchange, so a failed request is reported ahead of a
    // null table.
    if (lpTable == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    uint8_t* table = static_cast<uint8_t*>(lpTable);
    PutHostU32(table, kOldTable.apiSize);
    TableToApi(kOldTable, kOldEntry, kOldEntries, reply.data(), table);
    return Succeed(TRUE);
}

int32_t FLK_MatrixSetLoopDecChanInfo_V30(int32_t lUserID, uint32_t dwChannel, void* lpTable)
{
    if (!Checked(lUserID)) {
        return FALSE;
    }
    if (lpTable == nullptr || HostU32(lpTable) != kV30Table.apiSize) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    const uint8_t* table = static_cast<const uint8_t*>(lpTable);
    uint8_t head[4];
    ChannelField(lUserID, dwChannel, head);
    if (DeviceVersion(lUserID) < kVersionV30) {
        return SetOldTableFrom(lUserID, head, kV30Old, kV30Table.apiEntry, table);
    }
    return SetTable(lUserID, 0x40536, head, kV30Table, kV30Entry, kEntries, table);
}

int32_t FLK_MatrixGetLoopDecChanInfo_V30(int32_t lUserID, uint32_t dwChannel, void* lpTable)
{
    if (!Checked(lUserID)) {
        return FALSE;
    }
    if (lpTable == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    uint8_t head[4];
    ChannelField(lUserID, dwChannel, head);
    uint8_t* table = static_cast<uint8_t*>(lpTable);
    // The two branches treat the caller's memory differently. An old device fills parts of the
    // first 16 entries and leaves the size word alone; a newer one has the table cleared, sized
    // and filled in full.
    if (DeviceVersion(lUserID) < kVersionV30) {
        return GetOldTableInto(lUserID, head, kV30Old, kV30Table.apiEntry, table);
    }
    return GetNewTable(lUserID, 0x40535, head, kV30Table, kV30Entry, table);
}

int32_t FLK_MatrixSetLoopDecChanInfo_EX(int32_t lUserID, uint32_t dwChannel, void* lpTable)
{
    if (!Checked(lUserID)) {
        return FALSE;
    }
    if (lpTable == nullptr || HostU32(lpTable) != kExTable.apiSize) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    const uint8_t* table = static_cast<const uint8_t*>(lpTable);
    uint8_t head[4];
    ChannelByte(dwChannel, head);
    if (DeviceVersion(lUserID) < kVersionV30) {
        return SetOldTableFrom(lUserID, head, kExOld, kExTable.apiEntry, table);
    }
    return SetTable(lUserID, 0x219052, head, kExTable, kExEntry, kEntries, table);
}

int32_t FLK_MatrixGetLoopDecChanInfo_EX(int32_t lUserID, uint32_t dwChannel, void* lpTable)
{
    if (!Checked(lUserID)) {
        return FALSE;
    }
    if (lpTable == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    uint8_t head[4];
    ChannelByte(dwChannel, head);
    uint8_t* table = static_cast<uint8_t*>(lpTable);
    if (DeviceVersion(lUserID) < kVersionV30) {
        return GetOldTableInto(lUserID, head, kExOld, kExTable.apiEntry, table);
    }
    return GetNewTable(lUserID, 0x219053, head, kExTable, kExEntry, table);
}

int32_t FLK_MatrixSetLoopDecChanInfo_V41(int32_t lUserID, uint32_t dwChannel, void* lpTable)
{
    if (!Checked(lUserID)) {
        return FALSE;
    }
    if (lpTable == nullptr || HostU32(lpTable) != kLoopDecChanInfoV41Size) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    if (V41Channels(lUserID)) {
        uint8_t head[4];
        PutBe32(head, dwChannel);
        return SendRecord(lUserID, 0x119003, head, 4, DEC_CONV_LOOP_SET_V41, lpTable, kLoopDecChanInfoV41Size,
                          kLoopDecChanInfoV41Size);
    }
    const uint8_t* v41 = static_cast<const uint8_t*>(lpTable);
    // The whole table is converted before the V30 export sends anything, so one entry without a
    // channel rejects the call and leaves the device's table as it was. Entry 1 goes from 8 + 304
    // = 312 to 8 + 492 = 500.
    std::vector<uint8_t> v30(kV30Table.apiSize, 0);
    PutHostU32(v30.data(), kV30Table.apiSize);
    std::memcpy(v30.data() + 4, v41 + 4, 4);
    for (uint32_t i = 0; i < kEntries; ++i) {
        if (!V41EntryToV30(v41 + kHead + i * kV41Entry, v30.data() + kHead + i * kV30Table.apiEntry)) {
            return Fail(FLK_ERR_PARAMETER, FALSE);
        }
    }
    return FLK_MatrixSetLoopDecChanInfo_V30(lUserID, dwChannel, v30.data());
}

int32_t FLK_MatrixGetLoopDecChanInfo_V41(int32_t lUserID, uint32_t dwChannel, void* lpTable)
{
    if (!Checked(lUserID)) {
        return FALSE;
    }
    if (lpTable == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    // Cleared before the device is asked, so when the fallback below fails the caller finds zeros,
    // the size word included, and not its former contents.
    std::memset(lpTable, 0, kLoopDecChanInfoV41Size);
    if (V41Channels(lUserID)) {
        uint8_t head[4];
        PutBe32(head, dwChannel);
        return ReadRecord(lUserID, 0x119002, head, 4, DEC_CONV_LOOP_GET_V41, lpTable, kLoopDecChanInfoV41Size,
                          kLoopDecChanInfoV41Size);
    }
    // The zero fill matters on a device older than V30, where the V30 read writes only parts of
    // the first 16 entries; the rest would otherwise be undefined input for V30EntryToV41.
    std::vector<uint8_t> v30(kV30Table.apiSize, 0);
    PutHostU32(v30.data(), kV30Table.apiSize);
    if (FLK_MatrixGetLoopDecChanInfo_V30(lUserID, dwChannel, v30.data()) != TRUE) {
        return FALSE;
    }
    std::vector<uint8_t> v41(kLoopDecChanInfoV41Size, 0);
    PutHostU32(v41.data(), kLoopDecChanInfoV41Size);
    std::memcpy(v41.data() + 4, v30.data() + 4, 4);
    for (uint32_t i = 0; i < kEntries; ++i) {
        if (!V30EntryToV41(v30.data() + kHead + i * kV30Table.apiEntry, v41.data() + kHead + i * kV41Entry)) {
            return Fail(FLK_ERR_PARAMETER, FALSE);
        }
    }
    std::memcpy(lpTable, v41.data(), v41.size());
    return Succeed(TRUE);
}

int32_t FLK_MatrixSetLoopDecChanEnable(int32_t lUserID, uint32_t dwChannel, uint32_t dwEnable)
{
    return SetChannelValue(lUserID, 0x40522, dwChannel, dwEnable);
}

int32_t FLK_MatrixGetLoopDecChanEnable(int32_t lUserID, uint32_t dwChannel, uint32_t* lpEnable)
{
    return GetChannelValue(lUserID, 0x40523, dwChannel, lpEnable, false);
}

int32_t FLK_MatrixGetLoopDecEnable(int32_t lUserID, uint32_t* lpEnable)
{
    if (!Checked(lUserID)) {
        return FALSE;
    }
    uint8_t reply[4];
    if (!Exchange(lUserID, 0x40524, nullptr, 0, reply, 4)) {
        return FALSE;
    }
    // The output is optional: with a null pointer the exchange still takes place and its success
    // is still reported.
    if (lpEnable != nullptr) {
        *lpEnable = GetBe32(reply);
    }
    return Succeed(TRUE);
}

int32_t FLK_MatrixGetDecChanInfo(int32_t lUserID, uint32_t dwChannel, void* lpInfo)
{
    if (!Checked(lUserID)) {
        return FALSE;
    }
    if (lpInfo == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    uint8_t head[4];
    ChannelField(lUserID, dwChannel, head);
    return ReadRecord(lUserID, 0x40519, head, 4, DEC_CONV_CHAN_INFO, lpInfo, kDecChanInfoApi, kDecChanInfoWire);
}

int32_t FLK_MatrixGetDecChanInfo_V30(int32_t lUserID, uint32_t dwChannel, void* lpInfo)
{
    if (!Checked(lUserID)) {
        return FALSE;
    }
    if (lpInfo == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    uint8_t head[4];
    ChannelField(lUserID, dwChannel, head);
    if (DeviceVersion(lUserID) >= kVersionV30) {
        return ReadRecord(lUserID, 0x40537, head, 4, DEC_CONV_CHAN_INFO_V30, lpInfo, kDecChanInfoV30Api,
                          kDecChanInfoV30Wire);
    }
    // The old record is read into a local buffer, so on this path the caller's record is written
    // only after the read has succeeded.
    uint8_t old[kDecChanInfoApi];
    if (ReadRecord(lUserID, 0x40519, head, 4, DEC_CONV_CHAN_INFO, old, kDecChanInfoApi, kDecChanInfoWire) != TRUE) {
        return FALSE;
    }
    ChanInfoOldToV30(old, static_cast<uint8_t*>(lpInfo));
    return TRUE;
}

int32_t FLK_MatrixGetDecChanInfo_V41(int32_t lUserID, uint32_t dwChannel, void* lpInfo)
{
    if (!Checked(lUserID)) {
        return FALSE;
    }
    if (lpInfo == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    if (V41Channels(lUserID)) {
        uint8_t head[4];
        PutBe32(head, dwChannel);
        return ReadRecord(lUserID, 0x119004, head, 4, DEC_CONV_CHAN_INFO_V41, lpInfo, kDecChanInfoV41Api,
                          kDecChanInfoV41Wire, true);
    }
    // The V30 read may change the last error on its way. After a successful fallback the number
    // from before is put back; after a failed one the error of the inner call stays for the caller
    // to read.
    const uint32_t before = GetLastErrorNumber();
    std::vector<uint8_t> v30(kChanInfoV30, 0);
    if (FLK_MatrixGetDecChanInfo_V30(lUserID, dwChannel, v30.data()) != TRUE) {
        return FALSE;
    }
    ChanInfoV30ToV41(v30.data(), static_cast<uint8_t*>(lpInfo));
    SetLastErrorNumber(before);
    return TRUE;
}

}  // extern "C"
