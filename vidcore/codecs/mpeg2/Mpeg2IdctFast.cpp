// The fast inverse transform: a row pass of 32-bit multiply-adds with a
// constant set and rounder per row, then a column pass in 16-bit saturating
// arithmetic with high-half multiplies. Written as exact portable code of the
// packed operations, so every build produces the same samples.
#include "codecs/mpeg2/Mpeg2Dsp.h"

namespace {

// Clamps rather than wraps, as the packed saturating operations do: Adds(32000, 1000) gives 32767,
// not a negative number.
inline int16_t Sat16(int v)
{
    return int16_t(v < -32768 ? -32768 : (v > 32767 ? 32767 : v));
}
inline int16_t Adds(int16_t a, int16_t b) { return Sat16(int(a) + int(b)); }
inline int16_t Subs(int16_t a, int16_t b) { return Sat16(int(a) - int(b)); }
// High half of the signed 32-bit product.
inline int16_t MulHi(int k, int16_t v) { return int16_t((k * int(v)) >> 16); }

// c1..c7 per row group.
const int kRowConst[4][7] = {
    {22725, 21407, 19266, 16384, 12873, 8867, 4520},   // rows 0 and 4
    {31521, 29692, 26722, 22725, 17855, 12299, 6270},  // rows 1 and 7
    {29692, 27969, 25172, 21407, 16819, 11585, 5906},  // rows 2 and 6
    {26722, 25172, 22654, 19266, 15137, 10426, 5315},  // rows 3 and 5
};
// Groups 1 to 3 hold group 0 scaled up (31521 / 22725 is about 1.387), because ColumnPass
// multiplies by ratios and relies on that scale already being in its inputs.
const int kRowGroup[8] = {0, 1, 2, 3, 0, 3, 2, 1};
// Added before the shift by 11. Row 0's 65536 becomes 32 in each column's x0, half of the final
// divisor 64, so the last shift rounds. A lone block[0] of 80 gives (16384 * 80 + 65536) >> 11 =
// 672, then 672 >> 6 = 10.
const int kRounder[8] = {65536, 3597, 2260, 1203, 0, 120, 512, 512};

// Even terms (a) and odd terms (b) are summed and subtracted to give mirrored outputs. All inputs
// are read before the first store, so it works in place. The 32-bit sums rely on coefficients
// within -2048..2047, which the block decoders keep.
void RowPass(int16_t* x, int row)
{
    const int* c = kRowConst[kRowGroup[row]];
    const int c1 = c[0], c2 = c[1], c3 = c[2], c4 = c[3], c5 = c[4], c6 = c[5], c7 = c[6];
    const int r = kRounder[row];
    const int a0 = c4 * x[0] + c4 * x[4] + c2 * x[2] + c6 * x[6] + r;
    const int a1 = c4 * x[0] - c4 * x[4] + c6 * x[2] - c2 * x[6] + r;
    const int a2 = c4 * x[0] - c4 * x[4] - c6 * x[2] + c2 * x[6] + r;
    const int a3 = c4 * x[0] + c4 * x[4] - c2 * x[2] - c6 * x[6] + r;
    const int b0 = c1 * x[1] + c3 * x[3] + c5 * x[5] + c7 * x[7];
    const int b1 = c3 * x[1] - c7 * x[3] - c1 * x[5] - c5 * x[7];
    const int b2 = c5 * x[1] - c1 * x[3] + c7 * x[5] + c3 * x[7];
    const int b3 = c7 * x[1] - c5 * x[3] + c3 * x[5] - c1 * x[7];
    x[0] = Sat16((a0 + b0) >> 11);
    x[1] = Sat16((a1 + b1) >> 11);
    x[2] = Sat16((a2 + b2) >> 11);
    x[3] = Sat16((a3 + b3) >> 11);
    x[4] = Sat16((a3 - b3) >> 11);
    x[5] = Sat16((a2 - b2) >> 11);
    x[6] = Sat16((a1 - b1) >> 11);
    x[7] = Sat16((a0 - b0) >> 11);
}

// T3 is negative because 43790 / 65536 does not fit a signed 16-bit factor; ColumnPass adds the
// operand back after MulHi. Products with C4 come out at half size and are doubled there.
enum { T1 = 13036, T2 = 27146, T3 = -21746, C4 = 23170 };

void ColumnPass(int16_t* p)
{
    const int16_t x0 = p[0], x1 = p[8], x2 = p[16], x3 = p[24];
    const int16_t x4 = p[32], x5 = p[40], x6 = p[48], x7 = p[56];

    const int16_t u17 = Adds(MulHi(T1, x7), x1);
    const int16_t w17 = Subs(MulHi(T1, x1), x7);
    const int16_t u35 = Adds(Adds(MulHi(T3, x5), x3), x5);
    const int16_t w35 = Subs(Adds(MulHi(T3, x3), x3), x5);

    const int16_t b0 = Adds(u17, u35);
    const int16_t b3 = Subs(w17, w35);
    const int16_t u12 = Subs(u17, u35);
    const int16_t w12 = Adds(w17, w35);
    const int16_t m1 = MulHi(C4, Adds(u12, w12));
    const int16_t m2 = MulHi(C4, Subs(u12, w12));
    const int16_t b1 = Adds(m1, m1);
    const int16_t b2 = Adds(m2, m2);

    const int16_t u26 = Adds(MulHi(T2, x6), x2);
    const int16_t w26 = Subs(MulHi(T2, x2), x6);
    const int16_t u04 = Adds(x0, x4);
    const int16_t w04 = Subs(x0, x4);

    const int16_t a0 = Adds(u04, u26);
    const int16_t a3 = Subs(u04, u26);
    const int16_t a1 = Adds(w04, w26);
    const int16_t a2 = Subs(w04, w26);

    p[0] = int16_t(Adds(a0, b0) >> 6);
    p[8] = int16_t(Adds(a1, b1) >> 6);
    p[16] = int16_t(Adds(a2, b2) >> 6);
    p[24] = int16_t(Adds(a3, b3) >> 6);
    p[32] = int16_t(Subs(a3, b3) >> 6);
    p[40] = int16_t(Subs(a2, b2) >> 6);
    p[48] = int16_t(Subs(a1, b1) >> 6);
    p[56] = int16_t(Subs(a0, b0) >> 6);
}

}  // namespace

// The order is fixed: row scales and rounders belong to the row index, and ColumnPass depends on
// both.
void Mpeg2IdctFast(int16_t* block)
{
    for (int r = 0; r < 8; ++r)
        RowPass(block + 8 * r, r);
    for (int c = 0; c < 8; ++c)
        ColumnPass(block + c);
}
