#include "decoder/IvsParsers.h"

#include <cstring>

namespace {

// Most significant bit first, bounded to the record: bits past its end read
// as 0 and mark the read as short.
class CIvsBits {
public:
    CIvsBits(const uint8_t* data, uint32_t length) : m_data(data), m_bits(uint64_t(length) * 8) {}

    uint32_t Read(int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i) {
            uint32_t bit = 0;
            if (m_pos < m_bits)
                bit = (m_data[m_pos >> 3] >> (7 - (m_pos & 7))) & 1;
            else
                m_short = true;
            ++m_pos;
            v = (v << 1) | bit;
        }
        return v;
    }
    void SkipBytes(uint32_t n) {
        for (uint32_t i = 0; i < n; ++i) Read(8);
    }
    void SkipBits(uint32_t n) {
        for (uint32_t i = 0; i < n; ++i) Read(1);
    }
    void AlignToByte() { SkipBits(uint32_t((8 - (m_pos & 7)) & 7)); }
    float Fraction15() { return float(Read(16) & 0x7FFF) / 32767.0f; }
    float Fraction16() { return float(Read(16)) / 65535.0f; }
    uint32_t Ue() {
        int zeros = 0;
        while (zeros < 16 && Read(1) == 0) ++zeros;
        return ((1u << zeros) - 1) + Read(zeros);
    }
    int32_t Se() {
        uint32_t k = Ue();
        return (k & 1) ? int32_t((k + 1) / 2) : -int32_t(k / 2);
    }
    bool Short() const { return m_short; }
    uint64_t Position() const { return m_pos; }

private:
    const uint8_t* m_data;
    uint64_t m_bits;
    uint64_t m_pos = 0;
    bool m_short = false;
};

// Writes little-endian fields into one area, never past its end.
class CArea {
public:
    CArea(uint8_t* base, size_t size) : m_base(base), m_size(size) {}
    void U8(size_t at, uint32_t v) { Put(at, &v, 1); }
    void U32(size_t at, uint32_t v) {
        uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        Put(at, b, 4);
    }
    void F32(size_t at, float f) {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        U32(at, v);
    }
    CArea Sub(size_t at, size_t size) const {
        return at + size <= m_size ? CArea(m_base + at, size) : CArea(m_base, 0);
    }

private:
    void Put(size_t at, const void* v, size_t n) {
        if (at + n <= m_size) std::memcpy(m_base + at, v, n);
    }
    uint8_t* m_base;
    size_t m_size;
};

bool Valid(const uint8_t* area, const IVS_INPUT* in) { return area && in && in->pData; }

uint32_t Done(const CIvsBits& bits) { return bits.Short() ? IVS_ERR_SHORT : IVS_OK; }

// FF FF and a big-endian 16-bit version; without it, version 0.
uint32_t ReadVersion(CIvsBits& bits, const IVS_INPUT* in) {
    if (in->nLength >= 2 && in->pData[0] == 0xFF && in->pData[1] == 0xFF) {
        bits.Read(16);
        return bits.Read(16);
    }
    return 0;
}

constexpr uint32_t kVersion514 = 514;

uint32_t RuleMask(uint32_t t) {
    int tm1 = int(t) - 1;
    return (tm1 & 0x20) ? 0u : (1u << (tm1 & 31));
}

// Up to seven 15-bit values, stored by the rule's type as integers or
// fractions in the 16-byte parameter field.
void ReadRuleParameters(CIvsBits& bits, uint32_t count, uint32_t mask, uint32_t version, CArea p) {
    uint32_t w[8] = {};
    for (uint32_t i = 0; i < count; ++i) w[i] = bits.Read(16) & 0x7FFF;
    switch (mask) {
    case 0x1: case 0x8: case 0x10: case 0x20: case 0x40: case 0x400: case 0x1000: case 0x2000:
    case 0x20000000: case 0x40000000: case 0x80000000:
        p.U32(0, w[0]);
        break;
    case 0x80:
        p.F32(0, float(w[0]) / 32767.0f);
        if (version == kVersion514) {
            p.U32(4, w[1]);
            p.U32(8, w[2]);
        } else {
            p.U32(8, w[1]);
        }
        break;
    case 0x100:
        p.F32(0, float(w[0]) / 32767.0f);
        p.U32(4, w[1]);
        break;
    case 0x200:
        for (int i = 0; i < 4; ++i) p.F32(size_t(4 * i), float(w[i]) / 32767.0f);
        break;
    case 0x4000:
        p.U32(0, w[0]);
        if (version == kVersion514) p.U32(4, w[1]);
        break;
    case 0x20000:
        p.U32(4, w[0]);
        p.U32(8, w[1]);
        break;
    default:
        break;
    }
}

// A count above ten is stored as 0 and no point is read.
void ReadPoints(CIvsBits& bits, uint32_t count, CArea countField, CArea points) {
    if (count > IVS_MAX_POINTS) count = 0;
    countField.U32(0, count);
    for (uint32_t i = 0; i < count; ++i) {
        points.F32(8 * i, bits.Fraction15());
        points.F32(8 * i + 4, bits.Fraction15());
    }
}

}  // namespace

uint32_t IVS_ParseTargets(uint8_t* dest, const IVS_INPUT* in) {
    if (!Valid(dest, in)) return IVS_ERR_NULL;
    CArea area(dest, IVS_SIZE_TARGETS);
    CIvsBits bits(in->pData, in->nLength);
    const uint32_t version = ReadVersion(bits, in);
    uint32_t count = bits.Read(8);
    if (count > IVS_MAX_TARGETS) count = 0;
    area.U8(0, count);
    const uint32_t h = bits.Read(8);
    bits.SkipBytes((h >> 4) & 7);
    const uint32_t xRange = bits.Read(16) & 0x7FFF;
    const uint32_t yRange = bits.Read(16) & 0x7FFF;
    const bool ranged = xRange != 0 && yRange != 0;
    for (uint32_t i = 0; i < count; ++i) {
        CArea t = area.Sub(8 + 28 * i, 28);
        bits.AlignToByte();
        const uint32_t ext = h & 0xF;
        if (ext > 0) {
            t.U8(5, (bits.Read(8) >> 7) & 1);
            bits.SkipBytes(ext - 1);
        }
        t.U8(4, bits.Read(4));
        t.U32(0, bits.Read(15));
        if (ranged) {
            t.F32(12, float(bits.Ue()) / float(xRange));
            t.F32(16, float(bits.Ue()) / float(yRange));
            t.F32(20, float(bits.Ue()) / float(xRange));
            t.F32(24, float(bits.Ue()) / float(yRange));
        } else {
            bits.Ue();
        }
        if (version == 0) {
            // Trajectory and motion vector: read past, not kept.
            uint32_t points = bits.Read(5);
            if (points > IVS_MAX_POINTS) points = 1;
            bits.Read(13);
            bits.Read(13);
            if (ranged) {
                for (uint32_t p = 1; p < points; ++p) {
                    bits.Se();
                    bits.Se();
                }
                for (int v = 0; v < 4; ++v) bits.Se();
            } else {
                bits.Se();
            }
        }
    }
    return Done(bits);
}

uint32_t IVS_ParseAlert(uint8_t* dest, const IVS_INPUT* in) {
    if (!Valid(dest, in)) return IVS_ERR_NULL;
    if (in->nLength < 4) return IVS_FAILED;
    CArea area(dest, IVS_SIZE_ALERT);
    CIvsBits bits(in->pData, in->nLength);
    const uint32_t version = ReadVersion(bits, in);
    const uint32_t a = bits.Read(8);
    area.U8(1, a >> 5);
    bits.SkipBytes(a & 0xF);
    const uint32_t t = bits.Read(8);
    const uint32_t mask = RuleMask(t);
    area.U8(9, t >> 6);
    area.U32(16, mask);
    const uint32_t c = bits.Read(8);
    const uint32_t points = c > 87 ? 0 : c >> 3;
    ReadRuleParameters(bits, c & 7, mask, version, area.Sub(20, 16));
    ReadPoints(bits, points, area.Sub(44, 4), area.Sub(48, 80));
    area.U8(8, bits.Read(8));
    if (version == 0) bits.SkipBits(64);
    area.U32(128, bits.Read(16) & 0x7FFF);
    area.U8(132, bits.Read(8));
    for (int i = 0; i < 4; ++i) area.F32(size_t(140 + 4 * i), bits.Fraction15());
    return Done(bits);
}

uint32_t IVS_ParseRules(uint8_t* dest, const IVS_INPUT* in) {
    if (!Valid(dest, in)) return IVS_ERR_NULL;
    if (in->nLength < 4) return IVS_FAILED;
    CArea area(dest, IVS_SIZE_RULES);
    CIvsBits bits(in->pData, in->nLength);
    const uint32_t version = ReadVersion(bits, in);
    uint32_t count = bits.Read(8);
    if (count > IVS_MAX_RULES) count = 0;
    area.U32(0, count);
    const uint32_t trailing = bits.Read(8) & 0x7F;
    for (uint32_t i = 0; i < count; ++i) {
        CArea r = area.Sub(4 + 184 * i, 184);
        const uint32_t t = bits.Read(8);
        const uint32_t mask = RuleMask(t);
        r.U8(2, t >> 6);
        r.U32(4, mask);
        const uint32_t c = bits.Read(8);
        const uint32_t points = c > 87 ? 0 : c >> 3;
        ReadRuleParameters(bits, c & 7, mask, version, r.Sub(36, 16));
        r.U8(0, bits.Read(8));
        ReadPoints(bits, points, r.Sub(100, 4), r.Sub(104, 80));
        bits.SkipBytes(trailing);
    }
    return Done(bits);
}

uint32_t IVS_ParseEvents(uint8_t* dest, const IVS_INPUT* in) {
    if (!Valid(dest, in)) return IVS_ERR_NULL;
    CArea area(dest, IVS_SIZE_EVENTS);
    CIvsBits bits(in->pData, in->nLength);
    const uint32_t version = ReadVersion(bits, in);
    uint32_t count = bits.Read(8);
    if (count > IVS_MAX_EVENTS) count = 0;
    area.U8(0, count);
    const uint32_t f = bits.Read(8);
    const uint32_t present = bits.Read(8);
    bits.SkipBytes((f >> 3) & 0xF);
    for (uint32_t n = 0; n < IVS_MAX_EVENTS; ++n) {
        CArea s = area.Sub(8 + 44 * n, 44);
        if (!((present >> n) & 1)) {
            s.U8(0, 0);
            continue;
        }
        s.U8(0, 1);
        s.U8(1, bits.Read(8));
        uint32_t type = bits.Read(16) << 16;
        type |= bits.Read(16);
        s.U32(8, type);
        bits.SkipBytes(f & 7);
        switch (type) {
        case 0x80:
            if (version != 0)
                for (int i = 0; i < 4; ++i) s.F32(size_t(12 + 4 * i), bits.Fraction15());
            break;
        case 0x100:
            s.F32(12, bits.Fraction15());
            break;
        case 0x200: {
            uint32_t second = bits.Read(16) << 16;
            second |= bits.Read(16);
            uint32_t first = bits.Read(16) << 16;
            first |= bits.Read(16);
            s.U32(16, second);
            s.U32(12, first);
            break;
        }
        case 0x400:
            if (version != 0)
                for (int i = 0; i < 4; ++i) s.F32(size_t(12 + 4 * i), bits.Fraction15());
            else
                s.F32(12, bits.Fraction15());
            break;
        case 0x100000:
            s.F32(12, float(bits.Read(16) & 0x7FFF));
            break;
        case 0x10000000:
            s.U32(12, bits.Read(8));
            break;
        default:
            break;
        }
    }
    return Done(bits);
}

uint32_t IVS_ParseRegion(uint8_t* dest, const IVS_INPUT* in) {
    if (!Valid(dest, in)) return IVS_ERR_NULL;
    CArea area(dest, IVS_SIZE_REGION);
    if (in->nLength < 4) {
        area.U8(0, 0);
        return IVS_OK;
    }
    CIvsBits bits(in->pData, in->nLength);
    area.U8(0, 1);
    const uint32_t a = bits.Read(8);
    bits.SkipBytes((a >> 3) & 0xF);
    bits.SkipBytes(a & 7);
    area.U32(4, bits.Read(8));
    uint32_t mask = bits.Read(16) << 16;
    mask |= bits.Read(16);
    area.U32(24, mask);
    const uint32_t boxFlag = bits.Read(8);
    area.U32(48, boxFlag);
    if (boxFlag != 0) {
        area.U32(52, bits.Read(8));
        for (int i = 0; i < 8; ++i) area.F32(size_t(56 + 4 * i), bits.Fraction15());
    }
    ReadPoints(bits, bits.Read(8), area.Sub(88, 4), area.Sub(92, 80));
    return Done(bits);
}

uint32_t IVS_ParsePackedTargets(uint8_t* dest, const IVS_INPUT* in) {
    if (!Valid(dest, in)) return IVS_ERR_NULL;
    CArea area(dest, IVS_SIZE_TARGETS);
    CIvsBits bits(in->pData, in->nLength);
    bits.Read(1);
    const uint32_t x = bits.Read(3);
    bits.Read(4);
    uint32_t count = bits.Read(8);
    // The list holds 30; further targets are not read.
    if (count > IVS_MAX_TARGETS) count = IVS_MAX_TARGETS;
    area.U8(0, count);
    for (uint32_t i = 0; i < count; ++i) {
        CArea t = area.Sub(8 + 28 * i, 28);
        t.U8(5, bits.Read(1));
        uint32_t id = bits.Read(15) << 16;
        id |= bits.Read(16);
        t.U32(0, id);
        t.U8(4, bits.Read(8));
        for (int k = 0; k < 4; ++k) t.F32(size_t(12 + 4 * k), bits.Fraction16());
        bits.SkipBits(4 * x);
    }
    return Done(bits);
}

uint32_t IVS_ParsePackedStatus(uint8_t* dest, const IVS_INPUT* in) {
    if (!Valid(dest, in)) return IVS_ERR_NULL;
    CArea area(dest, IVS_SIZE_STATUS);
    CIvsBits bits(in->pData, in->nLength);
    area.U8(0, bits.Read(1));
    area.U8(1, bits.Read(2));
    bits.Read(1);
    area.U8(2, bits.Read(3));
    area.U8(3, bits.Read(1));
    area.U32(4, bits.Read(8));
    for (int i = 0; i < 4; ++i) area.F32(size_t(8 + 4 * i), bits.Fraction16());
    bits.Read(8);
    area.U32(24, bits.Read(16));
    for (int i = 0; i < 4; ++i) area.F32(size_t(28 + 4 * i), bits.Fraction16());
    return Done(bits);
}

uint32_t IVS_ParsePackedItems(uint8_t* dest, const IVS_INPUT* in) {
    if (!Valid(dest, in)) return IVS_ERR_NULL;
    CArea area(dest, IVS_SIZE_ITEMS);
    CIvsBits bits(in->pData, in->nLength);
    uint32_t count = bits.Read(4);
    bits.Read(1);
    const uint32_t x = bits.Read(3);
    bits.Read(24);
    // Eight fit before the on-screen text record; further items are not read.
    if (count > IVS_MAX_ITEMS) count = IVS_MAX_ITEMS;
    area.U8(0, count);
    for (uint32_t i = 0; i < count; ++i) {
        CArea r = area.Sub(4 + 92 * i, 92);
        r.U32(0, bits.Read(4));
        r.U32(4, bits.Read(1));
        r.U32(8, bits.Read(3));
        r.U32(16, bits.Read(8));
        r.U32(12, bits.Read(16));
        r.U32(20, bits.Read(16));
        r.U32(24, bits.Read(16));
        r.F32(28, bits.Fraction16());
        r.U32(48, bits.Read(16));
        r.F32(52, bits.Fraction16());
        r.F32(56, bits.Fraction16());
        for (int k = 0; k < 4; ++k) r.F32(size_t(32 + 4 * k), bits.Fraction16());
        r.F32(60, bits.Fraction16());
        r.U32(64, bits.Read(8));
        for (int k = 0; k < 5; ++k) r.U32(size_t(68 + 4 * k), bits.Read(16));
        r.U32(88, bits.Read(8));
        bits.SkipBits(4 * x);
    }
    return Done(bits);
}

uint32_t IVS_ParsePackedPolygons(uint8_t* dest, const IVS_INPUT* in) {
    if (!Valid(dest, in)) return IVS_ERR_NULL;
    CArea area(dest, IVS_SIZE_POLYGONS);
    CIvsBits bits(in->pData, in->nLength);
    uint32_t count = bits.Read(4);
    bits.Read(1);
    const uint32_t x = bits.Read(3);
    // Eight fit before the item list; further polygons are not read.
    if (count > IVS_MAX_POLYGONS) count = IVS_MAX_POLYGONS;
    area.U32(0, count);
    for (uint32_t i = 0; i < count; ++i) {
        CArea r = area.Sub(4 + 136 * i, 136);
        r.U8(0, bits.Read(4));
        r.U8(1, bits.Read(1));
        r.U8(2, bits.Read(1));
        r.U8(3, bits.Read(1));
        r.U32(8, bits.Read(16));
        r.U32(12, bits.Read(1));
        r.U32(16, bits.Read(2));
        for (int k = 0; k < 8; ++k) r.F32(size_t(20 + 4 * k), bits.Fraction16());
        const uint32_t points = bits.Read(6);
        const uint32_t kept = points > IVS_MAX_POINTS ? IVS_MAX_POINTS : points;
        r.U32(52, kept);
        for (uint32_t p = 0; p < points; ++p) {
            // Points past the tenth are read past, so the next record stays aligned.
            float px = bits.Fraction16(), py = bits.Fraction16();
            if (p < kept) {
                r.F32(56 + 8 * p, px);
                r.F32(60 + 8 * p, py);
            }
        }
        bits.SkipBits(4 * x);
    }
    return Done(bits);
}
