// The counted calls' sizing through the selector chain in its order, against
// the sizes their own description computes: every count row for a few counts
// and buffers one byte off, the whole-list forms, the named edges (257 items,
// -1, a larger buffer), the data length of 5028 and the id lists of 3404.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/globalcontrol/LastError.h"
#include "module/config/ConfigBaseFun.h"
#include "module/config/ConfigChainHeads.h"
#include "module/config/count/ConfigCountSizes.h"
#include "VectorFile.h"

using cfgtest::LoadVectors;
using cfgtest::VectorCase;
using Bytes = std::vector<uint8_t>;

namespace {

// std::stoul throws on text that is not a number, so a malformed vector ends the test instead of
// passing as 0.
uint32_t U(const VectorCase& v, const char* k) { return uint32_t(std::stoul(v.Text(k))); }

// The error is stored next to the result because later calls could overwrite the global one. The
// pointers inside c still refer to the caller's record and condition buffers, so those must
// outlive this struct.
struct Sized {
    int result;
    uint32_t error;
    CONFIG_PARAM c;
};

// Runs one command through the selector chain on a zeroed parameter block. rec and cond belong to
// the caller because the returned block goes on pointing into them after this function ends.
Sized Select(uint32_t cmd, bool get, uint32_t count, uint32_t buf, uint32_t condLen, bool record, Bytes& rec,
             Bytes& cond, uint8_t supportD = 0)
{
    Sized s;
    CONFIG_PARAM& c = s.c;
    // Fields the selector leaves alone must read 0 afterwards; the checks for absent x_ keys rely
    // on that.
    std::memset(&c, 0, sizeof c);
    c.dwCommand = cmd;
    c.dwInterCommand = cmd;
    c.dwCount = count;
    c.bNeedCond = 1;
    c.dwDirection = get ? 1 : 0;
    cond.assign(condLen, 0);
    c.lpCondBuffer = condLen != 0 ? cond.data() : nullptr;
    c.dwCondBufferSize = condLen;
    c.struSendProBuf.dwLen = condLen;
    // The memory behind the pointer must cover the announced size. A vector's record that is
    // longer than buf stays whole, and only buf is announced.
    if (rec.size() < buf) {
        rec.resize(buf, 0);
    }
    // A get announces only the output pair, so dwSdkBufSize starts at 0 and its later value comes
    // from the selector. A set starts with buf already in it.
    if (get) {
        c.lpOutBuffer = record ? rec.data() : nullptr;
        c.dwOutBufferSize = buf;
    } else {
        c.lpSdkBuffer = record ? rec.data() : nullptr;
        c.dwSdkBufSize = buf;
    }
    // Comes after the memset, which would wipe a support byte stored in the block.
    SetConfigSupport(&c, SUPPORT_D, supportD);
    SetLastErrorNumber(0);
    s.result = GetCfgCmdInfo(&c);
    s.error = GetLastErrorNumber();
    return s;
}

} // namespace

TEST(CountSizes, EveryRowAgainstTheDescription)
{
    const std::vector<VectorCase> cases = LoadVectors("count.vec", "size_");
    ASSERT_FALSE(cases.empty()) << "count.vec missing";
    for (const VectorCase& v : cases) {
        SCOPED_TRACE(v.name);
        const uint32_t cmd = U(v, "cmd");
        Bytes rec = v.Has("rec") ? v.Bytes("rec") : Bytes(), cond;
        Sized s = Select(cmd, U(v, "get") != 0, U(v, "count"), U(v, "buf"), U(v, "cond_len"), U(v, "record") != 0,
                         rec, cond, uint8_t(v.Has("supd") ? U(v, "supd") : 0));
        // A refused row has no sizes to compare, so only the result and its error are checked.
        if (v.Has("x_error")) {
            EXPECT_EQ(SEL_FAILED, s.result);
            EXPECT_EQ(U(v, "x_error"), s.error);
            continue;
        }
        // A failure here leaves the whole test, because the sizes of an unfilled block mean
        // nothing.
        ASSERT_EQ(SEL_FILLED, s.result) << "error " << s.error;
        const CONFIG_PARAM& c = s.c;
        EXPECT_EQ(U(v, "x_dev"), c.dwCommToDVR);
        EXPECT_EQ(U(v, "x_id"), c.dwInterCommand);
        EXPECT_EQ(U(v, "x_api"), c.dwSdkBufSize);
        EXPECT_EQ(U(v, "x_tbuf"), c.dwTempBufSize);
        EXPECT_EQ(U(v, "x_body"), c.struSendProBuf.dwLen);
        if (v.Has("x_reply")) {
            EXPECT_EQ(U(v, "x_reply"), c.dwExpectRecvLen);
        }
        if (v.Has("x_status")) {
            EXPECT_EQ(U(v, "x_status"), c.dwStatusListSize);
        }
        // Select sets bNeedCond to 1, so a row without x_need expects it unchanged. For x_all,
        // x_ch, x_var and x_vr the mere presence of the key means 1, while x_rv and x_aux carry
        // their own value.
        EXPECT_EQ(v.Has("x_need") ? U(v, "x_need") : 1u, uint32_t(c.bNeedCond));
        EXPECT_EQ(v.Has("x_all") ? 1u : 0u, c.dwAllItems);
        EXPECT_EQ(v.Has("x_ch") ? 1 : 0, c.bChanAsCond);
        EXPECT_EQ(v.Has("x_var") ? 1 : 0, c.byVarLenReply);
        EXPECT_EQ(v.Has("x_vr") ? 1u : 0u, c.dwVersionedReply);
        EXPECT_EQ(v.Has("x_rv") ? U(v, "x_rv") : 0u, c.byConvFlag);
        EXPECT_EQ(v.Has("x_aux") ? U(v, "x_aux") : 0u, c.dwOutPartFlag);
    }
}

// Without their capability bits these commands take roads of other record
// families; until those exist the call is refused before anything is sent.
TEST(CountSizes, RowsWithoutTheirBitAreNotSentEmpty)
{
    struct Row {
        uint32_t cmd;
        bool get;
        ConfigSupport support;
        uint8_t bit;
        uint32_t api, cond;
    } rows[] = {
        {6035, true, SUPPORT_E, 0x80, 76, 4},  {6036, false, SUPPORT_E, 0x40, 76, 4},
        {3216, true, SUPPORT_C, 0x01, 116, 112},
        {3217, false, SUPPORT_C, 0x01, 116, 112},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.cmd);
        Bytes rec, cond;
        // Count 1 with buffers of exactly one record and one condition leaves the absent
        // capability bit as the reason for the refusal, not a wrong size.
        Sized s = Select(r.cmd, r.get, 1, r.api, r.cond, true, rec, cond);
        EXPECT_EQ(SEL_FAILED, s.result);
        EXPECT_EQ(23u, s.error);
        EXPECT_EQ(0u, s.c.dwCommToDVR);
        // With the bit: the plain counted exchange.
        CONFIG_PARAM c;
        // Built by hand because Select can set only the SUPPORT_D byte, and these rows need a bit
        // in C or E.
        std::memset(&c, 0, sizeof c);
        c.dwCommand = r.cmd;
        c.dwInterCommand = r.cmd;
        c.dwCount = 2;
        c.dwDirection = r.get ? 1 : 0;
        c.lpCondBuffer = cond.data();
        c.dwCondBufferSize = c.struSendProBuf.dwLen = 2 * r.cond;
        // Must come before the pointer below is taken, since assign may move the storage. Two
        // items of 76 bytes make 152 for 6035.
        rec.assign(2 * r.api, 0);
        (r.get ? c.lpOutBuffer : c.lpSdkBuffer) = rec.data();
        (r.get ? c.dwOutBufferSize : c.dwSdkBufSize) = 2 * r.api;
        SetConfigSupport(&c, r.support, r.bit);
        ASSERT_EQ(SEL_FILLED, GetCfgCmdInfo(&c));
        EXPECT_NE(0u, c.dwCommToDVR);
        // Two items at four status bytes each.
        EXPECT_EQ(8u, c.dwStatusListSize);
    }
}

TEST(CountSizes, TheSharedSizingTakesOneItemForNone)
{
    Bytes rec(68), cond(4);
    CONFIG_PARAM c;
    std::memset(&c, 0, sizeof c);
    c.dwCommand = 5031;
    c.dwCount = 0;
    c.dwDirection = 1;
    c.lpOutBuffer = rec.data();
    c.dwOutBufferSize = 68;
    c.lpCondBuffer = cond.data();
    c.dwCondBufferSize = 4;
    // A count of 0 is sized as one item: the 68-byte record gives an expected reply of 72, and the
    // 4-byte condition a body of 8, each four bytes more than the data itself.
    ASSERT_EQ(0, SetCountCfgSizes(&c, 0x11508B, 5031, true, 68, 68, 4));
    EXPECT_EQ(0x11508Bu, c.dwCommToDVR);
    EXPECT_EQ(68u, c.dwSdkBufSize);
    EXPECT_EQ(72u, c.dwExpectRecvLen);
    EXPECT_EQ(8u, c.struSendProBuf.dwLen);
    // The buffer has to match exactly; one byte too many is refused just like one too few.
    c.dwOutBufferSize = 69;
    SetLastErrorNumber(0);
    EXPECT_EQ(-1, SetCountCfgSizes(&c, 0x11508B, 5031, true, 68, 68, 4));
    EXPECT_EQ(17u, GetLastErrorNumber());
}
