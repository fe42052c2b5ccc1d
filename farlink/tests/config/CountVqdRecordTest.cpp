// The diagnosis and monitoring records of the counted calls against the
// vectors of their own description: the stream lists, plans and monitoring
// states with wrong sizes in the middle, the monitoring record whose data
// length the device names (bounded by the data area and by what arrived),
// the two condition converters, and their family members.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/globalcontrol/LastError.h"
#include "module/config/vqd/ConvertVqdRecords.h"
#include "VectorFile.h"

using cfgtest::LoadVectors;
using cfgtest::VectorCase;
using Bytes = std::vector<uint8_t>;

namespace {

constexpr uint32_t kUntouched = 4242;

uint32_t U(const VectorCase& v, const char* k) { return uint32_t(std::stoul(v.Text(k))); }

uint32_t ExpectedError(const VectorCase& v) { return v.Text("error") == "keep" ? kUntouched : U(v, "error"); }

} // namespace

TEST(CountVqdRecords, RecordsAndConditionsAgainstTheDescription)
{
    const std::vector<VectorCase> cases = LoadVectors("count.vec", "vqd_");
    ASSERT_FALSE(cases.empty()) << "count.vec missing";
    size_t ran = 0;
    for (const VectorCase& v : cases) {
        const std::string kind = v.Text("kind");
        if (kind == "record_info") {
            continue;
        }
        SCOPED_TRACE(v.name);
        const uint32_t count = U(v, "count");
        Bytes src = v.Bytes("src");
        const Bytes want = v.Bytes("out");
        Bytes out(want.size(), 0);
        SetLastErrorNumber(kUntouched);
        int r = -2;
        if (kind == "stream_list") {
            r = ConvertVqdStreamList(count, out.data(), src.data(), 0);
        } else if (kind == "plan") {
            r = ConvertMonitorPlanVQDCfg(count, out.data(), src.data(), 0);
        } else if (kind == "vqd_set") {
            r = ConvertMonitorVQDCfg(count, out.data(), src.data(), 0);
        } else if (kind == "vqd_get") {
            r = ConvertMonitorVQDCfg(count, src.data(), out.data(), 1);
        } else if (kind == "record_cond") {
            r = ConvertRecordInfoHostToNet(count, out.data(), src.data());
        } else if (kind == "plan_cond") {
            r = ConvertVQDPlanInfoHostToNet(count, out.data(), src.data());
        }
        ++ran;
        EXPECT_EQ(U(v, "result"), uint32_t(r));
        EXPECT_EQ(ExpectedError(v), GetLastErrorNumber());
        EXPECT_EQ(want, out);
    }
    EXPECT_GT(ran, 0u);
}

// 5105: the data the device names is copied behind the entry's head and the
// head points at it; a length past the data area or past the reply is 6.
TEST(CountVqdRecords, TheMonitoringRecordStaysInsideWhatArrived)
{
    const std::vector<VectorCase> cases = LoadVectors("count.vec", "vqd_rec_");
    ASSERT_FALSE(cases.empty());
    Bytes api(kRecordInfoApiSize);
    for (const VectorCase& v : cases) {
        SCOPED_TRACE(v.name);
        const uint32_t got = U(v, "got");
        Bytes wire = v.Bytes("head");
        for (uint32_t i = 0; wire.size() < got; ++i) {
            wire.push_back(uint8_t(7 * i + 1));
        }
        std::fill(api.begin(), api.end(), 0);
        SetLastErrorNumber(kUntouched);
        const int r = ConvertMonitorRecordInfo(1, wire.data(), got, api.data(), 1);
        EXPECT_EQ(U(v, "result"), uint32_t(r));
        EXPECT_EQ(ExpectedError(v), GetLastErrorNumber());
        if (r != 0) {
            continue;
        }
        Bytes head(api.begin(), api.begin() + kRecordInfoApiHead);
        uint8_t* pointer = nullptr;
        std::memcpy(&pointer, head.data() + 72, sizeof pointer);
        EXPECT_EQ(api.data() + kRecordInfoApiHead, pointer);
        std::memset(head.data() + 72, 0, 8);
        EXPECT_EQ(v.Bytes("api_head"), head);
        const uint32_t length = U(v, "length");
        EXPECT_EQ(0, std::memcmp(api.data() + kRecordInfoApiHead, wire.data() + kRecordInfoWireData, length));
        if (length < kRecordInfoDataArea) {
            EXPECT_EQ(0, api[kRecordInfoApiHead + length]);
        }
    }
}

// Through the family member as the counted get calls it: the reply's length
// is the bound, whatever the entry says.
TEST(CountVqdRecords, MembersCheckTheirRoom)
{
    Bytes wire(76 + 16, 0), api(kRecordInfoApiSize);
    wire[3] = 72;
    wire[39] = 17;   // one byte more than arrived
    CONFIG_PARAM c;
    std::memset(&c, 0, sizeof c);
    c.dwCount = 1;
    c.dwDirection = 1;
    SetLastErrorNumber(0);
    EXPECT_EQ(-1, MemberMonitorRecordInfo(&c, WireSpan{wire.data(), wire.size()}, ApiSpan{api.data(), api.size()}));
    EXPECT_EQ(6u, GetLastErrorNumber());
    wire[39] = 16;
    EXPECT_EQ(0, MemberMonitorRecordInfo(&c, WireSpan{wire.data(), wire.size()}, ApiSpan{api.data(), api.size()}));
    EXPECT_EQ(-1, MemberMonitorRecordInfo(&c, WireSpan{wire.data(), wire.size()}, ApiSpan{api.data(), api.size() - 1}));
    // Three monitoring states need three records on both sides.
    Bytes states(3 * kMonitorVqdSize, 0), out(3 * kMonitorVqdSize);
    for (int i = 0; i < 3; ++i) {
        states[kMonitorVqdSize * i + 3] = kMonitorVqdSize;
    }
    c.dwCount = 3;
    EXPECT_EQ(0, MemberMonitorVqd(&c, WireSpan{states.data(), states.size()}, ApiSpan{out.data(), out.size()}));
    SetLastErrorNumber(0);
    EXPECT_EQ(-1, MemberMonitorVqd(&c, WireSpan{states.data(), states.size() - 1}, ApiSpan{out.data(), out.size()}));
    EXPECT_EQ(6u, GetLastErrorNumber());
}
