// What every converter is handed: the wire record as the bytes that are really
// there, the API record as its capacity. Sizes and offsets are 64-bit so that a
// device's length or count can never wrap past a bound.
#pragma once

#include <cstdint>
#include <cstring>

struct WireSpan {
    uint8_t* p;
    uint64_t n;
};

struct ApiSpan {
    uint8_t* p;
    uint64_t cap;
};

inline bool SpanHolds(uint64_t have, uint64_t off, uint64_t len)
{
    return off <= have && len <= have - off;
}

// Big-endian and host-order words at explicit offsets; the caller has checked the bounds.
inline uint16_t GetBe16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
inline uint32_t GetBe32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
inline void PutBe16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}
inline void PutBe32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}
template <typename T> inline T GetHost(const uint8_t* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
template <typename T> inline void PutHost(uint8_t* p, T v) { std::memcpy(p, &v, sizeof v); }

// A cursor that refuses to step outside its span.
class BoundedCursor {
public:
    BoundedCursor(uint8_t* p, uint64_t n) : m_p(p), m_n(n) {}
    uint64_t Offset() const { return m_off; }
    uint64_t Left() const { return m_n - m_off; }
    // The next len bytes, or nullptr when they are not all there.
    uint8_t* Take(uint64_t len)
    {
        if (!SpanHolds(m_n, m_off, len)) {
            return nullptr;
        }
        uint8_t* at = m_p + m_off;
        m_off += len;
        return at;
    }

private:
    uint8_t* m_p;
    uint64_t m_n;
    uint64_t m_off = 0;
};
