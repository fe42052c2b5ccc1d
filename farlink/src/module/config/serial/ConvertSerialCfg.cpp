/*
 * Converts device configuration records between their big-endian wire form and the host-order API
 * form, in either direction. Each record type is described by a constant that holds its name, its
 * sizes on both sides and a function that moves its fields. One runner handles calls that carry a
 * single record, another handles arrays of entries, and both check sizes before they clear the
 * destination and move fields. The field movers take both directions from the same list of
 * offsets, so a layout is written down once. The two dispatchers at the end choose a converter by
 * the command in the context and pass on its direction.
 */
#include <cstring>

#include "module/config/ConvertBaseParam.h"
#include "module/config/engine/RecordPolicy.h"
#include "module/config/its/ItsParamBlock.h"
#include "module/config/serial/SerialCfg.h"

namespace {

// Moves fields between the two forms of one record in the direction asked.
struct Mv {
    // The wire record, with the API record in a. The methods below take the wire offset first and
    // the API offset second, and get chooses which side is written.
    uint8_t* w;
    uint8_t* a;
    bool get;

    void U8(uint32_t wo, uint32_t ao) const { get ? void(a[ao] = w[wo]) : void(w[wo] = a[ao]); }
    void Raw(uint32_t wo, uint32_t ao, uint32_t n) const
    {
        get ? void(std::memcpy(a + ao, w + wo, n)) : void(std::memcpy(w + wo, a + ao, n));
    }
    void U16(uint32_t wo, uint32_t ao) const
    {
        get ? PutHost<uint16_t>(a + ao, GetBe16(w + wo)) : PutBe16(w + wo, GetHost<uint16_t>(a + ao));
    }
    void U32(uint32_t wo, uint32_t ao) const
    {
        get ? PutHost<uint32_t>(a + ao, GetBe32(w + wo)) : PutBe32(w + wo, GetHost<uint32_t>(a + ao));
    }
    void Ip(uint32_t wo, uint32_t ao, int hostOrder) const
    {
        // The API side is text and the wire side binary, so the two fields differ in size. The
        // callers leave at least 24 wire bytes and 144 API bytes before their next field.
        ConvertIpAddr(w + wo, reinterpret_cast<char*>(a + ao), get ? 1 : 0, hostOrder);
    }
    // A text of at most n bytes, the rest of the field zeroed.
    void Text(uint32_t wo, uint32_t ao, uint32_t n) const
    {
        const uint8_t* s = get ? w + wo : a + ao;
        uint8_t* d = get ? a + ao : w + wo;
        const void* end = std::memchr(s, 0, n);
        // Without a terminator in n bytes the whole field is the text, and the copy then has no
        // terminator either. With n = 16 and a text of 5 characters, 5 bytes are copied and 11
        // cleared.
        const size_t len = end != nullptr ? size_t(static_cast<const uint8_t*>(end) - s) : n;
        std::memcpy(d, s, len);
        std::memset(d + len, 0, n - len);
    }
};

// ---- the single records ----

typedef void (*Body)(const Mv& m);

// Describes a record for RunSingle, which writes the head itself. A body therefore starts at
// offset 4 and can rely on a cleared destination.
struct Single {
    const char* name;
    uint32_t wireSize, apiSize;
    bool wire16, api16;  // 16-bit heads; else a 32-bit size word
    Body body;
};

void BodyRs485(const Mv& m) { m.Raw(4, 4, 32); }

void BodyTransChan(const Mv& m)
{
    m.Raw(4, 4, 4);
    // The mode is read from the source side. For a mode other than 1 or 2 nothing more is moved,
    // and the rest of the destination stays zero.
    const uint8_t mode = m.get ? m.w[4] : m.a[4];
    if (mode == 1) {
        for (uint32_t i = 0; i < 4; ++i) {
            // An entry takes 48 wire bytes but 168 API bytes, because the address is text there.
            // Four entries from offset 8 end at 200 and 680, where the raw tail starts and fills
            // the records to 520 and 1000.
            const uint32_t wo = 8 + 48 * i, ao = 8 + 168 * i;
            m.Raw(wo, ao, 4);
            m.Ip(wo + 4, ao + 4, 0);
            m.U16(wo + 28, ao + 148);
            m.Raw(wo + 30, ao + 150, 18);
        }
        m.Raw(200, 680, 320);
    } else if (mode == 2) {
        m.U16(8, 8);
        m.U8(10, 10);
        for (uint32_t i = 0; i < 4; ++i) {
            // This layout has four more bytes in front and shorter entries, so they end at 188 and
            // 668. The 332-byte tail again ends at 520 and 1000.
            const uint32_t wo = 12 + 44 * i, ao = 12 + 164 * i;
            m.Raw(wo, ao, 4);
            m.Ip(wo + 4, ao + 4, 0);
            m.Raw(wo + 28, ao + 148, 16);
        }
        m.Raw(188, 668, 332);
    }
}

void Body6150(const Mv& m)
{
    m.U32(4, 4);
    m.U16(8, 8);
    m.Ip(12, 12, 0);
    m.U32(36, 156);
    m.U8(40, 160);
    m.U8(41, 161);
    // On a set, wire byte 43 keeps the zero from the clear in RunSingle.
    if (m.get) {
        m.U8(43, 163);  // reported by the device, never sent
    }
    m.U32(44, 164);
    m.Raw(48, 168, 32);
    m.U8(80, 200);
}

void Body2070(const Mv& m)
{
    // The last argument is 1 here, while the other two bodies with an address pass 0, so the calls
    // are not interchangeable.
    m.Ip(4, 4, 1);
    m.U16(32, 148);
    m.U8(34, 150);
    m.U8(35, 151);
    m.Raw(36, 152, 32);
    m.Text(68, 184, 16);
    m.Raw(84, 200, 32);
}

constexpr Single kRs485 = {"ConvertRS485WorkMode", 36, 36, false, false, BodyRs485};
constexpr Single kTransChan = {"ConvertTransParentChanCfg", 520, 1000, false, false, BodyTransChan};
constexpr Single k6150 = {"ConvertCfg6150", 208, 328, true, true, Body6150};
// The heads differ in width: a 16-bit length on the wire, a 32-bit size word in the API record.
constexpr Single k2070 = {"ConvertCfg2070", 196, 440, true, false, Body2070};

uint32_t HeadValue(const uint8_t* p, bool head16, bool wireSide)
{
    if (wireSide) {
        return head16 ? GetBe16(p) : GetBe32(p);
    }
    return head16 ? GetHost<uint16_t>(p) : GetHost<uint32_t>(p);
}

// Checks both buffers and the size the source declares before it writes, so a refused call leaves
// the destination as it was. Buffers may be larger than the record, but the declared size must
// match exactly.
int RunSingle(const Single& r, WireSpan wire, ApiSpan api, int direction)
{
    if (wire.p == nullptr || api.p == nullptr) {
        return ConvNullBuffer(r.name);
    }
    if (direction == CONV_WIRE_TO_API) {
        if (wire.n < r.wireSize) {
            return ConvFail(r.name, FLK_ERR_VERSION_MISMATCH, "size", wire.n);
        }
        if (api.cap < r.apiSize) {
            return ConvFail(r.name, FLK_ERR_PARAMETER, "size", api.cap);
        }
        const uint32_t len = HeadValue(wire.p, r.wire16, true);
        if (len != r.wireSize) {
            return ConvFail(r.name, FLK_ERR_VERSION_MISMATCH, "size", len);
        }
        // Clearing first makes gaps and fields that a body skips read as zero.
        std::memset(api.p, 0, r.apiSize);
        if (r.api16) {
            PutHost<uint16_t>(api.p, uint16_t(r.apiSize));
            // Byte 2 is free only beside a 16-bit size. A 32-bit size word covers bytes 0 to 3.
            api.p[2] = wire.p[2];
        } else {
            PutHost<uint32_t>(api.p, r.apiSize);
        }
        r.body(Mv{wire.p, api.p, true});
        return 0;
    }
    if (api.cap < r.apiSize || wire.n < r.wireSize) {
        return ConvFail(r.name, FLK_ERR_PARAMETER, "size", api.cap);
    }
    // The caller must have filled in the API size before a set.
    const uint32_t size = HeadValue(api.p, r.api16, false);
    if (size != r.apiSize) {
        return ConvFail(r.name, FLK_ERR_PARAMETER, "size", size);
    }
    std::memset(wire.p, 0, r.wireSize);
    if (r.wire16) {
        PutBe16(wire.p, uint16_t(r.wireSize));
        // With a 32-bit API head there is no separate byte 2 to take, so the wire gets 0.
        wire.p[2] = r.api16 ? api.p[2] : 0;
    } else {
        PutBe32(wire.p, r.wireSize);
    }
    r.body(Mv{wire.p, api.p, false});
    return 0;
}

// ---- the batch entries ----

// The inline address rule: a domain name (type not 0) as 64 raw bytes, else the
// IPv4 word and IPv6 address against their texts at API 8 and 24.
void InlineAddr(const Mv& m, uint8_t type)
{
    // The address field takes 64 bytes on the wire and 144 in the API record. Fields behind it
    // therefore sit 80 bytes further on in the API record, such as wire 72 at API 152.
    if (type != 0) {
        m.Raw(8, 8, 64);
        return;
    }
    ConvertIpv4Addr(m.w + 8, reinterpret_cast<char*>(m.a + 8), m.get ? 1 : 0, 0);
    ConvertIpv6Addr(m.w + 12, reinterpret_cast<char*>(m.a + 24), m.get ? 1 : 0);
}

// Each entry converter checks its head before it writes anything.
typedef int (*Entry)(const char* name, const Mv& m);

int Entry3117(const char* name, const Mv& m)
{
    if (m.get) {
        if (GetBe16(m.w) != 148) {
            return ConvFail(name, FLK_ERR_VERSION_MISMATCH, "size", GetBe16(m.w));
        }
        PutHost<uint32_t>(m.a, 148);
    } else {
        if (GetHost<uint32_t>(m.a) != 148) {
            return ConvFail(name, FLK_ERR_PARAMETER, "size", GetHost<uint32_t>(m.a));
        }
        PutBe16(m.w, 148);
    }
    m.U8(4, 4);
    // The byte at 4 is tested on the source side. Unless it is 1, the parameters are not moved and
    // stay zero.
    if ((m.get ? m.w[4] : m.a[4]) == 1) {
        ConvertITSParamBlock(m.w + 8, m.a + 8, m.get ? 1 : 0);
        m.U8(32, 32);
    }
    return 0;
}

int Entry3121(const char* name, const Mv& m)
{
    // A length of 1204 passes with any value in byte 2. Another length, say 1300, passes only when
    // byte 2 is not zero.
    if (m.get) {
        // A later version may be longer.
        if (GetBe16(m.w) != 1204 && m.w[2] == 0) {
            return ConvFail(name, FLK_ERR_VERSION_MISMATCH, "size", GetBe16(m.w));
        }
        PutHost<uint32_t>(m.a, 1284);
    } else {
        if (GetHost<uint32_t>(m.a) != 1284) {
            return ConvFail(name, FLK_ERR_PARAMETER, "size", GetHost<uint32_t>(m.a));
        }
        PutBe16(m.w, 1204);
    }
    m.U8(4, 4);
    m.U8(5, 5);
    m.U16(6, 6);
    InlineAddr(m, m.get ? m.w[5] : m.a[5]);
    m.Raw(72, 152, 32);
    m.Raw(104, 184, 16);
    // Byte 120 on the wire and 200 in the API record are skipped and stay zero.
    m.Raw(121, 201, 3);
    m.Raw(124, 204, 16);
    m.Raw(140, 220, 4);
    m.Raw(144, 224, 160);
    return 0;
}

// Has no set branch, because its batch descriptor is marked getOnly and RunBatch turns a set away
// before it gets here.
int Entry5099(const char* name, const Mv& m)
{
    if (GetBe16(m.w) != 68 && m.w[2] == 0) {
        return ConvFail(name, FLK_ERR_VERSION_MISMATCH, "size", GetBe16(m.w));
    }
    PutHost<uint32_t>(m.a, 68);
    m.a[4] = m.w[4];
    return 0;
}

int Entry6162(const char* name, const Mv& m)
{
    if (m.get) {
        if (GetBe16(m.w) != 508) {
            return ConvFail(name, FLK_ERR_VERSION_MISMATCH, "size", GetBe16(m.w));
        }
        PutHost<uint16_t>(m.a, 588);
    } else {
        if (GetHost<uint16_t>(m.a) != 588) {
            return ConvFail(name, FLK_ERR_PARAMETER, "size", GetHost<uint16_t>(m.a));
        }
        PutBe16(m.w, 508);
    }
    m.U8(2, 2);
    m.U8(4, 4);
    m.U8(5, 5);
    m.U16(6, 6);
    m.U8(253, 333);
    // The type byte lies behind the address it describes. It is read from the source side, so its
    // place in the record does not matter.
    InlineAddr(m, m.get ? m.w[253] : m.a[333]);
    m.Raw(72, 152, 32);
    m.Raw(104, 184, 16);
    m.Raw(120, 200, 64);
    m.Raw(184, 264, 64);
    m.Raw(248, 328, 5);
    m.U8(254, 334);
    m.Raw(256, 336, 48);
    return 0;
}

struct Batch {
    const char* name;
    // These sizes are also the distance from one entry to the next.
    uint32_t wireItem, apiItem;
    bool getOnly;
    Entry entry;
};

constexpr Batch k3117 = {"ConvertCfg3117", 148, 148, false, Entry3117};
constexpr Batch k3121 = {"ConvertCfg3121", 1204, 1284, false, Entry3121};
constexpr Batch k5099 = {"ConvertCfg5099", 68, 68, true, Entry5099};
constexpr Batch k6162 = {"ConvertCfg6162", 508, 588, false, Entry6162};

int RunBatch(const Batch& b, uint32_t count, WireSpan wire, ApiSpan api, int direction)
{
    if (wire.p == nullptr || api.p == nullptr) {
        return ConvNullBuffer(b.name);
    }
    const bool get = direction == CONV_WIRE_TO_API;
    if (b.getOnly && !get) {
        return -1;
    }
    // The products need 64 bits: 4,000,000 entries of 1284 bytes are 5,136,000,000, which 32 bits
    // would cut to 841,032,704 and let pass.
    const uint64_t n = count;
    if (wire.n < n * b.wireItem) {
        return ConvFail(b.name, get ? 6 : 17, "size", wire.n);
    }
    if (api.cap < n * b.apiItem) {
        return ConvFail(b.name, FLK_ERR_PARAMETER, "size", api.cap);
    }
    // All entries are cleared before the first is converted. After a failure the earlier entries
    // hold their data, and the failing one and those behind it are zero.
    if (get) {
        std::memset(api.p, 0, n * b.apiItem);
    } else {
        std::memset(wire.p, 0, n * b.wireItem);
    }
    for (uint64_t i = 0; i < n; ++i) {
        if (b.entry(b.name, Mv{wire.p + i * b.wireItem, api.p + i * b.apiItem, get}) != 0) {
            return -1;
        }
    }
    return 0;
}

} // namespace

int ConvertRS485WorkMode(WireSpan w, ApiSpan a, int d) { return RunSingle(kRs485, w, a, d); }
int ConvertTransParentChanCfg(WireSpan w, ApiSpan a, int d) { return RunSingle(kTransChan, w, a, d); }
int ConvertCfg6150(WireSpan w, ApiSpan a, int d) { return RunSingle(k6150, w, a, d); }
int ConvertCfg2070(WireSpan w, ApiSpan a, int d) { return RunSingle(k2070, w, a, d); }

int ConvertCfg3117(uint32_t n, WireSpan w, ApiSpan a, int d) { return RunBatch(k3117, n, w, a, d); }
int ConvertCfg3121(uint32_t n, WireSpan w, ApiSpan a, int d) { return RunBatch(k3121, n, w, a, d); }
int ConvertCfg5099(uint32_t n, WireSpan w, ApiSpan a, int d) { return RunBatch(k5099, n, w, a, d); }
int ConvertCfg6162(uint32_t n, WireSpan w, ApiSpan a, int d) { return RunBatch(k6162, n, w, a, d); }

// Two commands share each converter, and the direction comes from the context, not from the
// command. An unknown command returns -1 without touching the buffers.
int MemberSerialCfg(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api)
{
    const int d = int(ctx->dwDirection);
    switch (ctx->dwCommand) {
    case 10001:
    case 10002: return ConvertRS485WorkMode(wire, api, d);
    case 10003:
    case 10004: return ConvertTransParentChanCfg(wire, api, d);
    case 6150:
    case 6151: return ConvertCfg6150(wire, api, d);
    case 2070:
    case 2071: return ConvertCfg2070(wire, api, d);
    default: return -1;
    }
}

int MemberSerialBatch(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api)
{
    const int d = int(ctx->dwDirection);
    const uint32_t n = ctx->dwCount;
    switch (ctx->dwCommand) {
    case 3117:
    case 3118: return ConvertCfg3117(n, wire, api, d);
    case 3121:
    case 3122: return ConvertCfg3121(n, wire, api, d);
    case 5099: return ConvertCfg5099(n, wire, api, d);
    case 6162:
    case 6163: return ConvertCfg6162(n, wire, api, d);
    default: return -1;
    }
}
