// The video platform's tables and commands: the sub-system table and the
// decoding sub-systems' join tables by device version, code splitters, alarm
// display, switching, the united matrices and the configuration file.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "ExportFrame.h"
#include "KeepLastError.h"
#include "MatrixBodyExchange.h"
#include "FlkVideoPlatform.h"
#include "LoopTableForm.h"
#include "base/globalcontrol/LastError.h"
#include "base/usercontrol/CommandWithUser.h"
#include "module/config/engine/ConvSpan.h"
#include "module/config/matrix/MatrixObjects.h"
#include "module/config/matrix/SubSystemCfg.h"

using namespace flkexport;

namespace {

// Compared by >=, so a device at exactly one of these versions already gets the newer command and
// layout.
constexpr uint32_t kVersionV40 = 0x040028C1, kVersionV41 = 0x04012E05;
// Both forms are a length word, eighty entries and eight closing bytes: 4 + 80 * 672 + 8 = 53772
// for the caller and 4 + 80 * 312 + 8 = 24972 on the wire.
constexpr uint32_t kSubSystemApi = 53772, kSubSystemWire = 24972;
// The first of these is 4 + 80 * 44 + 8 = 3532 bytes. Each join table has one size for both caller
// and wire, so a matching reply is copied whole and not field by field.
constexpr uint32_t kJoinSize = 3532, kJoinV40Size = 12532, kJoinV41Size = 85492;
constexpr uint32_t kLoopPlanApi = 31512, kLoopPlanWire = 16152;
// The 120 bytes between the two sizes come from the one address in the record, which takes a
// 144-byte slot for the caller and 24 bytes on the wire.
constexpr uint32_t kSplitterApi = 220, kSplitterWire = 100;
constexpr uint32_t kShowModeSize = 20;
// The thirteen entries sit between a length word and 32 closing bytes: 2168 - 36 = 2132 is 13 *
// 164, and 608 - 36 = 572 is 13 * 44.
constexpr uint32_t kUnitedOneApi = 2168, kUnitedOneWire = 608, kUnitedOneEntries = 13;
// Eight entries again lie between a length word and 32 closing bytes: 4 + 8 * 692 + 32 = 5572 and
// 4 + 8 * 332 + 32 = 2692. The request has its own size because a write sends far more bytes than
// the table fills.
constexpr uint32_t kUnitedApi = 5572, kUnitedWire = 2692, kUnitedRequest = 24972;
constexpr uint32_t kSpanSize = 64, kSwitchSize = 36;
constexpr uint32_t kConfigFileHead = 16;

uint8_t* Bytes(void* p) { return static_cast<uint8_t*>(p); }

// The platform's IPv4 form: the text a.b.c.d travels as the bytes d, c, b, a;
// a text that does not read as four numbers below 256 travels as 0.
void IpTextToWire(const uint8_t* text16, uint8_t* wire4)
{
    // One byte more than the field, so a text that fills all 16 bytes without a terminator still
    // ends before sscanf reads it.
    char text[17] = {};
    std::memcpy(text, text16, 16);
    unsigned v[4];
    char tail = 0;
    // Cleared before parsing, so a refused text leaves 0 on the wire; no error is raised for it.
    std::memset(wire4, 0, 4);
    // The trailing %c catches anything after the fourth number: sscanf then returns 5 instead of
    // 4, so a text with a stray letter or space at its end travels as 0.
    if (std::sscanf(text, "%u.%u.%u.%u%c", &v[0], &v[1], &v[2], &v[3], &tail) == 4 && v[0] < 256 && v[1] < 256 &&
        v[2] < 256 && v[3] < 256) {
        // The first number takes the lowest byte and the big-endian store puts that byte last: 1,
        // 2, 3 and 4 become 0x04030201 and go out as 04 03 02 01.
        PutBe32(wire4, v[0] | v[1] << 8 | v[2] << 16 | v[3] << 24);
    }
}

// The reverse of IpTextToWire, except that four zero bytes come back as four zeros with dots and
// not as an empty text. All 16 bytes of text16 are written.
void IpWireToText(const uint8_t* wire4, uint8_t* text16)
{
    char text[32];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", wire4[3], wire4[2], wire4[1], wire4[0]);
    std::memset(text16, 0, 16);
    // Four numbers below 256 and three dots take at most 15 characters, so the zero fill leaves a
    // terminator.
    std::memcpy(text16, text, std::strlen(text) < 16 ? std::strlen(text) : 15);
}

// One field of a record converted by the exports themselves.
enum class Kind { Copy, Swap16, Swap32, Ip };
// Offsets count from the start of the record or entry. The kinds other than Copy have a fixed
// width, so their len is 0 and is not read.
struct Field {
    Kind kind;
    uint32_t api, wire, len;   // len: bytes copied (Copy only)
};

// Walks one table in either direction, so reading and writing share the same offsets. Bytes that
// no row names keep what they held, so callers clear the destination first. Neither side is const
// because toApi decides which one is written; the two must not overlap.
void ConvertFields(const Field* fields, size_t n, uint8_t* api, uint8_t* wire, bool toApi)
{
    for (size_t i = 0; i < n; ++i) {
        const Field& f = fields[i];
        uint8_t* a = api + f.api;
        uint8_t* w = wire + f.wire;
        switch (f.kind) {
        case Kind::Copy:
            std::memcpy(toApi ? a : w, toApi ? w : a, f.len);
            break;
        case Kind::Swap16:
            if (toApi) {
                PutHost<uint16_t>(a, GetBe16(w));
            } else {
                PutBe16(w, GetHost<uint16_t>(a));
            }
            break;
        case Kind::Swap32:
            if (toApi) {
                PutHost<uint32_t>(a, GetBe32(w));
            } else {
                PutBe32(w, GetHost<uint32_t>(a));
            }
            break;
        // Only 16 text bytes and 4 wire bytes are touched; the rest of each address slot is not
        // carried in either direction.
        case Kind::Ip:
            if (toApi) {
                IpWireToText(w, a);
            } else {
                IpTextToWire(a, w);
            }
            break;
        }
    }
}

// Takes the table by reference to its array, so the row count is deduced and cannot disagree with
// the table.
template <size_t N>
void Convert(const Field (&fields)[N], uint8_t* api, uint8_t* wire, bool toApi)
{
    ConvertFields(fields, N, api, wire, toApi);
}

// Sub-system table entry: API 672, wire 312.
constexpr Field kSubSystemEntry[] = {
    {Kind::Copy, 0, 0, 8},      {Kind::Ip, 8, 8, 0},        {Kind::Swap16, 152, 32, 0}, {Kind::Copy, 154, 34, 4},
    {Kind::Copy, 158, 38, 2},   {Kind::Ip, 160, 40, 0},     {Kind::Ip, 304, 64, 0},     {Kind::Copy, 448, 88, 32},
    {Kind::Copy, 480, 120, 16}, {Kind::Copy, 496, 136, 64}, {Kind::Copy, 560, 200, 64}, {Kind::Copy, 624, 264, 48},
};
// The last row ends the entry on both sides: 624 + 48 = 672 and 264 + 48 = 312. The three
// addresses account for 120 bytes each of the 360 between the two sizes.
constexpr uint32_t kSubSystemEntryApi = 672, kSubSystemEntryWire = 312, kSubSystemEntries = 80;

// United matrix table entry: API 692, wire 332.
constexpr Field kUnitedEntry[] = {
    {Kind::Copy, 0, 0, 12},     {Kind::Ip, 12, 12, 0},      {Kind::Swap16, 156, 36, 0}, {Kind::Copy, 158, 38, 4},
    {Kind::Copy, 162, 42, 2},   {Kind::Ip, 164, 44, 0},     {Kind::Ip, 308, 68, 0},     {Kind::Copy, 452, 92, 32},
    {Kind::Copy, 484, 124, 16}, {Kind::Copy, 500, 140, 64}, {Kind::Copy, 564, 204, 64}, {Kind::Copy, 628, 268, 48},
    {Kind::Copy, 676, 316, 16},
};
// The rows are those of the sub-system entry shifted by four bytes, since the leading copy is 12
// bytes and not 8, with 16 more at the end: 672 + 4 + 16 = 692.
constexpr uint32_t kUnitedEntryApi = 692, kUnitedEntryWire = 332, kUnitedEntries = 8;

// Starts at offset 4 because the length words differ, 220 against 100, and the functions write the
// one for the side they fill.
constexpr Field kSplitter[] = {
    {Kind::Ip, 4, 4, 0},       {Kind::Swap16, 148, 28, 0}, {Kind::Copy, 150, 30, 4},  {Kind::Copy, 154, 34, 2},
    {Kind::Copy, 156, 36, 32}, {Kind::Copy, 188, 68, 16},  {Kind::Copy, 204, 84, 2},  {Kind::Copy, 206, 86, 12},
    {Kind::Copy, 218, 98, 2},
};
// Cut into other pieces than kSplitter at its end, but the bytes covered are the same: caller 204
// to 219 go with wire 84 to 99 in both tables.
constexpr Field kAssociate[] = {
    {Kind::Ip, 4, 4, 0},       {Kind::Swap16, 148, 28, 0}, {Kind::Copy, 150, 30, 4},  {Kind::Copy, 154, 34, 2},
    {Kind::Copy, 156, 36, 32}, {Kind::Copy, 188, 68, 16},  {Kind::Copy, 204, 84, 1},  {Kind::Copy, 205, 85, 14},
    {Kind::Copy, 219, 99, 1},
};
// Associated decoding: API 520, wire 280 (its size first).
constexpr Field kAssociatedDecoding[] = {
    {Kind::Copy, 4, 4, 1},      {Kind::Swap16, 6, 6, 0},    {Kind::Copy, 8, 8, 9},      {Kind::Swap32, 20, 20, 0},
    {Kind::Copy, 24, 24, 4},    {Kind::Ip, 28, 28, 0},      {Kind::Swap16, 172, 52, 0}, {Kind::Copy, 174, 54, 70},
    {Kind::Ip, 244, 124, 0},    {Kind::Swap16, 388, 148, 0}, {Kind::Copy, 390, 150, 3}, {Kind::Copy, 398, 158, 2},
    {Kind::Copy, 464, 224, 32}, {Kind::Copy, 496, 256, 24},
};
// Apart from the unused parts of the address slots, caller bytes 5, 17 to 19, 393 to 397 and 400
// to 463 have no row, so they are not sent and their places on the wire stay zero.
constexpr uint32_t kAssociatedDecodingApi = 520, kAssociatedDecodingWire = 280;

// Offsets are equal on both sides; only the two-byte field at 6 changes byte order. Bytes 5 and 17
// to 19 have no row and are not carried.
constexpr Field kShowMode[] = {
    {Kind::Copy, 4, 4, 1}, {Kind::Swap16, 6, 6, 0}, {Kind::Copy, 8, 8, 8}, {Kind::Copy, 16, 16, 1},
};
// Starts at offset 0 because this record has no length word: its first four bytes are an ordinary
// field. The rows cover all 36 bytes.
constexpr Field kSwitch[] = {
    {Kind::Swap32, 0, 0, 0},  {Kind::Swap32, 4, 4, 0}, {Kind::Copy, 8, 8, 2},   {Kind::Swap16, 10, 10, 0},
    {Kind::Swap32, 12, 12, 0}, {Kind::Copy, 16, 16, 19}, {Kind::Copy, 35, 35, 1},
};

// A loop plan entry is the decode channels' V30 loop entry with these fields
// in place of its unused ones.
constexpr matrix::loop::Move kLoopPlanExtra[] = {
    {matrix::loop::Kind::Bytes, 5, 5, 3},
    {matrix::loop::Kind::Bytes, 155, 35, 68},
    {matrix::loop::Kind::Bytes, 223, 103, 1},
};
// Buffers here are sized with this file's constants while the shared table does the walking, so a
// change to the V30 sizes has to stop the build before it can run past a buffer.
static_assert(matrix::loop::kV30Table.apiSize == kLoopPlanApi && matrix::loop::kV30Table.wireSize == kLoopPlanWire,
              "loop plan table");

void LoopPlanToWire(const uint8_t* api, uint8_t* wire)
{
    using namespace matrix::loop;
    // The shared V30 rows run first and the extra rows are laid over them, so on a byte that both
    // touch the extra row decides.
    TableToWire(kV30Table, kV30Entry, kEntries, api, wire);
    for (uint32_t i = 0; i < kEntries; ++i) {
        // Entry i starts i entry lengths after the head, counted with each side's own entry
        // length.
        EntryToWire(kLoopPlanExtra, api + kHead + i * kV30Table.apiEntry, wire + kHead + i * kV30Table.wireEntry);
    }
}

// Mirror of LoopPlanToWire: the same two passes in the same order, with source and destination
// exchanged. The caller's buffer must hold kLoopPlanApi bytes.
void LoopPlanToApi(const uint8_t* wire, uint8_t* api)
{
    using namespace matrix::loop;
    TableToApi(kV30Table, kV30Entry, kEntries, wire, api);
    for (uint32_t i = 0; i < kEntries; ++i) {
        EntryToApi(kLoopPlanExtra, wire + kHead + i * kV30Table.wireEntry, api + kHead + i * kV30Table.apiEntry);
    }
}

// wire must hold kSubSystemWire bytes; the caller has GetChecked confirm that before it converts.
void SubSystemToApi(const uint8_t* wire, uint8_t* api)
{
    std::memset(api, 0, kSubSystemApi);
    PutHost<uint32_t>(api, kSubSystemApi);
    // Convert takes both sides as writable and wire is const, so the rows read from a copy.
    std::vector<uint8_t> w(wire, wire + kSubSystemWire);
    for (uint32_t i = 0; i < kSubSystemEntries; ++i) {
        Convert(kSubSystemEntry, api + 4 + kSubSystemEntryApi * i, w.data() + 4 + kSubSystemEntryWire * i, true);
    }
    // The closing eight bytes start right after the entries, at 4 + 80 * 672 = 53764 and 4 + 80 *
    // 312 = 24964, and move without a change of byte order.
    std::memcpy(api + 53764, wire + 24964, 8);
}

// api is only read; it is not const because Convert takes both sides as writable.
void SubSystemToWire(uint8_t* api, uint8_t* wire)
{
    std::memset(wire, 0, kSubSystemWire);
    // The length word comes from the constant, so whatever the caller left in the first four bytes
    // of its table is ignored.
    PutBe32(wire, kSubSystemWire);
    for (uint32_t i = 0; i < kSubSystemEntries; ++i) {
        Convert(kSubSystemEntry, api + 4 + kSubSystemEntryApi * i, wire + 4 + kSubSystemEntryWire * i, false);
    }
    std::memcpy(wire + 24964, api + 53764, 8);
}

// The channel or index as one byte and three zero bytes.
std::vector<uint8_t> ByteForm(uint32_t v, size_t size)
{
    std::vector<uint8_t> body(size, 0);
    // Only the low byte of v survives: 5 goes out as 05 00 00 00, while 256 would go out as 0 with
    // no error. Bytes past the fourth are left for the calling function to fill.
    body[0] = uint8_t(v);
    return body;
}

// A fixed-size reply into a buffer of its size; 6 when it is not all there.
bool GetFixed(int32_t user, uint32_t command, const std::vector<uint8_t>& body, uint32_t timeout,
              std::vector<uint8_t>& reply)
{
    // The size of reply is both the room offered and the length demanded, so callers must size it
    // before the call.
    uint32_t got = 0;
    if (!Exchange(user, command, body, timeout, reply.data(), uint32_t(reply.size()), &got)) {
        return false;
    }
    // With 100 bytes expected, a reply of 96 fails here instead of being converted with zeros in
    // its tail.
    if (got != reply.size()) {
        SetLastErrorNumber(FLK_ERR_VERSION_MISMATCH);
        return false;
    }
    return true;
}

// As GetFixed, for the records whose first word is their length: a reply of
// the right size whose length word says otherwise is not the record (6).
bool GetChecked(int32_t user, uint32_t command, const std::vector<uint8_t>& body, uint32_t timeout,
                std::vector<uint8_t>& reply)
{
    if (!GetFixed(user, command, body, timeout, reply)) {
        return false;
    }
    // Needs a reply of at least four bytes. The byte count alone would let another record of equal
    // size through.
    if (GetBe32(reply.data()) != reply.size()) {
        SetLastErrorNumber(FLK_ERR_VERSION_MISMATCH);
        return false;
    }
    return true;
}

// The user is looked up only once the library has started. The functions test this before their
// pointers, so a call with both a bad user and a null pointer is refused for the user.
bool Ready(int32_t user) { return Started() && UserLoggedIn(user); }

}  // namespace

extern "C" {

// lpTable must have room for all 53772 bytes; its size is neither asked for nor checked.
int32_t FLK_MatrixGetSubSystemInfo(int32_t lUserID, void* lpTable)
{
    if (!Ready(lUserID)) {
        return FALSE;
    }
    if (lpTable == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    // Cleared before the request, so a failed exchange or a refused reply leaves zeros and not the
    // caller's former table.
    std::memset(lpTable, 0, kSubSystemApi);
    std::vector<uint8_t> reply(kSubSystemWire, 0);
    if (!GetChecked(lUserID, 0x40550, {}, 30000, reply)) {
        return FALSE;
    }
    SubSystemToApi(reply.data(), Bytes(lpTable));
    return Succeed(TRUE);
}

// Sends the table as a whole, including entries the caller left zero, so changing one entry means
// reading the table first and sending all of it back.
int32_t FLK_MatrixSetSubSystemInfo(int32_t lUserID, void* lpTable)
{
    if (!Ready(lUserID)) {
        return FALSE;
    }
    if (lpTable == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    std::vector<uint8_t> body(kSubSystemWire, 0);
    SubSystemToWire(Bytes(lpTable), body.data());
    return Exchange(lUserID, 0x40551, body, 30000, nullptr, 0) ? Succeed(TRUE) : FALSE;
}

// The caller's layout is the same for every device, and the version decides how it is filled: a
// newer device's reply is converted in one step, an older one's goes through an intermediate
// table.
int32_t FLK_MatrixGetSubSystemInfo_V40(int32_t lUserID, void* lpTable)
{
    if (!Ready(lUserID)) {
        return FALSE;
    }
    if (lpTable == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    std::memset(lpTable, 0, kSubSystemV40ExApi);
    const ApiSpan out{Bytes(lpTable), kSubSystemV40ExApi};
    if (GetUserCtrl()->GetDevVersionByIndex(lUserID) >= kVersionV40) {
        std::vector<uint8_t> reply(kSubSystemV40ExWire, 0);
        uint32_t got = 0;
        if (!Exchange(lUserID, 0x111320, {}, 30000, reply.data(), kSubSystemV40ExWire, &got)) {
            return FALSE;
        }
        // The span carries the bytes received and not the buffer's size, so the converter is told
        // how much of the reply is real.
        return ConvertSubSystemInfoV40Ex(WireSpan{reply.data(), got}, out, 1) == 0 ? Succeed(TRUE) : FALSE;
    }
    std::vector<uint8_t> reply(kSubSystemV40Wire, 0), mid(kSubSystemV40Api, 0);
    uint32_t got = 0;
    // The same command as in FLK_MatrixGetSubSystemInfo, read here with the room and the layout of
    // the V40 record.
    if (!Exchange(lUserID, 0x40550, {}, 30000, reply.data(), kSubSystemV40Wire, &got)) {
        return FALSE;
    }
    // Wire to mid, then mid to the caller's form. The || keeps the second step from running on a
    // mid that the first failed to fill.
    if (ConvertSubSystemInfoV40(WireSpan{reply.data(), got}, ApiSpan{mid.data(), mid.size()}, 1) != 0 ||
        AdaptSubSystemInfoV40(ApiSpan{mid.data(), mid.size()}, out, 1) != 0) {
        return FALSE;
    }
    return Succeed(TRUE);
}

// Nothing is sent unless the conversion succeeds, so a table that cannot be converted causes no
// exchange at all.
int32_t FLK_MatrixSetSubSystemInfo_V40(int32_t lUserID, void* lpTable)
{
    if (!Ready(lUserID)) {
        return FALSE;
    }
    if (lpTable == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    const ApiSpan in{Bytes(lpTable), kSubSystemV40ExApi};
    if (GetUserCtrl()->GetDevVersionByIndex(lUserID) >= kVersionV40) {
        std::vector<uint8_t> body(kSubSystemV40ExWire, 0);
        if (ConvertSubSystemInfoV40Ex(WireSpan{body.data(), body.size()}, in, 0) != 0) {
            return FALSE;
        }
        return Exchange(lUserID, 0x111321, body, 60000, nullptr, 0) ? Succeed(TRUE) : FALSE;
    }
    std::vector<uint8_t> body(kSubSystemV40Wire, 0), mid(kSubSystemV40Api, 0);
    // The two steps of the read in reverse order, with 0 as the direction: the caller's table
    // fills mid, then mid fills the request.
    if (AdaptSubSystemInfoV40(ApiSpan{mid.data(), mid.size()}, in, 0) != 0 ||
        ConvertSubSystemInfoV40(WireSpan{body.data(), body.size()}, ApiSpan{mid.data(), mid.size()}, 0) != 0) {
        return FALSE;
    }
    return Exchange(lUserID, 0x40551, body, 30000, nullptr, 0) ? Succeed(TRUE) : FALSE;
}

int32_t FLK_MatrixGetSubDecSystemJoinInfo(int32_t lUserID, void* lpTable)
{
    if (!Ready(lUserID)) {
        return FALSE;
    }
    if (lpTable == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    std::memset(lpTable, 0, kJoinSize);
    std::vector<uint8_t> reply(kJoinSize, 0);
    if (!GetChecked(lUserID, 0x4055E, {}, 0, reply)) {
        return FALSE;
    }
    std::memcpy(lpTable, reply.data(), kJoinSize);
    // The entries reach the caller as received; only the length word is turned from big-endian to
    // host order.
    PutHost<uint32_t>(Bytes(lpTable), kJoinSize);
    return Succeed(TRUE);
}

// The caller gets the 12532-byte table whichever one the device sends, so lpTable must have that
// room for older devices too.
int32_t FLK_MatrixGetSubDecSystemJoinInfo_V40(int32_t lUserID, void* lpTable)
{
    if (!Ready(lUserID)) {
        return FALSE;
    }
    if (lpTable == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    uint8_t* out = Bytes(lpTable);
    std::memset(out, 0, kJoinV40Size);
    if (GetUserCtrl()->GetDevVersionByIndex(lUserID) >= kVersionV40) {
        std::vector<uint8_t> reply(kJoinV40Size, 0);
        if (!GetChecked(lUserID, 0x111323, {}, 0, reply)) {
            return FALSE;
        }
        std::memcpy(out, reply.data(), kJoinV40Size);
    } else {
        // The older table does not fill the newer one: bytes 44 to 103 of each entry, apart from
        // what is set below, and everything from 4 + 80 * 104 = 8324 on stay zero. Its own closing
        // eight bytes are not taken over.
        std::vector<uint8_t> reply(kJoinSize, 0);
        if (!GetChecked(lUserID, 0x4055E, {}, 0, reply)) {
            return FALSE;
        }
        // The older table's 44-byte entries in the 104-byte ones; byte 37
        // numbers an entry that is there and marks one that is not with 255.
        for (uint32_t i = 0; i < 80; ++i) {
            // Entry 2, for example, is read at 4 + 88 = 92 and written at 4 + 208 = 212.
            uint8_t* e = out + 4 + 104 * i;
            std::memcpy(e, reply.data() + 4 + 44 * i, 44);
            // Must follow the copy, because byte 37 lies within the 44 bytes copied. Entry 2 gets
            // 2 when its first byte is not zero and 255 when it is.
            e[37] = e[0] != 0 ? uint8_t(i) : 255;
        }
    }
    // Written last, since in the newer branch the copy has just put the big-endian length word
    // here.
    PutHost<uint32_t>(out, kJoinV40Size);
    return Succeed(TRUE);
}

int32_t FLK_MatrixGetSubDecSystemJoinInfo_V41(int32_t lUserID, void* lpTable)
{
    if (!Ready(lUserID)) {
        return FALSE;
    }
    if (lpTable == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    uint8_t* out = Bytes(lpTable);
    // Cleared before the version test, so a refused device leaves an empty table behind and not
    // old contents.
    std::memset(out, 0, kJoinV41Size);
    // An older device answers with the V40 table, and where its 104-byte entries
    // land in the 712-byte ones is not known here: refused rather than guessed.
    if (GetUserCtrl()->GetDevVersionByIndex(lUserID) < kVersionV41) {
        return Fail(FLK_ERR_NOT_SUPPORT, FALSE);
    }
    std::vector<uint8_t> reply;
    // A failed allocation becomes an error number, so that the exception does not leave a C entry
    // point.
    try {
        reply.assign(kJoinV41Size, 0);
    } catch (const std::bad_alloc&) {
        return Fail(FLK_ERR_ALLOC_RESOURCE, FALSE);
    }
    if (!GetChecked(lUserID, 0x11190B, {}, 0, reply)) {
        return FALSE;
    }
    std::memcpy(out, reply.data(), kJoinV41Size);
    PutHost<uint32_t>(out, kJoinV41Size);
    return Succeed(TRUE);
}

int32_t FLK_MatrixSetLoopPlanArray(int32_t lUserID, uint32_t dwIndex, void* lpTable)
{
    if (!Ready(lUserID)) {
        return FALSE;
    }
    if (lpTable == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    // The index byte and its three zeros, then the table from byte 4: 16156 bytes in all.
    std::vector<uint8_t> body = ByteForm(dwIndex, 4 + kLoopPlanWire);
    LoopPlanToWire(Bytes(lpTable), body.data() + 4);
    return Exchange(lUserID, 0x40554, body, 0, nullptr, 0) ? Succeed(TRUE) : FALSE;
}

int32_t FLK_MatrixGetLoopPlanArray(int32_t lUserID, uint32_t dwIndex, void* lpTable)
{
    if (!Ready(lUserID)) {
        return FALSE;
    }
    if (lpTable == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    std::memset(lpTable, 0, kLoopPlanApi);
    std::vector<uint8_t> reply(kLoopPlanWire, 0);
    // The request is the index alone, and the reply is the bare table without the four index bytes
    // that the set command puts in front.
    if (!GetChecked(lUserID, 0x40555, ByteForm(dwIndex, 4), 0, reply)) {
        return FALSE;
    }
    PutHost<uint32_t>(Bytes(lpTable), kLoopPlanApi);
    LoopPlanToApi(reply.data(), Bytes(lpTable));
    return Succeed(TRUE);
}

int32_t FLK_MatrixStartDynamicAssociateDecode(int32_t lUserID, uint32_t dwDecChan, void* lpAssociate)
{
    if (!Ready(lUserID)) {
        return FALSE;
    }
    if (lpAssociate == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    std::vector<uint8_t> body = ByteForm(dwDecChan, 4 + kAssociatedDecodingWire);
    // The rows start at offset 4 of the record, so its length word has to be written here. The
    // record itself starts at byte 4 of the body, behind the channel.
    PutBe32(body.data() + 4, kAssociatedDecodingWire);
    Convert(kAssociatedDecoding, Bytes(lpAssociate), body.data() + 4, false);
    return Exchange(lUserID, 0x40558, body, 0, nullptr, 0) ? Succeed(TRUE) : FALSE;
}

int32_t FLK_MatrixSetCodeSplitter(int32_t lUserID, uint32_t dwIndex, void* lpSplitter)
{
    if (!Ready(lUserID)) {
        return FALSE;
    }
    if (lpSplitter == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    // The body is 104 bytes: the index in byte 0, the record's length word in bytes 4 to 7 and its
    // fields from byte 8.
    std::vector<uint8_t> body = ByteForm(dwIndex, 4 + kSplitterWire);
    PutBe32(body.data() + 4, kSplitterWire);
    Convert(kSplitter, Bytes(lpSplitter), body.data() + 4, false);
    return Exchange(lUserID, 0x40556, body, 0, nullptr, 0) ? Succeed(TRUE) : FALSE;
}

int32_t FLK_MatrixGetCodeSplitter(int32_t lUserID, uint32_t dwIndex, void* lpSplitter)
{
    if (!Ready(lUserID)) {
        return FALSE;
    }
    if (lpSplitter == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    std::memset(lpSplitter, 0, kSplitterApi);
    std::vector<uint8_t> reply(kSplitterWire, 0);
    if (!GetChecked(lUserID, 0x40557, ByteForm(dwIndex, 4), 0, reply)) {
        return FALSE;
    }
    // The reply's own word says 100, the wire size; the caller's record is 220 bytes, so its
    // length is written from the constant.
    PutHost<uint32_t>(Bytes(lpSplitter), kSplitterApi);
    Convert(kSplitter, Bytes(lpSplitter), reply.data(), true);
    return Succeed(TRUE);
}

int32_t FLK_SetCodeSplitterAssociate(int32_t lUserID, uint32_t dwValue1, uint32_t dwValue2, void* lpAssociate)
{
    if (!Ready(lUserID)) {
        return FALSE;
    }
    if (lpAssociate == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    // The two values travel as whole big-endian words and not in the byte form, so they are not
    // cut to 8 bits and the record starts at byte 8. The splitter's sizes serve because both
    // records have the same length.
    std::vector<uint8_t> body(8 + kSplitterWire, 0);
    PutBe32(body.data(), dwValue1);
    PutBe32(body.data() + 4, dwValue2);
    PutBe32(body.data() + 8, kSplitterWire);
    Convert(kAssociate, Bytes(lpAssociate), body.data() + 8, false);
    return Exchange(lUserID, 0x40560, body, 0, nullptr, 0) ? Succeed(TRUE) : FALSE;
}

int32_t FLK_GetCodeSplitterAssociate(int32_t lUserID, uint32_t dwValue1, uint32_t dwValue2, void* lpAssociate)
{
    if (!Ready(lUserID)) {
        return FALSE;
    }
    if (lpAssociate == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    std::memset(lpAssociate, 0, kSplitterApi);
    std::vector<uint8_t> body(8, 0), reply(kSplitterWire, 0);
    // The request repeats the eight bytes that lead the set command; the reply is the 100-byte
    // record alone.
    PutBe32(body.data(), dwValue1);
    PutBe32(body.data() + 4, dwValue2);
    if (!GetChecked(lUserID, 0x40561, body, 0, reply)) {
        return FALSE;
    }
    PutHost<uint32_t>(Bytes(lpAssociate), kSplitterApi);
    Convert(kAssociate, Bytes(lpAssociate), reply.data(), true);
    return Succeed(TRUE);
}

int32_t FLK_MatrixSetAlarmShowMode(int32_t lUserID, void* lpMode)
{
    if (!Ready(lUserID)) {
        return FALSE;
    }
    if (lpMode == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    std::vector<uint8_t> body(kShowModeSize, 0);
    PutBe32(body.data(), kShowModeSize);
    Convert(kShowMode, Bytes(lpMode), body.data(), false);
    return Exchange(lUserID, 0x40552, body, 0, nullptr, 0) ? Succeed(TRUE) : FALSE;
}

int32_t FLK_MatrixGetAlarmShowMode(int32_t lUserID, void* lpMode)
{
    if (!Ready(lUserID)) {
        return FALSE;
    }
    if (lpMode == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    std::memset(lpMode, 0, kShowModeSize);
    std::vector<uint8_t> reply(kShowModeSize, 0);
    // This read goes by the 20 bytes received and does not compare the reply's first word; the
    // caller's length word is written from the constant.
    if (!GetFixed(lUserID, 0x40553, {}, 0, reply)) {
        return FALSE;
    }
    PutHost<uint32_t>(Bytes(lpMode), kShowModeSize);
    Convert(kShowMode, Bytes(lpMode), reply.data(), true);
    return Succeed(TRUE);
}

int32_t FLK_MatrixAlarmShowControl(int32_t lUserID, uint32_t dwChannel, uint32_t dwValue)
{
    if (!Ready(lUserID)) {
        return FALSE;
    }
    // Channel 3 with value 1 goes out as 03 00 00 00 00 00 00 01: the channel is cut to one byte,
    // the value keeps all four.
    std::vector<uint8_t> body = ByteForm(dwChannel, 8);
    PutBe32(body.data() + 4, dwValue);
    return Exchange(lUserID, 0x40559, body, 0, nullptr, 0) ? Succeed(TRUE) : FALSE;
}

int32_t FLK_MatrixAlarmTurn(int32_t lUserID, uint32_t dwChannel, uint32_t dwValue)
{
    if (!Ready(lUserID)) {
        return FALSE;
    }
    // The same eight bytes as in FLK_MatrixAlarmShowControl; only the command number tells the two
    // apart.
    std::vector<uint8_t> body = ByteForm(dwChannel, 8);
    PutBe32(body.data() + 4, dwValue);
    return Exchange(lUserID, 0x4055A, body, 0, nullptr, 0) ? Succeed(TRUE) : FALSE;
}

int32_t FLK_GetUnitedMatrixInfo(int32_t lUserID, void* lpMatrix)
{
    if (!Ready(lUserID)) {
        return FALSE;
    }
    if (lpMatrix == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    std::vector<uint8_t> reply(kUnitedOneWire, 0);
    if (!GetChecked(lUserID, 0x11120A, {}, 15000, reply)) {
        return FALSE;
    }
    // Built in a local table because an entry can fail to convert halfway: until all thirteen are
    // done, the caller's table keeps what it held.
    std::vector<uint8_t> out(kUnitedOneApi, 0);
    PutHost<uint32_t>(out.data(), kUnitedOneApi);
    // The head entry and the twelve after it, one after the other.
    for (uint32_t i = 0; i < kUnitedOneEntries; ++i) {
        if (ConvertUnitedMatrixInfo(WireSpan{reply.data() + 4 + kUnitedMatrixWire * i, kUnitedMatrixWire},
                                    ApiSpan{out.data() + 4 + kUnitedMatrixApi * i, kUnitedMatrixApi}, 1) != 0) {
            return FALSE;
        }
    }
    // The closing 32 bytes follow the thirteen entries, at 4 + 13 * 164 = 2136 and 4 + 13 * 44 =
    // 576, and move unchanged.
    std::memcpy(out.data() + 2136, reply.data() + 576, 32);
    std::memcpy(lpMatrix, out.data(), kUnitedOneApi);
    return Succeed(TRUE);
}

int32_t FLK_MatrixGetUnitedMatrixInfo(int32_t lUserID, void* lpTable)
{
    if (!Ready(lUserID)) {
        return FALSE;
    }
    if (lpTable == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    std::vector<uint8_t> reply(kUnitedWire, 0);
    if (!GetChecked(lUserID, 0x111200, {}, 15000, reply)) {
        return FALSE;
    }
    uint8_t* out = Bytes(lpTable);
    // Cleared only after the reply has been accepted, so a failed read leaves the caller's table
    // as it was. Convert reports no failure, so no local table is needed here.
    std::memset(out, 0, kUnitedApi);
    PutHost<uint32_t>(out, kUnitedApi);
    for (uint32_t i = 0; i < kUnitedEntries; ++i) {
        Convert(kUnitedEntry, out + 4 + kUnitedEntryApi * i, reply.data() + 4 + kUnitedEntryWire * i, true);
    }
    std::memcpy(out + 5540, reply.data() + 2660, 32);
    return Succeed(TRUE);
}

int32_t FLK_MatrixSetUnitedMatrixInfo(int32_t lUserID, void* lpTable)
{
    if (!Ready(lUserID)) {
        return FALSE;
    }
    if (lpTable == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    // The device takes a request of the sub-system table's size; the table
    // fills its start and the rest stays zero.
    std::vector<uint8_t> body(kUnitedRequest, 0);
    // The length word names the 2692 bytes of the table, not the 24972 of the request.
    PutBe32(body.data(), kUnitedWire);
    uint8_t* in = Bytes(lpTable);
    for (uint32_t i = 0; i < kUnitedEntries; ++i) {
        Convert(kUnitedEntry, in + 4 + kUnitedEntryApi * i, body.data() + 4 + kUnitedEntryWire * i, false);
    }
    std::memcpy(body.data() + 2660, in + 5540, 32);
    return Exchange(lUserID, 0x111201, body, 15000, nullptr, 0) ? Succeed(TRUE) : FALSE;
}

int32_t FLK_MatrixSpanSwitch(int32_t lUserID, uint8_t byValue, void* lpSpan)
{
    if (!Ready(lUserID)) {
        return FALSE;
    }
    if (lpSpan == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    // The span is taken byte for byte with no change of byte order, and lpSpan must have 64
    // readable bytes.
    std::vector<uint8_t> body(Bytes(lpSpan), Bytes(lpSpan) + kSpanSize);
    // Replaces whatever the caller had in byte 32, in the copy only.
    body[32] = byValue;
    return Exchange(lUserID, 0x111204, body, 5000, nullptr, 0) ? Succeed(TRUE) : FALSE;
}

int32_t FLK_MatrixStartSwitch(int32_t lUserID, void* lpSwitch)
{
    if (!Ready(lUserID)) {
        return FALSE;
    }
    if (lpSwitch == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    // No length word is written, because kSwitch starts at offset 0 and fills the whole body.
    std::vector<uint8_t> body(kSwitchSize, 0);
    Convert(kSwitch, Bytes(lpSwitch), body.data(), false);
    return Exchange(lUserID, 0x111209, body, 0, nullptr, 0) ? Succeed(TRUE) : FALSE;
}

int32_t FLK_AlarmJoinedRecord(int32_t lUserID, uint32_t dwValue1, uint32_t dwValue2, uint32_t dwValue3,
                              uint32_t dwValue4)
{
    if (!Ready(lUserID)) {
        return FALSE;
    }
    std::vector<uint8_t> body(16);
    PutBe32(body.data(), dwValue1);
    PutBe32(body.data() + 4, dwValue2);
    PutBe32(body.data() + 8, dwValue3);
    PutBe32(body.data() + 12, dwValue4);
    return Exchange(lUserID, 0x111208, body, 0, nullptr, 0) ? Succeed(TRUE) : FALSE;
}

int32_t FLK_GetGlobalNum(int32_t lUserID, uint32_t* lpFirst, uint32_t* lpSecond)
{
    if (!Ready(lUserID)) {
        return FALSE;
    }
    if (lpFirst == nullptr || lpSecond == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    // Both words of the reply are results, so there is no length word to compare. The outputs are
    // written only once all eight bytes have arrived.
    std::vector<uint8_t> reply(8, 0);
    if (!GetFixed(lUserID, 0xB0002, {}, 0, reply)) {
        return FALSE;
    }
    *lpFirst = GetBe32(reply.data());
    *lpSecond = GetBe32(reply.data() + 4);
    return Succeed(TRUE);
}

int32_t FLK_MatrixGetEncodeJoint(int32_t lUserID, uint32_t dwIndex, void* lpJoint)
{
    const KeepLastError keep;
    if (!Started()) {
        return FALSE;
    }
    if (lpJoint == nullptr) {
        return FALSE;
    }
    std::vector<uint8_t> body(4), reply(kEncodeJointWire, 0);
    // The index goes as a whole big-endian word here, not as one byte and three zeros.
    PutBe32(body.data(), dwIndex);
    uint32_t got = 0;
    if (!Exchange(lUserID, 0x111241, body, 0, reply.data(), kEncodeJointWire, &got)) {
        return FALSE;
    }
    if (ConvertEncodeJoint(WireSpan{reply.data(), got}, ApiSpan{Bytes(lpJoint), kEncodeJointApi}, 1) != 0) {
        return FALSE;
    }
    return keep.Success();
}

int32_t FLK_MatrixSetConfigFile(int32_t lUserID, FLK_MATRIX_CONFIG_FILE_HEAD* lpHead, char* pData, uint32_t dwLength)
{
    if (!Started()) {
        return FALSE;
    }
    // The upper limit keeps dwLength + 16 within 32 bits, since the total is passed on as
    // uint32_t: 0xFFFFFFEF gives 0xFFFFFFFF, while one more would give 0. An empty file is
    // refused.
    if (lpHead == nullptr || pData == nullptr || dwLength == 0 || dwLength > UINT32_MAX - kConfigFileHead) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    std::vector<uint8_t> buffer;
    try {
        buffer.assign(size_t(dwLength) + kConfigFileHead, 0);
    } catch (const std::bad_alloc&) {
        FLK_EXPORT_LOG(SDK_LOG_ERR, "FLK_MatrixSetConfigFile alloc memory failed");
        return Fail(FLK_ERR_ALLOC_RESOURCE, FALSE);
    }
    PutBe32(buffer.data(), lpHead->dwValue1);
    PutBe32(buffer.data() + 4, lpHead->dwValue2);
    // Bytes 9 to 11 stay zero from the fill, which puts the file's length at byte 12 and its first
    // byte at 16.
    buffer[8] = lpHead->byValue;
    PutBe32(buffer.data() + 12, dwLength);
    std::memcpy(buffer.data() + kConfigFileHead, pData, dwLength);
    // The head goes first on its own, the file after it on the same connection.
    if (SendContentWithUser(lUserID, 0x1111ED, buffer.data(), uint32_t(buffer.size())) != 0) {
        return FALSE;
    }
    return Succeed(TRUE);
}

int32_t FLK_MatrixGetConfigFile(int32_t lUserID, FLK_MATRIX_CONFIG_FILE_HEAD* lpHead, char* pBuffer,
                                uint32_t dwBufferLength, uint32_t* lpReturnedLength)
{
    if (!Started()) {
        return FALSE;
    }
    // The last test compares two truths: a buffer with a size passes, and so does neither, which
    // asks for the length alone. One without the other is refused.
    if (lpHead == nullptr || lpReturnedLength == nullptr || (pBuffer != nullptr) != (dwBufferLength != 0)) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    // The set command's head without its length word, so 12 bytes and not 16.
    std::vector<uint8_t> body(12, 0);
    PutBe32(body.data(), lpHead->dwValue1);
    PutBe32(body.data() + 4, lpHead->dwValue2);
    body[8] = lpHead->byValue;
    // Reported to the caller only after a successful command, as it stands except for exactly 16:
    // 20 received bytes are reported as 20, 16 as 0.
    uint32_t got = 0;
    if (pBuffer != nullptr) {
        if (SimpleCommandToDvr(lUserID, 0x1111EC, body.data(), 12, 30000, pBuffer, dwBufferLength, &got, 0, 0) != 0) {
            return FALSE;
        }
    } else {
        // Only its length: the link holds the file, which is dropped.
        void* held = nullptr;
        const int r = SendCommandWithUser(lUserID, 0x1111EC, body.data(), 12, 30000, &held, &got, 0, 0);
        // Freed before the result is looked at, so a failed command leaks nothing either; free
        // accepts a null pointer.
        std::free(held);
        if (r != 0) {
            return FALSE;
        }
    }
    // A bare head is no file.
    *lpReturnedLength = got == kConfigFileHead ? 0 : got;
    return Succeed(TRUE);
}

}  // extern "C"
