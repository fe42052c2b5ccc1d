// The ITS trigger record: a head, the trigger mode and a union whose member
// the mode chooses, walked depth first; the 12326 record around it; and the
// video-trigger entries of 3017/3018. Every part converts only its own fields.
#include <cstring>
#include <initializer_list>

#include "base/globalcontrol/LastError.h"
#include "module/config/ConvertBaseParam.h"
#include "module/config/engine/RecordPolicy.h"
#include "module/config/its/ItsParamBlock.h"
#include "module/config/snap/SnapCfg.h"
#include "module/config/vca/VcaCfg.h"

namespace {

// Moves the fields of one walk; after a refused field nothing more is written.
struct Mv {
    uint8_t* w;
    uint8_t* a;
    bool get;
    // Points to a flag owned by the entry point. Copies made by At share it, so a refusal deep in
    // the walk also stops the moves that follow.
    bool* ok;

    // Shifts both bases, so a nested part can use offsets from its own start.
    Mv At(uint32_t wo, uint32_t ao) const { return Mv{w + wo, a + ao, get, ok}; }
    void Raw(uint32_t wo, uint32_t ao, uint32_t n = 1) const
    {
        if (*ok) {
            get ? void(std::memcpy(a + ao, w + wo, n)) : void(std::memcpy(w + wo, a + ao, n));
        }
    }
    void U16(uint32_t wo, uint32_t ao) const
    {
        if (*ok) {
            get ? PutHost<uint16_t>(a + ao, GetBe16(w + wo)) : PutBe16(w + wo, GetHost<uint16_t>(a + ao));
        }
    }
    // For fields that sit at the same offset on both sides.
    void U16(uint32_t o) const { U16(o, o); }
    void U32(uint32_t wo, uint32_t ao) const
    {
        if (*ok) {
            get ? PutHost<uint32_t>(a + ao, GetBe32(w + wo)) : PutBe32(w + wo, GetHost<uint32_t>(a + ao));
        }
    }
    void U32(uint32_t o) const { U32(o, o); }
    void Point(uint32_t wo, uint32_t ao) const
    {
        if (*ok) {
            // The floats go through a local array, because the API bytes need not be aligned for
            // float. A point takes 4 bytes on the wire and 8 in the API record.
            float p[2];
            std::memcpy(p, a + ao, 8);
            ConvertPointF(w + wo, p, get ? 1 : 0);
            if (get) {
                std::memcpy(a + ao, p, 8);
            }
        }
    }
    void Line(uint32_t wo, uint32_t ao) const
    {
        if (*ok) {
            // A line takes 8 bytes on the wire and 16 in the API record, so fields behind it drift
            // apart by 8.
            ConvertLine(w + wo, a + ao, get ? 1 : 0);
        }
    }
    void Rect(uint32_t wo, uint32_t ao) const
    {
        if (*ok) {
            float r[4];
            std::memcpy(r, a + ao, 16);
            // The one move that can refuse its value. On a refusal the API rectangle is not
            // stored.
            if (ConvertRectF(w + wo, r, get ? 1 : 0) == 0) {
                *ok = false;   // error 17 set
                return;
            }
            if (get) {
                std::memcpy(a + ao, r, 16);
            }
        }
    }
    // Bits 0..3 as four API bytes and the whole byte again; a set takes the whole byte.
    void Flag(uint32_t wo, uint32_t flags, uint32_t whole) const
    {
        if (!*ok) {
            return;
        }
        if (get) {
            // Wire byte 0x05 becomes 1, 0, 1, 0 and a whole byte of 5. Bits 4 to 7 reach the API
            // in the whole byte only, and a set ignores the four single bytes.
            for (uint32_t k = 0; k < 4; ++k) {
                a[flags + k] = uint8_t((w[wo] >> k) & 1);
            }
            a[whole] = w[wo];
        } else {
            w[wo] = a[whole];
        }
    }
    // A kind byte copied; the API's byte decides.
    uint8_t Kind(uint32_t wo, uint32_t ao) const
    {
        // After the copy the API byte holds the value in both directions: a get has just written
        // it, a set had it from the caller. This is why later choices can read the API side.
        Raw(wo, ao);
        return a[ao];
    }
    void Zero(uint32_t wireLen, uint32_t apiLen) const
    {
        if (*ok) {
            // Clears the destination side only; the source is left alone.
            get ? void(std::memset(a, 0, apiLen)) : void(std::memset(w, 0, wireLen));
        }
    }
};

// ---- building blocks ----

void Head(const Mv& m, uint32_t wo, uint32_t ao)
{
    // Moves nine bytes of head. Callers that place fields behind a head leave 40 bytes for it on
    // both sides.
    m.Raw(wo, ao, 2);
    m.Raw(wo + 2, ao + 2);
    m.Raw(wo + 3, ao + 3);
    m.U32(wo + 4, ao + 4);
    m.Raw(wo + 8, ao + 8);
}
void Head(const Mv& m, uint32_t o) { Head(m, o, o); }

// A count word and 20 points, 84 bytes on the wire and 164 in the API record. All 20 points are
// moved whatever the count says.
void Polygon(const Mv& m, uint32_t wo, uint32_t ao)
{
    m.U32(wo, ao);
    for (uint32_t i = 0; i < 20; ++i) {
        m.Point(wo + 4 + 4 * i, ao + 4 + 8 * i);
    }
}
void Polygon(const Mv& m, uint32_t o) { Polygon(m, o, o); }

// The kind byte chooses what lies at offset 4: a polygon for 1, a rectangle for any other value.
void Region(const Mv& m, uint32_t wo, uint32_t ao)
{
    if (m.Kind(wo, ao) == 1) {
        Polygon(m, wo + 4, ao + 4);
    } else {
        m.Rect(wo + 4, ao + 4);
    }
}

// Two regions take 208 wire bytes and 368 API bytes, which fixes the offsets of the fields behind
// them in the elements.
void Regions(const Mv& m, uint32_t wo, uint32_t ao)
{
    for (uint32_t j = 0; j < 2; ++j) {
        Region(m, wo + 104 * j, ao + 184 * j);
    }
}

void Block(const Mv& m, uint32_t wo, uint32_t ao)
{
    m.Raw(wo, ao);
    for (uint32_t k = 0; k < 4; ++k) {
        m.U16(wo + 4 + 2 * k, ao + 4 + 2 * k);
    }
}

void LineByte(const Mv& m, uint32_t wo, uint32_t ao)
{
    m.Line(wo, ao);
    m.Raw(wo + 8, ao + 16);
}
void LineByte(const Mv& m, uint32_t o) { LineByte(m, o, o); }

void Triple(const Mv& m, uint32_t wo, uint32_t ao) { m.Raw(wo, ao, 3); }

void Small(const Mv& m, uint32_t wo, uint32_t ao)
{
    m.Raw(wo, ao, 2);
    m.U16(wo + 2, ao + 2);
    m.Raw(wo + 4, ao + 4, 3);
}

void ParBlock(const Mv& m, uint32_t wo, uint32_t ao)
{
    // The helper does not know the flag, so the test for an earlier refusal is made here.
    if (*m.ok) {
        ConvertITSParamBlock(m.w + wo, m.a + ao, m.get ? 1 : 0);
    }
}

// ---- elements, each at (wire, API) offsets ----

void ElA(const Mv& m, uint32_t w, uint32_t a)
{
    m.Raw(w, a, 7);
    m.Raw(w + 12, a + 12, 8);
    m.U32(w + 8, a + 8);
    for (uint32_t k = 0; k < 8; ++k) {
        m.U16(w + 20 + 2 * k, a + 20 + 2 * k);
    }
    m.Flag(w + 36, a + 36, a + 7);
    m.Raw(w + 37, a + 40);
    m.Raw(w + 38, a + 41);
    // API byte 7 already holds the whole flag byte, so wire byte 7 goes to API byte 42 instead.
    m.Raw(w + 7, a + 42);
    m.Raw(w + 39, a + 43);
    Regions(m, w + 40, a + 44);
}

void ElB(const Mv& m, uint32_t w, uint32_t a)
{
    m.Raw(w, a, 3);
    Block(m, w + 4, a + 4);
    m.Flag(w + 24, a + 24, a + 3);
    m.Raw(w + 25, a + 28);
    // Moved to API byte 29 for the same reason: API byte 3 holds the whole flag byte.
    m.Raw(w + 3, a + 29);
    m.Raw(w + 26, a + 30);
    Regions(m, w + 28, a + 32);
}

void ElC(const Mv& m, uint32_t w, uint32_t a)
{
    m.Raw(w, a, 2);
    m.U16(w + 2, a + 2);
    m.U16(w + 4, a + 4);
    m.Raw(w + 6, a + 6, 6);
    Block(m, w + 12, a + 12);
    // The four flag bytes fill API 32 to 35, the next three bytes follow at 36, and the whole byte
    // comes behind them at 39.
    m.Flag(w + 32, a + 32, a + 39);
    m.Raw(w + 33, a + 36, 3);
    Regions(m, w + 36, a + 40);
    m.Raw(w + 244, a + 408, 2);
}

void ElK(const Mv& m, uint32_t w, uint32_t a)
{
    m.Raw(w, a, 7);
    Block(m, w + 8, a + 8);
    m.Flag(w + 28, a + 28, a + 7);
    m.Raw(w + 29, a + 32);
    m.Raw(w + 30, a + 33);
    m.Raw(w + 7, a + 34);
    Regions(m, w + 32, a + 36);
    // The line starts where the two regions end: 32 + 208 = 240 on the wire and 36 + 368 = 404 in
    // the API record.
    m.Line(w + 240, a + 404);
}

void ElD(const Mv& m, uint32_t w, uint32_t a)
{
    m.Rect(w, a);
    m.Raw(w + 8, a + 16);
    m.Raw(w + 9, a + 17);
    m.Raw(w + 10, a + 23);
    m.Raw(w + 11, a + 24);
    // The rectangle takes 8 more bytes in the API record and the bytes at 23 and 24 lie further
    // back there, so the nested element starts at 12 on the wire and 28 in the API record.
    ElK(m, w + 12, a + 28);
    m.Raw(w + 268, a + 448, 2);
}

void ElE(const Mv& m, uint32_t w, uint32_t a)
{
    m.Raw(w, a, 10);
    m.Raw(w + 16, a + 16);
    for (uint32_t k = 0; k < 4; ++k) {
        m.U16(w + 20 + 2 * k, a + 20 + 2 * k);
    }
    m.U32(w + 12, a + 12);
    Triple(m, w + 60, a + 60);
    LineByte(m, w + 96, a + 96);
    LineByte(m, w + 112, a + 120);
    Polygon(m, w + 128, a + 144);
    // The second polygon follows the first directly, 128 + 84 = 212 and 144 + 164 = 308. The four
    // lines then start at 296 and 472.
    Polygon(m, w + 212, a + 308);
    for (uint32_t i = 0; i < 4; ++i) {
        m.Line(w + 296 + 8 * i, a + 472 + 16 * i);
    }
}

void ElG(const Mv& m, uint32_t w, uint32_t a)
{
    m.Raw(w, a, 13);
    m.Raw(w + 15, a + 15);
    for (uint32_t k = 0; k < 8; ++k) {
        m.U16(w + 16 + 2 * k, a + 16 + 2 * k);
    }
    m.Flag(w + 32, a + 32, a + 13);
    m.Raw(w + 33, a + 36);
    Regions(m, w + 36, a + 40);
}

void ElH(const Mv& m, uint32_t w, uint32_t a)
{
    m.Raw(w, a, 2);
    m.U16(w + 2, a + 2);
    m.Raw(w + 4, a + 4, 8);
    Small(m, w + 12, a + 12);
    m.Flag(w + 28, a + 28, a + 34);
    m.Raw(w + 29, a + 32, 2);
    Regions(m, w + 32, a + 36);
    m.Raw(w + 240, a + 404, 4);
}

void ElI(const Mv& m, uint32_t w, uint32_t a)
{
    // Clears just this element's 400 or 588 bytes on the destination side. Only the fields moved
    // below are then filled.
    m.At(w, a).Zero(400, 588);
    m.Raw(w, a);
    Triple(m, w + 64, a + 64);
    LineByte(m, w + 100, a + 100);
    Polygon(m, w + 116, a + 124);
}

void ElJ(const Mv& m, uint32_t w, uint32_t a)
{
    m.Raw(w, a, 3);
    Triple(m, w + 4, a + 4);
    m.U32(w + 40, a + 40);
    for (uint32_t o : {44u, 45u, 48u, 49u, 50u, 51u, 54u}) {
        m.Raw(w + o, a + o);
    }
    for (uint32_t o : {46u, 52u, 76u}) {
        m.U16(w + o, a + o);
    }
    // Pairs of wire and API offsets. Each line with its byte takes 16 bytes on the wire and 24 in
    // the API record, so the gap between the two grows by 8 per line.
    const uint32_t lines[5][2] = {{92, 92}, {108, 116}, {124, 140}, {140, 164}, {156, 188}};
    for (const auto& l : lines) {
        LineByte(m, w + l[0], a + l[1]);
    }
    Polygon(m, w + 300, a + 404);
    m.Raw(w + 384, a + 568, 7);
}

typedef void (*Element)(const Mv& m, uint32_t w, uint32_t a);

// Runs one element converter n times. The arguments are the wire start and stride, then the API
// start and stride, all relative to m.
void Each(const Mv& m, Element el, uint32_t n, uint32_t w0, uint32_t ws, uint32_t a0, uint32_t as)
{
    for (uint32_t i = 0; i < n; ++i) {
        el(m, w0 + ws * i, a0 + as * i);
    }
}

// ---- the union by mode; m points at the union on both sides ----

void Mode64(const Mv& m)
{
    m.Raw(0, 0, 3);
    // Read after the copy above, so it is valid in both directions. It decides how many bytes
    // follow the first one in each of the six elements: two for 1, one for 2 and none otherwise.
    const uint8_t sel = m.a[2];
    for (uint32_t k = 0; k < 6; ++k) {
        const uint32_t w = 120 + 420 * k, a = 128 + 508 * k;
        m.Raw(w, a);
        if (sel == 1) {
            m.Raw(w + 1, a + 1, 2);
        } else if (sel == 2) {
            m.Raw(w + 1, a + 1);
        }
        LineByte(m, w + 64, a + 64);
        Polygon(m, w + 80, a + 88);
    }
    LineByte(m, 64);
    Head(m, 80, 88);
}

void Mode16(const Mv& m)
{
    m.Raw(0, 0, 11);
    m.Raw(32, 32, 4);
    m.U16(12);
    m.U16(14);
    for (uint32_t o : {16u, 20u, 24u, 28u, 36u, 40u, 44u, 48u}) {
        m.U32(o);
    }
    Head(m, 52);
    // Five elements from 92 end at 92 + 5 * 300 = 1592 and 92 + 5 * 480 = 2492, where the
    // parameter block starts. A changed stride would have to move everything below it.
    Each(m, ElD, 5, 92, 300, 92, 480);
    ParBlock(m, 1592, 2492);
    m.Line(1616, 2516);
    m.U32(1624, 2532);
    m.Raw(1628, 2536);
}

void Mode32(const Mv& m)
{
    m.Raw(0, 0, 4);
    Polygon(m, 4);
    m.Raw(88, 168, 3);
    m.U32(120, 200);
    m.U16(124, 204);
    m.U32(128, 208);
    m.U16(132, 212);
    m.U16(134, 214);
    m.U32(136, 216);
    // Six elements end at 248 + 6 * 412 = 2720 and 328 + 6 * 596 = 3904, the offsets of the head
    // that follows.
    Each(m, ElE, 6, 248, 412, 328, 596);
    Head(m, 2720, 3904);
    m.U32(2760, 3944);
    m.U32(2764, 3948);
    m.U32(2768, 3952);
}

void Mode40000(const Mv& m)
{
    m.Zero(2960, 4280);
    m.Raw(0, 0, 2);
    LineByte(m, 64);
    Head(m, 2480, 3616);
    // The elements lie in front of the head moved above: 80 + 6 * 400 = 2480 and 88 + 6 * 588 =
    // 3616.
    Each(m, ElI, 6, 80, 400, 88, 588);
}

void Mode80000(const Mv& m)
{
    m.Raw(0, 0, 2);
    // The API stride is 8 longer than the wire stride because each element holds one line.
    for (uint32_t k = 0; k < 6; ++k) {
        m.Raw(120 + 420 * k, 128 + 428 * k);
        LineByte(m, 268 + 420 * k, 276 + 428 * k);
    }
    LineByte(m, 104);
    Head(m, 64);
}

// false for a mode the record does not know.
bool Union(const Mv& m, uint32_t mode)
{
    // The mode must match one value exactly. A sum such as 3 is refused, not treated as modes 1
    // and 2 together.
    switch (mode) {
    case 1: Head(m, 0); Each(m, ElA, 4, 40, 280, 40, 444); return true;
    case 2: Head(m, 0); Each(m, ElB, 10, 40, 268, 40, 424); return true;
    case 4:
        m.Raw(0, 0, 3);
        Head(m, 4);
        Each(m, ElC, 6, 44, 260, 44, 424);
        return true;
    case 8:
        m.Raw(0, 0);
        Head(m, 4);
        Each(m, ElC, 6, 44, 260, 44, 424);
        // The block starts behind six elements, at 44 + 6 * 260 = 1604 and 44 + 6 * 424 = 2588.
        ParBlock(m, 1604, 2588);
        return true;
    case 16: Mode16(m); return true;
    case 32: Mode32(m); return true;
    case 64: Mode64(m); return true;
    case 256: Head(m, 0); Each(m, ElG, 4, 40, 276, 40, 440); return true;
    case 512:
    case 0x10000:
        m.Raw(0, 0, 2);
        Head(m, 4);
        Each(m, ElH, 6, 44, 256, 44, 420);
        return true;
    case 0x40000: Mode40000(m); return true;
    case 0x80000: Mode80000(m); return true;
    default: return false;
    }
}

// The 3152 / 4352 trigger record at m.
int Trigger(const Mv& m)
{
    m.Raw(0, 0);
    // The mode must be moved before Union is called, because it is then read from the API side in
    // host order in both directions.
    m.U32(4, 4);
    if (!Union(m.At(8, 8), GetHost<uint32_t>(m.a + 4))) {
        // An unknown mode sets its error here. For a refused rectangle the error is already set,
        // so the return below only reports the failure.
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    return *m.ok ? 0 : -1;
}

void VideoKind(const Mv& m)
{
    // Kinds 0 and 1 share one layout of six 20-byte entries and differ in taking 3 or 4 bytes of
    // each. Kind 2 has twelve entries of 32 wire bytes and 40 API bytes. For any other kind just
    // the kind byte is moved.
    const uint8_t k = m.Kind(0, 0);
    if (k == 0 || k == 1) {
        for (uint32_t i = 0; i < 6; ++i) {
            m.Raw(4 + 20 * i, 4 + 20 * i, k == 0 ? 3 : 4);
        }
    } else if (k == 2) {
        for (uint32_t i = 0; i < 12; ++i) {
            const uint32_t w = 4 + 32 * i, a = 4 + 40 * i;
            m.Raw(w, a, 8);
            for (uint32_t o : {8u, 10u, 12u, 14u}) {
                m.U16(w + o, a + o);
            }
        }
    }
}

constexpr uint32_t kTriggerWire = 3152, kTriggerApi = 4352;
// A 4-byte size word, the trigger record and 32 bytes that are not converted and stay zero: 4 +
// 3152 + 32 = 3188 and 4 + 4352 + 32 = 4388.
constexpr uint32_t k12326Wire = 3188, k12326Api = 4388;
// This mode is not among those Union accepts; it belongs to the video entries alone.
constexpr uint32_t kVideoWire = 3496, kVideoApi = 4640, kVideoMode = 0x20000;
constexpr uint32_t kMaxVideoEntries = 0x10000;

// Checks the pointers and both capacities and reports the failure itself, so a caller that gets
// false has only to return -1.
bool Holds(WireSpan wire, ApiSpan api, uint64_t wn, uint64_t an, int direction, const char* name)
{
    if (wire.p == nullptr || api.p == nullptr) {
        ConvNullBuffer(name);
        return false;
    }
    const bool get = direction == CONV_WIRE_TO_API;
    if (wire.n < wn) {
        ConvFail(name, get ? 6 : 17, "size", wire.n);
        return false;
    }
    if (api.cap < an) {
        ConvFail(name, FLK_ERR_PARAMETER, "size", api.cap);
        return false;
    }
    return true;
}

} // namespace

int ConvertITSTriggerCfg(WireSpan wire, ApiSpan api, int direction)
{
    if (!Holds(wire, api, kTriggerWire, kTriggerApi, direction, "ConvertITSTriggerCfg")) {
        return -1;
    }
    bool ok = true;
    const Mv m{wire.p, api.p, direction == CONV_WIRE_TO_API, &ok};
    // The plain trigger record has no size word to check, so it is cleared as soon as the buffers
    // are known to be large enough.
    m.Zero(kTriggerWire, kTriggerApi);
    return Trigger(m);
}

int ConvertITSCfg12326(WireSpan wire, ApiSpan api, int direction)
{
    const char* name = "ConvertITSCfg12326";
    if (!Holds(wire, api, k12326Wire, k12326Api, direction, name)) {
        return -1;
    }
    const bool get = direction == CONV_WIRE_TO_API;
    if (get) {
        if (GetBe32(wire.p) != k12326Wire) {
            return ConvFail(name, FLK_ERR_VERSION_MISMATCH, "size", GetBe32(wire.p));
        }
        std::memset(api.p, 0, k12326Api);
        PutHost<uint32_t>(api.p, k12326Api);
    } else {
        if (GetHost<uint32_t>(api.p) != k12326Api) {
            return ConvFail(name, FLK_ERR_PARAMETER, "size", GetHost<uint32_t>(api.p));
        }
        std::memset(wire.p, 0, k12326Wire);
        PutBe32(wire.p, k12326Wire);
    }
    bool ok = true;
    // The trigger record starts right behind the size word on both sides.
    return Trigger(Mv{wire.p + 4, api.p + 4, get, &ok});
}

int ConvertVideoTriggerParam(uint32_t count, WireSpan wire, ApiSpan api, int direction)
{
    const char* name = "ConvertVideoTriggerParam";
    // A count of 0 is treated as one entry, so the buffers must hold at least one.
    const uint64_t n = count == 0 ? 1 : count;
    // The count is tested first, so Holds is not called for a count that is too large. The return
    // below reports the count in that case; otherwise Holds has already reported its own failure.
    if (n > kMaxVideoEntries || !Holds(wire, api, n * kVideoWire, n * kVideoApi, direction, name)) {
        return n > kMaxVideoEntries ? ConvFail(name, FLK_ERR_PARAMETER, "count", n) : -1;
    }
    const bool get = direction == CONV_WIRE_TO_API;
    get ? std::memset(api.p, 0, n * kVideoApi) : std::memset(wire.p, 0, n * kVideoWire);
    bool badMode = false;
    for (uint64_t i = 0; i < n; ++i) {
        uint8_t* w = wire.p + kVideoWire * i;
        uint8_t* a = api.p + kVideoApi * i;
        if (get) {
            // A wrong size ends the whole call at this entry, unlike a wrong mode, which only
            // skips the entry.
            if (GetBe32(w) != kVideoWire) {
                return ConvFail(name, FLK_ERR_VERSION_MISMATCH, "size", GetBe32(w));
            }
            PutHost<uint32_t>(a, kVideoApi);
        } else {
            if (GetHost<uint32_t>(a) != kVideoApi) {
                return ConvFail(name, FLK_ERR_PARAMETER, "size", GetHost<uint32_t>(a));
            }
            PutBe32(w, kVideoWire);
        }
        // The mover needs a flag, but no part used for these entries moves a rectangle, so it
        // stays true.
        bool ok = true;
        const Mv m{w, a, get, &ok};
        m.U32(4, 4);
        if (GetHost<uint32_t>(a + 4) != kVideoMode) {
            // This entry fails; the others are still converted.
            badMode = true;
            continue;
        }
        // The offsets below count from byte 8 of the entry. The six elements end at 472 + 6 * 448
        // = 3160 and 568 + 6 * 632 = 4360, where the five lines start.
        const Mv b = m.At(8, 8);
        b.Raw(0, 0, 3);
        Head(b, 4);
        VideoKind(b.At(44, 44));
        Each(b, ElJ, 6, 472, 448, 568, 632);
        for (uint32_t k = 0; k < 5; ++k) {
            LineByte(b, 3160 + 16 * k, 4360 + 24 * k);
        }
    }
    // Reported once, after all entries have been walked. The call then fails although the entries
    // with the right mode are converted.
    if (badMode) {
        return ConvFail(name, FLK_ERR_PARAMETER, "mode", 0);
    }
    return 0;
}

int MemberVideoTrigger(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api)
{
    return ConvertVideoTriggerParam(ctx->dwCount, wire, api, int(ctx->dwDirection));
}
