#include "audiodec/basicop/BasicOp.h"

namespace basop {

Word32 L_add_c(Word32 a, Word32 b, Ctx& c)
{
    const Word32 out = static_cast<Word32>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b) + (c.Carry ? 1u : 0u));
    const Word32 test = static_cast<Word32>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
    Flag carry;
    if (a > 0 && b > 0 && test < 0) {
        c.Overflow = 1;
        carry = 0;
    } else if (a < 0 && b < 0) {
        c.Overflow = test >= 0 ? 1 : 0;
        carry = 1;
    } else if (((a ^ b) < 0) && test >= 0) {
        c.Overflow = 0;
        carry = 1;
    } else {
        c.Overflow = 0;
        carry = 0;
    }
    if (c.Carry) {
        if (test == MAX_32) {
            c.Overflow = 1;
            c.Carry = carry;
        } else {
            c.Carry = test == -1 ? 1 : carry;
        }
    } else {
        c.Carry = carry;
    }
    return out;
}

Word32 L_sub_c(Word32 a, Word32 b, Ctx& c)
{
    Word32 out;
    Flag carry = 0;
    if (c.Carry) {
        c.Carry = 0;
        if (b != MIN_32) {
            out = L_add_c(a, -b, c);
        } else {
            out = static_cast<Word32>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
            if (a > 0) {
                c.Overflow = 1;
                c.Carry = 0;
            }
        }
    } else {
        out = static_cast<Word32>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b) - 1u);
        const Word32 test = static_cast<Word32>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
        if (test < 0 && a > 0 && b < 0) {
            c.Overflow = 1;
            carry = 0;
        } else if (test > 0 && a < 0 && b > 0) {
            c.Overflow = 1;
            carry = 1;
        } else if (test > 0 && ((a ^ b) > 0)) {
            c.Overflow = 0;
            carry = 1;
        }
        if (test == MIN_32) {
            c.Overflow = 1;
            c.Carry = carry;
        } else {
            c.Carry = carry;
        }
    }
    return out;
}

Word16 div_s(Word16 num, Word16 den, Ctx& c)
{
    if (num > den || num < 0 || den <= 0) {
        c.DivError = 1;
        return 0;
    }
    if (num == 0)
        return 0;
    if (num == den)
        return MAX_16;
    Word32 lnum = num;
    const Word32 lden = den;
    Word16 out = 0;
    for (int i = 0; i < 15; ++i) {
        out = static_cast<Word16>(out << 1);
        lnum <<= 1;
        if (lnum >= lden) {
            lnum = L_sub(lnum, lden, c);
            out = add(out, 1, c);
        }
    }
    return out;
}

} // namespace basop
