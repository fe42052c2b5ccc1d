// Test-side writer of intelligent-analysis records, bit by bit from their
// grammar (most significant bit first), for the analysis decoder, the overlay
// tests and recordings that carry analysis data.
#pragma once
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace ivsw {

class Bits {
public:
    Bits& Put(uint32_t v, int n)
    {
        for (int i = n - 1; i >= 0; --i)
            PutBit((v >> i) & 1);
        return *this;
    }
    Bits& Ue(uint32_t v)
    {
        uint32_t x = v + 1;
        int len = 0;
        while ((x >> len) > 1)
            ++len;
        Put(0, len);
        return Put(x, len + 1);
    }
    Bits& Align()
    {
        while (m_bit)
            PutBit(0);
        return *this;
    }
    Bits& Bytes(std::initializer_list<uint8_t> b)
    {
        for (uint8_t v : b)
            Put(v, 8);
        return *this;
    }
    // A fraction of the picture as 15 bits (the top bit of 16 is clear).
    Bits& F15(double f) { return Put(static_cast<uint32_t>(std::lround(f * 32767)), 16); }
    Bits& F16(double f) { return Put(static_cast<uint32_t>(std::lround(f * 65535)), 16); }
    std::vector<uint8_t> Done()
    {
        Align();
        return m_bytes;
    }

private:
    void PutBit(uint32_t b)
    {
        if (m_bit == 0)
            m_bytes.push_back(0);
        m_bytes.back() |= static_cast<uint8_t>(b << (7 - m_bit));
        m_bit = (m_bit + 1) & 7;
    }
    std::vector<uint8_t> m_bytes;
    int m_bit = 0;
};

struct Pt {
    double x, y;
};

struct Rule {
    uint8_t id;
    uint8_t typeByte;  // 1: mask 0x1
    std::vector<Pt> points;
};

// Byte form, kind 3 (rules), version 514.
inline std::vector<uint8_t> RulesRecord(const std::vector<Rule>& rules, uint32_t countOverride = ~0u)
{
    Bits b;
    b.Bytes({0xFF, 0xFF, 0x02, 0x02});
    b.Put(countOverride != ~0u ? countOverride : static_cast<uint32_t>(rules.size()), 8).Put(0, 8);
    for (const Rule& r : rules) {
        b.Put(r.typeByte, 8).Put(static_cast<uint32_t>(r.points.size()) << 3 | 1, 8).Put(5, 16);
        b.Put(r.id, 8);
        for (const Pt& p : r.points)
            b.F15(p.x).F15(p.y);
    }
    return b.Done();
}

struct Target {
    uint32_t id;
    double x, y, w, h;  // fractions
};

// Byte form, kind 1 (targets), version 514, coordinates over 704 x 576.
inline std::vector<uint8_t> TargetsRecord(const std::vector<Target>& targets)
{
    Bits b;
    b.Bytes({0xFF, 0xFF, 0x02, 0x02});
    b.Put(static_cast<uint32_t>(targets.size()), 8).Put(0, 8).Put(704, 16).Put(576, 16);
    for (const Target& t : targets) {
        b.Align().Put(1, 4).Put(t.id, 15);
        b.Ue(static_cast<uint32_t>(std::lround(t.x * 704))).Ue(static_cast<uint32_t>(std::lround(t.y * 576)));
        b.Ue(static_cast<uint32_t>(std::lround(t.w * 704))).Ue(static_cast<uint32_t>(std::lround(t.h * 576)));
    }
    return b.Done();
}

// Byte form, kind 2 (alert): a rule and a target in alarm, version 514.
inline std::vector<uint8_t> AlertRecord(uint8_t ruleId, uint32_t targetId)
{
    Bits b;
    b.Bytes({0xFF, 0xFF, 0x02, 0x02});
    b.Put(1 << 5, 8);
    b.Put(1, 8).Put(0, 8).Put(ruleId, 8);
    b.Put(targetId, 16).Put(1, 8).F15(0).F15(0).F15(0).F15(0);
    return b.Done();
}

// Packed form, kind 2 (status): the direction arrow from (x1, y1) to (x2, y2).
inline std::vector<uint8_t> ArrowRecord(double x1, double y1, double x2, double y2)
{
    Bits b;
    b.Put(1, 1).Put(0, 2).Put(0, 1).Put(0, 3).Put(0, 1).Put(0, 8);
    for (int i = 0; i < 4; ++i)
        b.F16(0);
    b.Put(0, 8).Put(0, 16);
    b.F16(x1).F16(y1).F16(x2).F16(y2);
    return b.Done();
}

} // namespace ivsw
