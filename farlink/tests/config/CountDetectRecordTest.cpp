// The detection batch conditions and records against the vectors of their
// own description: each condition with a wrong size in the middle, the ROI
// condition's nested size, the records both ways with a wrong head in the
// middle failing the call (the face-detection record included).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/globalcontrol/LastError.h"
#include "module/config/detect/ConvertDetectRecords.h"
#include "ConfigDriver.h"
#include "VectorFile.h"

using cfgtest::LoadVectors;
using cfgtest::VectorCase;
using Bytes = std::vector<uint8_t>;

namespace {

// Planted as the last error before a conversion. Where a vector's error is "keep", this number
// must still be there afterwards, which tells a converter that left the error alone from one that
// reset it to 0.
constexpr uint32_t kUntouched = 4242;

// A condition's source is const because these tests convert it with direction 0 only. A record's
// buffers are both writable, since the direction decides which of them is the source.
typedef int (*Cond)(uint32_t, uint8_t*, const uint8_t*, int);
typedef int (*Rec)(uint32_t, uint8_t*, uint8_t*, int);

// Matches the whole kind. Null is an expected answer here and sends the test on to RecOf.
Cond CondOf(const std::string& kind)
{
    if (kind == "chgroup") return ConvertChannelGroup;
    if (kind == "ioout") return ConvertIOOutCondCfg;
    if (kind == "mulgroup") return ConvertMulStreamChannelGroup;
    if (kind == "roi") return ConvertRoiDetect;
    return nullptr;
}

// Matches by prefix, so that a kind with a trailing "_get" finds the same converter as its
// counterpart without it. Null here fails the test.
Rec RecOf(const std::string& kind)
{
    if (kind.compare(0, 4, "face") == 0) return ConvertFaceDetect;
    if (kind.compare(0, 6, "roinum") == 0) return ConvertRoiDetectNum;
    if (kind.compare(0, 5, "r3356") == 0) return ConvertCfg3356;
    if (kind.compare(0, 5, "r3364") == 0) return ConvertCfg3364;
    return nullptr;
}

} // namespace

TEST(CountDetectRecords, AgainstTheDescription)
{
    const std::vector<VectorCase> cases = LoadVectors("count.vec", "dt_");
    ASSERT_FALSE(cases.empty()) << "count.vec missing";
    for (const VectorCase& v : cases) {
        SCOPED_TRACE(v.name);
        const std::string kind = v.Text("kind");
        const uint32_t count = uint32_t(std::stoul(v.Text("count")));
        Bytes src = v.Bytes("src");
        const Bytes want = v.Bytes("out");
        // Prefilling the destination from the vector shows which bytes a converter clears and
        // which it leaves. Without such bytes it starts as zeros, as long as the expected output.
        Bytes out = v.Has("before") && !v.Text("before").empty() ? v.Bytes("before") : Bytes(want.size(), 0);
        SetLastErrorNumber(kUntouched);
        int r;
        if (Cond c = CondOf(kind)) {
            r = c(count, out.data(), src.data(), 0);
        } else {
            Rec f = RecOf(kind);
            ASSERT_NE(nullptr, f);
            // The direction is the kind's ending: "r3356_get" has 9 characters, so the comparison
            // starts at 5. The length check comes first because the subtraction would wrap for a
            // shorter kind and compare would throw.
            const bool get = kind.size() > 4 && kind.compare(kind.size() - 4, 4, "_get") == 0;
            // The wire buffer is the first pointer in both directions, so source and destination
            // trade places while the argument order stays.
            r = get ? f(count, src.data(), out.data(), 1) : f(count, out.data(), src.data(), 0);
        }
        EXPECT_EQ(std::stoi(v.Text("result")), r);
        EXPECT_EQ(v.Text("error") == "keep" ? kUntouched : uint32_t(std::stoul(v.Text("error"))), GetLastErrorNumber());
        EXPECT_EQ(want, out);
    }
}

TEST(CountDetectRecords, MembersAndNullBuffers)
{
    Bytes wire(kFaceDetectSize, 0), api(kFaceDetectSize);
    // The record's length goes into its first two bytes, high byte first, as the head the
    // converter checks.
    wire[0] = uint8_t(kFaceDetectSize >> 8);
    wire[1] = uint8_t(kFaceDetectSize);
    CONFIG_PARAM c{};
    c.dwCount = 1;
    c.dwDirection = 1;
    EXPECT_EQ(0, MemberFaceDetect(&c, WireSpan{wire.data(), wire.size()}, ApiSpan{api.data(), api.size()}));
    SetLastErrorNumber(0);
    // One byte less than a whole record must fail with 6, although the head still states the full
    // size.
    EXPECT_EQ(-1, MemberFaceDetect(&c, WireSpan{wire.data(), wire.size() - 1}, ApiSpan{api.data(), api.size()}));
    EXPECT_EQ(6u, GetLastErrorNumber());
    c.dwCount = 2;
    EXPECT_EQ(-1, MemberCfg3356(&c, WireSpan{wire.data(), wire.size()}, ApiSpan{api.data(), api.size()}));
    for (Rec f : {ConvertFaceDetect, ConvertCfg3356, ConvertCfg3364}) {
        SetLastErrorNumber(0);
        EXPECT_EQ(-1, f(1, nullptr, api.data(), 1));
        EXPECT_EQ(17u, GetLastErrorNumber());
    }
    EXPECT_EQ(0, ConvertRoiDetectNum(1, wire.data(), api.data(), 0));
}

// The region-of-interest, corridor-mode and 3366 records through the family
// chain, with the reply exactly as long as received, then mutated replies.
TEST(DetectRuleRecords, MatchTheVectorsThroughTheFamilies)
{
    std::vector<VectorCase> cases = LoadVectors("count.vec", "drule_");
    ASSERT_EQ(23u, cases.size());
    // 5104 and the loop-diagnosis record run the same way.
    const std::vector<VectorCase> vqd = LoadVectors("count.vec", "vloop_");
    ASSERT_EQ(8u, vqd.size());
    cases.insert(cases.end(), vqd.begin(), vqd.end());
    // So do 9105's stream sources, whose inner record fails without a number of its own.
    const std::vector<VectorCase> src = LoadVectors("count.vec", "wsrc_");
    ASSERT_EQ(7u, src.size());
    cases.insert(cases.end(), src.begin(), src.end());
    // The fixed seed makes a failure repeatable. All cases draw from this one generator, so adding
    // or reordering cases changes the mutations of those that follow.
    std::mt19937 rng(21127);
    for (const VectorCase& c : cases) {
        SCOPED_TRACE(c.name);
        const bool get = c.Text("dir") == "get";
        Bytes src = c.Bytes("src"), dst = c.Bytes("before");
        // Round 0 runs the vector as it stands and compares everything. A get then has 100 mutated
        // rounds, while a set runs once.
        for (int round = 0; round < (get ? 101 : 1); ++round) {
            Bytes in = src;
            if (round > 0) {
                for (int k = 1 + int(rng() % 6); k > 0; --k) {
                    // About half of the changes are confined to the first 16 bytes, so that heads
                    // are hit often even in long replies.
                    in[rng() % (rng() % 2 ? std::min<size_t>(in.size(), 16) : in.size())] = uint8_t(rng());
                }
                if (rng() % 3 == 0) {
                    in.resize(rng() % (in.size() + 1));
                }
            }
            std::unique_ptr<uint8_t[]> heap(new uint8_t[in.size() + 1]);
            std::memcpy(heap.get(), in.data(), in.size());
            Bytes out = dst;
            CONFIG_PARAM ctx;
            std::memset(&ctx, 0, sizeof ctx);
            ctx.dwCommand = uint32_t(std::stoul(c.Text("cmd")));
            ctx.dwDirection = get ? 1 : 0;
            ctx.dwCount = uint32_t(std::stoul(c.Text("count")));
            // On a get the wire buffer is the input and its length goes in as the received byte
            // count; on a set it is the output and its length is the temporary buffer's size.
            ctx.lpWireBuffer = get ? heap.get() : out.data();
            (get ? ctx.dwDVRReturn : ctx.dwTempBufSize) = uint32_t(get ? in.size() : out.size());
            ctx.lpSdkBuffer = get ? out.data() : heap.get();
            ctx.dwSdkBufSize = uint32_t(get ? out.size() : in.size());
            SetLastErrorNumber(kUntouched);
            const int converted = cfgtest::RunFamilies(&ctx);
            if (round > 0) {
                // Only the stream source cases may fail with the planted number still in place;
                // any other failed mutation must report 6.
                const bool quiet = c.name.compare(0, 5, "wsrc_") == 0 && GetLastErrorNumber() == kUntouched;
                ASSERT_TRUE(converted == 1 || GetLastErrorNumber() == 6 || quiet) << GetLastErrorNumber();
                continue;
            }
            // The family chain returns 1 for a converted record, so a vector result of 0 is
            // expected as 1 and any other result as 0.
            EXPECT_EQ(c.Text("result") == "0" ? 1 : 0, converted);
            const std::string e = c.Text("error");
            EXPECT_EQ(e == "keep" ? kUntouched : uint32_t(std::stoul(e)), GetLastErrorNumber());
            EXPECT_EQ(c.Bytes("out"), out);
        }
    }
}
