/*
 * Converts decoder and wall records between the device's big-endian form and the caller's
 * host-order form, where a non-zero direction means device to caller. Records laid out alike on
 * both sides are described by field tables and handled by one routine, Run; those with another
 * head, other sizes or account fields have converters of their own. The converters check for null
 * and, where they convert, the head, but not the buffer lengths. The member functions therefore go
 * through Sized, which compares both buffers with the record's sizes before it calls the
 * converter.
 */
#include "module/config/decoder/BaseDecoderRecords.h"
#include "module/config/engine/ConvSpan.h"
#include "module/config/ConfigBaseFun.h"

#include <cstring>
#include <initializer_list>

#include "base/crypto/ConfigScramble.h"
#include "base/globalcontrol/LastError.h"
#include "base/protocol/WireBytes.h"
#include "module/config/ConvertBaseParam.h"
#include "module/config/remote/RemoteCtrlRecords.h"

namespace {

// Bytes are copied unchanged; U16 and U32 are turned between big-endian and host order.
enum class Kind : uint8_t { Bytes, U16, U32 };

// A single offset serves both sides, so a table suits only records whose wire and caller layouts
// agree. 1724 differs in layout and is converted by hand.
struct Field {
    uint16_t off;
    Kind kind;
    uint16_t width;
};

constexpr Field B(uint16_t off, uint16_t n) { return {off, Kind::Bytes, n}; }
constexpr Field H(uint16_t off) { return {off, Kind::U16, 2}; }
constexpr Field W(uint16_t off) { return {off, Kind::U32, 4}; }

// The size is the length of both forms and also the value their first word must hold. The two
// errors are those for a wrong first word on a get and on a set.
struct Record {
    uint32_t size;
    uint8_t getError, setError;
    bool cleared;   // the destination is cleared before it is written
    const Field* fields;
    uint32_t fieldCount;
};

// Bytes missing from a table are not carried. For the two records that are not cleared they keep
// what the destination held, such as byte 7 here; in the others they become zero.
constexpr Field k20593[] = {B(4, 3), B(8, 1)};
constexpr Field k20594[] = {B(4, 2), W(8), W(12)};
constexpr Field k20595[] = {B(4, 4)};
constexpr Field kWall[] = {B(4, 1)};
constexpr Field k1720[] = {B(4, 120)};
constexpr Field k9009[] = {B(4, 12), W(16), W(20), H(24), H(26), B(28, 1), B(29, 31)};
constexpr Field k9010[] = {B(4, 64), H(68), H(70), B(72, 32), B(104, 16)};

// Takes the count from the array itself, so a field added to a table is picked up without a second
// edit.
#define FIELDS(f) f, sizeof f / sizeof f[0]
const Record kRec20593{20, 6, 17, false, FIELDS(k20593)};
const Record kRec20594{80, 6, 17, false, FIELDS(k20594)};
const Record kRec20595{40, 6, 17, true, FIELDS(k20595)};
const Record kRecWall{68, 17, 17, true, FIELDS(kWall)};
const Record kRec1720{156, 6, 17, true, FIELDS(k1720)};
const Record kRec9009{60, 6, 17, true, FIELDS(k9009)};
const Record kRec9010{144, 6, 6, true, FIELDS(k9010)};
#undef FIELDS

// Host values go through memcpy because the record address need not be aligned. On a set, a U16 of
// 300 is written as the bytes 01 2C.
void Move(const Field& f, const uint8_t* src, uint8_t* dst, bool get)
{
    switch (f.kind) {
    case Kind::Bytes: std::memcpy(dst + f.off, src + f.off, f.width); break;
    case Kind::U16: {
        uint16_t v;
        if (get) {
            v = wire::GetBe16(src + f.off);
            std::memcpy(dst + f.off, &v, 2);
        } else {
            std::memcpy(&v, src + f.off, 2);
            wire::PutBe16(dst + f.off, v);
        }
        break;
    }
    case Kind::U32: {
        uint32_t v;
        if (get) {
            v = wire::GetBe32(src + f.off);
            std::memcpy(dst + f.off, &v, 4);
        } else {
            std::memcpy(&v, src + f.off, 4);
            wire::PutBe32(dst + f.off, v);
        }
        break;
    }
    }
}

// Checks the source's size word, prepares the destination and then moves the listed fields. Both
// buffers must already be known to hold the record's size. A refused record leaves the destination
// unchanged.
int Run(const Record& r, uint8_t* wire, uint8_t* api, int direction)
{
    if (wire == nullptr || api == nullptr) {
        return Refuse(FLK_ERR_PARAMETER);
    }
    const bool get = direction != 0;
    // The word is read from the source side: for 1720 a get needs the wire bytes 00 00 00 9C, and
    // a set needs the host value 156.
    if (get ? wire::GetBe32(wire) != r.size : GetHost<uint32_t>(api) != r.size) {
        return Refuse(get ? r.getError : r.setError);
    }
    uint8_t* dst = get ? api : wire;
    const uint8_t* src = get ? wire : api;
    // Clearing comes before the size word and the fields, which it would otherwise wipe.
    if (r.cleared) {
        std::memset(dst, 0, r.size);
    }
    if (get) {
        PutHost<uint32_t>(api, r.size);
    } else {
        wire::PutBe32(wire, r.size);
    }
    for (uint32_t i = 0; i < r.fieldCount; ++i) {
        Move(r.fields[i], src, dst, get);
    }
    return 0;
}

// Length from a four-byte head: a 16-bit number plus 65535 for each unit of byte 3. The bytes 00
// 28 00 00 give 40, and with byte 3 at 1 they give 65575. Byte 2 is not used.
uint32_t HeadLength(const uint8_t* w) { return wire::GetBe16(w) + 0xFFFFu * w[3]; }

// Member checks: the caller's record and, on a get, the reply hold the record.
int Sized(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api, uint32_t wireSize, uint32_t apiSize,
          int (*fn)(uint8_t*, uint8_t*, int))
{
    if (wire.p == nullptr || api.p == nullptr || api.cap < apiSize) {
        return Refuse(FLK_ERR_PARAMETER);
    }
    // A short wire buffer gets error 6 on a get and 17 on a set, whatever errors the record's own
    // table names.
    if (wire.n < wireSize) {
        return Refuse(ctx->dwDirection != 0 ? 6 : 17);
    }
    return fn(wire.p, api.p, int(ctx->dwDirection));
}

} // namespace

int ConvertCfg20593(uint8_t* w, uint8_t* a, int d) { return Run(kRec20593, w, a, d); }
int ConvertCfg20594(uint8_t* w, uint8_t* a, int d) { return Run(kRec20594, w, a, d); }
int ConvertCfg20595(uint8_t* w, uint8_t* a, int d) { return Run(kRec20595, w, a, d); }
int ConvertWallCfg(uint8_t* w, uint8_t* a, int d) { return Run(kRecWall, w, a, d); }
int ConvertCfg1720(uint8_t* w, uint8_t* a, int d) { return Run(kRec1720, w, a, d); }
int ConvertCfg9010(uint8_t* w, uint8_t* a, int d) { return Run(kRec9010, w, a, d); }

int ConvertCfg9009(uint8_t* w, uint8_t* a, int d)
{
    const int r = Run(kRec9009, w, a, d);
    // Tested on the wire byte after a successful run, so a refused record is left alone. A set
    // passes the caller's byte on unchanged.
    if (r == 0 && d != 0 && w[28] == 0) {
        a[28] = 255;   // the devices' 0 is the caller's 255
    }
    return r;
}

// The 36 bytes after the head are the same on both sides, so the converter copies the record and
// then rewrites the head.
int ConvertCfg20597(uint8_t* w, uint8_t* a, int d)
{
    constexpr uint32_t kSize = 40;
    if (w == nullptr || a == nullptr) {
        return Refuse(FLK_ERR_PARAMETER);
    }
    if (d != 0) {
        if (HeadLength(w) != kSize) {
            return Refuse(FLK_ERR_VERSION_MISMATCH);
        }
        std::memcpy(a, w, kSize);
        PutHost<uint32_t>(a, kSize);
        return 0;
    }
    if (GetHost<uint32_t>(a) != kSize) {
        return Refuse(FLK_ERR_PARAMETER);
    }
    std::memcpy(w, a, kSize);
    wire::PutBe16(w, uint16_t(kSize));
    // After the copy these two bytes still belong to the caller's 32-bit size word. The wire head
    // needs them at zero, or HeadLength would read another length.
    w[2] = 0;
    w[3] = 0;
    return 0;
}

int ConvertCfg6501(uint8_t* w, uint8_t* a, int d)
{
    constexpr uint32_t kSize = 64;
    if (w == nullptr || a == nullptr) {
        return Refuse(FLK_ERR_PARAMETER);
    }
    if (d == 0) {
        return -1;
    }
    // This head is accepted with any length but 0, because no more than the 32 bytes after it are
    // read. That is why the member function asks for 36 wire bytes and not 64.
    if (HeadLength(w) == 0) {
        return Refuse(FLK_ERR_VERSION_MISMATCH);
    }
    // The caller's record is longer than what arrives; its bytes from 36 to 63 stay zero.
    std::memset(a, 0, kSize);
    PutHost<uint32_t>(a, kSize);
    std::memcpy(a + 4, w + 4, 32);
    return 0;
}

int ConvertCfg9013(uint8_t* w, uint8_t* a, int d)
{
    constexpr uint32_t kSize = 1316;
    if (w == nullptr || a == nullptr) {
        return Refuse(FLK_ERR_PARAMETER);
    }
    if (d == 0) {
        return 0;
    }
    if (wire::GetBe32(w) != kSize) {
        return Refuse(FLK_ERR_PARAMETER);
    }
    std::memset(a, 0, kSize);
    PutHost<uint32_t>(a, kSize);
    // Eight entries of 160 bytes start at byte 4. The last begins at 1124 and ends at 1284, so the
    // final 32 bytes of the record stay zero, as do the bytes between the listed fields.
    for (uint16_t k = 0; k < 8; ++k) {
        const uint16_t o = uint16_t(4 + 160 * k);
        for (const Field& f : {W(o), B(uint16_t(o + 4), 64), H(uint16_t(o + 68)), B(uint16_t(o + 76), 32),
                               B(uint16_t(o + 108), 16)}) {
            Move(f, w, a, true);
        }
    }
    return 0;
}

// The caller's form is twice as long, mainly because the address takes bytes 8 to 151 there and 8
// to 31 on the wire. What follows the address is therefore shifted: the port moves between wire
// byte 32 and caller byte 152.
int ConvertCfg1724(uint8_t* w, uint8_t* a, int d)
{
    constexpr uint32_t kWire = 120, kApi = 240;
    if (w == nullptr || a == nullptr) {
        return Refuse(FLK_ERR_PARAMETER);
    }
    const bool get = d != 0;
    if (get ? wire::GetBe32(w) != kWire : GetHost<uint32_t>(a) != kApi) {
        return Refuse(get ? 6 : 17);
    }
    // The destination is cleared at its own length, 240 on a get and 120 on a set, before anything
    // is placed in it.
    std::memset(get ? a : w, 0, get ? kApi : kWire);
    if (get) {
        PutHost<uint32_t>(a, kApi);
        PutHost<uint32_t>(a + 4, wire::GetBe32(w + 4));
        const uint16_t port = wire::GetBe16(w + 32);
        std::memcpy(a + 152, &port, 2);
        PutHost<uint32_t>(a + 156, wire::GetBe32(w + 36));
    } else {
        wire::PutBe32(w, kWire);
        wire::PutBe32(w + 4, GetHost<uint32_t>(a + 4));
        uint16_t port;
        std::memcpy(&port, a + 152, 2);
        wire::PutBe16(w + 32, port);
        wire::PutBe32(w + 36, GetHost<uint32_t>(a + 156));
    }
    ConvertIpAddr(w + 8, reinterpret_cast<char*>(a + 8), get ? 1 : 0, 0);
    // The account: copied, then the copy written is scrambled.
    uint8_t* user = get ? a + 160 : w + 40;
    uint8_t* password = get ? a + 192 : w + 72;
    // The name takes 32 bytes and the password 16 on both sides. The same scramble call serves
    // both directions and works on the destination, which is why the copy has to come first.
    std::memcpy(user, get ? w + 40 : a + 160, 32);
    std::memcpy(password, get ? w + 72 : a + 192, 16);
    ScrambleConfigBuffer(user, 32);
    ScrambleConfigBuffer(password, 16);
    return 0;
}

// In these wrappers the wire size comes first and the caller's second. They must agree with the
// converter's own sizes, because it clears and reads that many bytes without asking again.
int MemberCfg20593(CONFIG_PARAM* c, WireSpan w, ApiSpan a) { return Sized(c, w, a, 20, 20, ConvertCfg20593); }
int MemberCfg20594(CONFIG_PARAM* c, WireSpan w, ApiSpan a) { return Sized(c, w, a, 80, 80, ConvertCfg20594); }
int MemberCfg20595(CONFIG_PARAM* c, WireSpan w, ApiSpan a) { return Sized(c, w, a, 40, 40, ConvertCfg20595); }
int MemberWallCfg(CONFIG_PARAM* c, WireSpan w, ApiSpan a) { return Sized(c, w, a, 68, 68, ConvertWallCfg); }
int MemberCfg20597(CONFIG_PARAM* c, WireSpan w, ApiSpan a) { return Sized(c, w, a, 40, 40, ConvertCfg20597); }
int MemberCfg6501(CONFIG_PARAM* c, WireSpan w, ApiSpan a) { return Sized(c, w, a, 36, 64, ConvertCfg6501); }
int MemberCfg1720(CONFIG_PARAM* c, WireSpan w, ApiSpan a) { return Sized(c, w, a, 156, 156, ConvertCfg1720); }
int MemberCfg1722(CONFIG_PARAM* c, WireSpan w, ApiSpan a) { return Sized(c, w, a, 48, 48, ConvertCfg1722); }
int MemberCfg1724(CONFIG_PARAM* c, WireSpan w, ApiSpan a) { return Sized(c, w, a, 120, 240, ConvertCfg1724); }
int MemberCfg9009(CONFIG_PARAM* c, WireSpan w, ApiSpan a) { return Sized(c, w, a, 60, 60, ConvertCfg9009); }
int MemberCfg9010(CONFIG_PARAM* c, WireSpan w, ApiSpan a) { return Sized(c, w, a, 144, 144, ConvertCfg9010); }
int MemberCfg9013(CONFIG_PARAM* c, WireSpan w, ApiSpan a) { return Sized(c, w, a, 1316, 1316, ConvertCfg9013); }
