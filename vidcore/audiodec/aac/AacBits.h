// Big-endian bit reader over one input buffer. Past the end it yields zero
// bits while the remaining budget goes negative, so a truncated block is
// detected by the budget rather than by a read outside the buffer.
#pragma once
#include <cstdint>

namespace aac {

class BitReader {
public:
    BitReader(const uint8_t* p, uint32_t len) : m_p(p), m_len(len), m_bits(int64_t(len) * 8) {}

    // Up to 32 bits, most significant first.
    uint32_t Peek(int n) const
    {
        const int64_t byte = m_pos >> 3;
        uint64_t acc = 0;
        for (int i = 0; i < 5; ++i) {
            const int64_t at = byte + i;
            acc = (acc << 8) | (at >= 0 && at < m_len ? m_p[at] : 0u);
        }
        const int shift = 40 - int(m_pos & 7) - n;
        return uint32_t((acc >> shift) & ((uint64_t(1) << n) - 1));
    }
    uint32_t Read(int n)
    {
        if (n == 0)
            return 0;
        const uint32_t v = Peek(n);
        m_pos += n;
        return v;
    }
    int32_t ReadSigned(int n)
    {
        const uint32_t v = Read(n);
        return int32_t(v << (32 - n)) >> (32 - n);
    }
    void Skip(int64_t n) { m_pos += n; }
    void ByteAlign() { m_pos = (m_pos + 7) & ~int64_t(7); }
    int64_t Position() const { return m_pos; }
    void SetPosition(int64_t pos) { m_pos = pos; }
    int64_t Budget() const { return m_bits - m_pos; }
    bool Overrun() const { return m_pos > m_bits; }

private:
    const uint8_t* m_p;
    int64_t m_len;
    int64_t m_bits;
    int64_t m_pos = 0;
};

} // namespace aac
