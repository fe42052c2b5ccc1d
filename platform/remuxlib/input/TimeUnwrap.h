// 33-bit (or 32-bit) source clocks made into one rising 64-bit count.
#pragma once
#include <cstdint>

namespace rmx {

class TimeUnwrap {
public:
    explicit TimeUnwrap(int bits = 33) : m_mod((int64_t)1 << bits) {}
    int64_t operator()(int64_t value)
    {
        value &= m_mod - 1;
        if (!m_have) {
            m_have = true;
            m_last = value;
            return value;
        }
        int64_t prev = m_last & (m_mod - 1);
        int64_t d = value - prev;
        // Takes the shorter way round the clock: with 32 bits, 0xFFFFFFF0 followed by 0x10 counts
        // as 32 forward, and a small step back lowers the count.
        if (d > m_mod / 2)
            d -= m_mod;
        else if (d < -m_mod / 2)
            d += m_mod;
        m_last += d;
        return m_last;
    }
    // m_last can stay, as the next value overwrites it.
    void Reset() { m_have = false; }

private:
    int64_t m_mod;
    bool m_have = false;
    int64_t m_last = 0;
};

} // namespace rmx
