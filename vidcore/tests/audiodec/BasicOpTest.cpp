#include "audiodec/basicop/BasicOp.h"

#include <gtest/gtest.h>

using namespace basop;

TEST(BasicOp, SaturationAtTheBoundaries)
{
    Ctx c;
    EXPECT_EQ(add(32767, 1, c), 32767);
    EXPECT_EQ(c.Overflow, 1);
    Ctx d;
    EXPECT_EQ(add(-32768, -1, d), -32768);
    EXPECT_EQ(add(100, -50, d), 50);
    EXPECT_EQ(sub(-32768, 1, d), -32768);
    EXPECT_EQ(sub(0, -32768, d), 32767);
    EXPECT_EQ(abs_s(-32768), 32767);
    EXPECT_EQ(negate(-32768), 32767);
    EXPECT_EQ(L_negate(MIN_32), MAX_32);
    EXPECT_EQ(L_abs(MIN_32), MAX_32);

    Ctx m;
    EXPECT_EQ(mult(-32768, -32768, m), 32767);
    EXPECT_EQ(m.Overflow, 1);
    Ctx n;
    EXPECT_EQ(mult(16384, 16384, n), 8192);
    EXPECT_EQ(mult(-16384, 3, n), -2);  // floor of -1.5
    EXPECT_EQ(mult_r(-16384, 3, n), -1);
    EXPECT_EQ(n.Overflow, 0);
    EXPECT_EQ(L_mult(-32768, -32768, n), MAX_32);
    EXPECT_EQ(n.Overflow, 1);
    Ctx o;
    EXPECT_EQ(L_mult(3, -4, o), -24);
    EXPECT_EQ(L_add(MAX_32, 1, o), MAX_32);
    EXPECT_EQ(L_sub(MIN_32, 1, o), MIN_32);
    EXPECT_EQ(L_add(-5, 3, o), -2);
    EXPECT_EQ(round_fx(0x7fff8000, o), 32767);
    EXPECT_EQ(round_fx(0x00018000, o), 2);
    EXPECT_EQ(L_mac(0, 16384, 16384, o), 0x20000000);
    EXPECT_EQ(L_msu(0, 16384, 16384, o), -0x20000000);
    EXPECT_EQ(mac_r(0, 16384, 16384, o), 8192);
}

TEST(BasicOp, Shifts)
{
    struct { Word16 a, n, expect; bool overflow; } cases16[] = {
        {1, 14, 16384, false}, {1, 15, 32767, true}, {-1, 15, -32768, false}, {-2, 15, -32768, true},
        {0, 40, 0, false},     {5, 16, 32767, true}, {-32768, -15, -1, false}, {-32768, -20, -1, false},
        {32767, -14, 1, false}, {100, -3, 12, false}, {-100, -3, -13, false},
    };
    for (const auto& t : cases16) {
        Ctx c;
        EXPECT_EQ(shl(t.a, t.n, c), t.expect) << t.a << "<<" << t.n;
        EXPECT_EQ(c.Overflow, t.overflow ? 1 : 0) << t.a << "<<" << t.n;
        Ctx d;
        EXPECT_EQ(shr(t.a, static_cast<Word16>(-t.n), d), t.expect) << t.a << ">>" << -t.n;
    }
    Ctx c;
    EXPECT_EQ(shr_r(3, 1, c), 2);
    EXPECT_EQ(shr_r(-3, 1, c), -1);
    EXPECT_EQ(shr_r(1234, 16, c), 0);
    EXPECT_EQ(L_shl(0x3fffffff, 1, c), 0x7ffffffe);
    EXPECT_EQ(c.Overflow, 0);
    EXPECT_EQ(L_shl(0x40000000, 1, c), MAX_32);
    EXPECT_EQ(c.Overflow, 1);
    Ctx d;
    EXPECT_EQ(L_shl(static_cast<Word32>(0xc0000000u), 1, d), MIN_32);
    EXPECT_EQ(d.Overflow, 0) << "exactly -2^31 still fits";
    EXPECT_EQ(L_shl(-1, 40, d), MIN_32);
    EXPECT_EQ(L_shr(MIN_32, 31, d), -1);
    EXPECT_EQ(L_shr(MAX_32, 40, d), 0);
    EXPECT_EQ(L_shr(-7, 1, d), -4);
    EXPECT_EQ(L_shr_r(-7, 1, d), -3);
    EXPECT_EQ(L_shr_r(7, 1, d), 4);
    EXPECT_EQ(L_shr_r(7, 32, d), 0);
    EXPECT_EQ(L_deposit_h(-1), static_cast<Word32>(0xffff0000u));
    EXPECT_EQ(extract_h(static_cast<Word32>(0x8000ffffu)), -32768);
    EXPECT_EQ(extract_l(0x12348765), static_cast<Word16>(0x8765));
}

TEST(BasicOp, Normalisation)
{
    EXPECT_EQ(norm_s(0), 0);
    EXPECT_EQ(norm_s(-1), 15);
    EXPECT_EQ(norm_s(1), 14);
    EXPECT_EQ(norm_s(0x4000), 0);
    EXPECT_EQ(norm_s(-32768), 0);
    EXPECT_EQ(norm_s(-16384), 1);
    EXPECT_EQ(norm_l(0), 0);
    EXPECT_EQ(norm_l(-1), 31);
    EXPECT_EQ(norm_l(1), 30);
    EXPECT_EQ(norm_l(MIN_32), 0);
}

TEST(BasicOp, Division)
{
    Ctx c;
    EXPECT_EQ(div_s(0, 1000, c), 0);
    EXPECT_EQ(div_s(1000, 1000, c), 32767);
    EXPECT_EQ(div_s(1, 2, c), 16384);
    EXPECT_EQ(div_s(1, 3, c), 10922);
    EXPECT_EQ(div_s(32766, 32767, c), 32766);
    EXPECT_EQ(c.Overflow, 0);
}

TEST(BasicOp, DivisionBreachIsFlaggedNotFatal)
{
    const struct { Word16 num, den; } breaches[] = {{5, 3}, {0, 0}, {-1, 5}, {3, -4}, {1, 0}};
    for (const auto& b : breaches) {
        Ctx c;
        testing::internal::CaptureStdout();
        EXPECT_EQ(div_s(b.num, b.den, c), 0);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(c.DivError, 1) << b.num << "/" << b.den;
    }
    Ctx ok;
    div_s(1, 2, ok);
    EXPECT_EQ(ok.DivError, 0);
}

TEST(BasicOp, CarryArithmetic)
{
    Ctx c;
    EXPECT_EQ(L_add_c(MAX_32, 1, c), MIN_32);
    EXPECT_EQ(c.Overflow, 1);
    EXPECT_EQ(c.Carry, 0);
    Ctx d;
    EXPECT_EQ(L_add_c(-1, -1, d), -2);
    EXPECT_EQ(d.Overflow, 0);
    EXPECT_EQ(d.Carry, 1);
    EXPECT_EQ(L_add_c(1, 1, d), 3) << "the carry comes in";
    Ctx e;
    EXPECT_EQ(L_sub_c(5, 3, e), 1) << "no carry borrows one";
    EXPECT_EQ(e.Carry, 1);
    EXPECT_EQ(L_sub_c(5, 3, e), 2);
    Ctx f;
    f.Overflow = 1;
    f.Carry = 1;
    EXPECT_EQ(L_sat(123, f), MIN_32);
    EXPECT_EQ(f.Overflow, 0);
    EXPECT_EQ(L_sat(123, f), 123);

    // Two contexts never see each other's flags.
    Ctx g, h;
    add(32767, 1, g);
    EXPECT_EQ(h.Overflow, 0);
}
