// The decoder's bit reader: a 32-bit window over the input, most significant
// bit first; past the end of the input it yields zero bits.
#pragma once
#include <cstdint>

struct Mpeg2BitReader {
    const uint8_t* pos;  // next unread byte
    uint32_t window;     // next bits of the stream at the top
    const uint8_t* end;  // one past the last byte
    int32_t bits;        // valid bits at the top of the window
};

inline void Mpeg2Refill(Mpeg2BitReader* r)
{
    while (r->bits <= 24 && r->pos < r->end) {
        r->window |= uint32_t(*r->pos++) << (24 - r->bits);
        r->bits += 8;
    }
}

inline void Mpeg2InitReader(Mpeg2BitReader* r, const uint8_t* data, int32_t length)
{
    r->pos = data;
    r->end = data + (length > 0 ? length : 0);
    r->window = 0;
    r->bits = 0;
    Mpeg2Refill(r);
}

// The next n bits (1..24) without taking them.
inline uint32_t Mpeg2ShowBits(const Mpeg2BitReader* r, int n)
{
    return r->window >> (32 - n);
}

inline void Mpeg2SkipBits(Mpeg2BitReader* r, int n)
{
    r->window <<= n;
    r->bits -= n;
    if (r->bits < 0)
        r->bits = 0;  // past the end: only zero bits remain
    Mpeg2Refill(r);
}

// Takes the next n bits (1..24).
inline uint32_t Mpeg2ReadBits(Mpeg2BitReader* r, int n)
{
    const uint32_t v = Mpeg2ShowBits(r, n);
    Mpeg2SkipBits(r, n);
    return v;
}

// Byte-aligns and slides to the next start code, left in the window; 1 when
// one was found with at least four input bytes behind it, else 0.
int32_t Mpeg2NextStartCode(Mpeg2BitReader* r);

// Where the start code in the window begins.
inline const uint8_t* Mpeg2WindowStart(const Mpeg2BitReader* r)
{
    return r->pos - r->bits / 8;
}

// Moves the reader back to `at` (a start code already found).
inline void Mpeg2Rewind(Mpeg2BitReader* r, const uint8_t* at)
{
    r->pos = at;
    r->window = 0;
    r->bits = 0;
    Mpeg2Refill(r);
}
