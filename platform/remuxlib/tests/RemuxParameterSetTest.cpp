// H.264 parameter sets handed over from outside the stream: an RTP source
// whose SPS and PPS travel only in its session description.
#include <gtest/gtest.h>

#include <string>

#include "RemuxSources.h"
#include "RemuxTestHooks.h"

using namespace rmxt;

namespace {

// Collects six bits per character and puts out a byte whenever eight are there. Z0I= runs 25, 52,
// 8: after two characters 12 bits hold 1652, and 1652 >> 4 is 0x67; the third makes 10 bits and
// gives 0x42. The first character outside the alphabet ends the loop, which covers the = padding,
// and leftover bits are dropped.
Bytes Base64(const std::string& s)
{
    static const std::string kAlpha = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    Bytes out;
    uint32_t acc = 0;
    int bits = 0;
    for (char c : s) {
        size_t v = kAlpha.find(c);
        if (v == std::string::npos)
            break;
        acc = acc << 6 | (uint32_t)v;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back((uint8_t)(acc >> bits));
        }
    }
    return out;
}

// The capture's video: its payload type, its sprop-parameter-sets, and its
// packets without the ones carrying an SPS or a PPS.
struct SpropSource {
    int payloadType = -1;
    Bytes sps, pps;
    std::vector<Bytes> packets;
    // Counts the packets that lost a parameter set, not the sets. The test wants it above zero, as
    // otherwise nothing would show that the sets were in the capture and had to be taken out.
    size_t dropped = 0;
};

SpropSource LoadSpropSource()
{
    SpropSource s;
    Bytes sdpBytes = ReadAll(RtpFixture("va.sdp"));
    std::string sdp(sdpBytes.begin(), sdpBytes.end());
    size_t m = sdp.find("m=video ");
    if (m == std::string::npos)
        return s;
    // The payload type is what follows the last space of the m= line: "m=video 0 RTP/AVP 96" gives
    // 96.
    s.payloadType = atoi(sdp.c_str() + sdp.rfind(' ', sdp.find('\n', m)) + 1);
    size_t at = sdp.find("sprop-parameter-sets=", m);
    if (at == std::string::npos)
        return s;
    at += 21;
    size_t comma = sdp.find(',', at);
    size_t end = sdp.find_first_of(";\r\n", comma);
    s.sps = Base64(sdp.substr(at, comma - at));
    s.pps = Base64(sdp.substr(comma + 1, end - comma - 1));
    Bytes capture = ReadAll(RtpFixture("va.rtp"));
    for (size_t i = 0; i + 4 <= capture.size();) {
        uint32_t n = capture[i] | capture[i + 1] << 8 | capture[i + 2] << 16 | (uint32_t)capture[i + 3] << 24;
        if (i + 4 + n > capture.size())
            break;
        Bytes p(capture.begin() + (ptrdiff_t)i + 4, capture.begin() + (ptrdiff_t)(i + 4 + n));
        i += 4 + n;
        // Twelve bytes are the fixed RTP header, so 13 is the least with a payload. The mask
        // removes the marker bit, and packets of other payload types are left out.
        if (p.size() < 13 || (p[1] & 0x7F) != s.payloadType)
            continue;
        if (rmxt::StripParameterSets(&p))
            ++s.dropped;
        // Stripping can leave a bare header, and such a packet is not sent.
        if (p.size() > 12)
            s.packets.push_back(std::move(p));
    }
    // Sequence numbers run on without gaps, as a source sends them.
    for (size_t k = 0; k < s.packets.size(); ++k) {
        // Counts on from the first kept packet, whose own number comes out unchanged, so it can be
        // read again on each round. The 16 bits wrap as RTP numbers do: 65534, 65535, 0.
        uint16_t seq = (uint16_t)(s.packets[0][2] << 8 | s.packets[0][3]) + (uint16_t)k;
        s.packets[k][2] = (uint8_t)(seq >> 8);
        s.packets[k][3] = (uint8_t)seq;
    }
    return s;
}

enum class Given { None, BeforeStart, AfterStart };

// Stops and releases the handle before c leaves scope, since the callback was given its address.
// An empty result can also mean that RMXL_Create failed.
std::vector<Record> Publish(const SpropSource& s, uint32_t target, Given given, int passes)
{
    Bytes header = Header(4, 0x100, 0);
    RMXL_CREATE_PARAM prm{header.data(), 40, target, 0x80000};
    RMXL_HANDLE h = nullptr;
    if (RMXL_Create(&h, &prm) != RMXL_OK)
        return {};
    Collector c;
    // With its start code, as the session description parser hands it over.
    Bytes sps = {0, 0, 0, 1};
    // The PPS goes over without a start code, so one call covers both forms.
    sps.insert(sps.end(), s.sps.begin(), s.sps.end());
    if (given == Given::BeforeStart) {
        EXPECT_EQ(RMXL_OK, RMXL_SetParameterSets(h, sps.data(), (uint32_t)sps.size(), s.pps.data(), (uint32_t)s.pps.size()));
    }
    RMXL_RegisterDetailDataCallBack(h, &Collector::Callback, &c);
    RMXL_Start(h, 0, 0);
    if (given == Given::AfterStart) {
        EXPECT_EQ(RMXL_OK, RMXL_SetParameterSets(h, sps.data(), (uint32_t)sps.size(), s.pps.data(), (uint32_t)s.pps.size()));
    }
    for (int p = 0; p < passes; ++p) {
        RMXL_InputData(h, 0, header.data(), 40);
        for (const Bytes& b : s.packets)
            RMXL_InputData(h, 0, b.data(), (uint32_t)b.size());
    }
    // A header at this point acts as one more rewind, which hands out the last access unit of the
    // final pass.
    RMXL_InputData(h, 0, header.data(), 40);
    RemuxTest_WaitIdle(h, 60000);
    RMXL_Stop(h);
    RMXL_Release(h);
    // Declared after c, so the lock is let go before c and its mutex are destroyed.
    std::lock_guard<std::mutex> lock(c.mx);
    return std::move(c.records);
}

Bytes WithStartCode(const Bytes& nal)
{
    Bytes b = {0, 0, 0, 1};
    b.insert(b.end(), nal.begin(), nal.end());
    return b;
}

struct Case {
    const char* name;
    uint32_t target;
    Given given;
};

class ParameterSets : public ::testing::TestWithParam<Case> {};

TEST_P(ParameterSets, SetsFromOutsideTheStreamAreUsedAsIfInBand)
{
    const Case& c = GetParam();
    SpropSource s = LoadSpropSource();
    ASSERT_FALSE(s.sps.empty());
    ASSERT_FALSE(s.pps.empty());
    ASSERT_GT(s.dropped, 0u) << "the capture carries its parameter sets in band";
    std::vector<Record> recs = Publish(s, c.target, c.given, 2);
    size_t video = 0;
    for (const Record& r : recs)
        video += r.type == 2;
    if (c.given == Given::None) {
        // Without the sets nothing of the video can be sent.
        EXPECT_EQ(0u, video);
        return;
    }
    ASSERT_GT(video, 10u);
    if (c.target == RMXL_TARGET_RTP) {
        const Record* info = nullptr;
        for (const Record& r : recs)
            if (r.type == 5 && !info)
                info = &r;
        ASSERT_NE(nullptr, info);
        // The expected record, built by hand: 96, 0xFFFFFFFF, then each set behind its length,
        // start code counted. An SPS of 7 bytes has length 11, written 0B 00 00 00; with a PPS of
        // 4 bytes the record comes to 4 + 4 + 4 + 11 + 4 + 8 = 35 bytes.
        Bytes want;
        auto le32 = [&](uint32_t v) {
            for (int i = 0; i < 4; ++i)
                want.push_back((uint8_t)(v >> (8 * i)));
        };
        le32(96);
        le32(0xFFFFFFFFu);
        le32((uint32_t)s.sps.size() + 4);
        Bytes sc = WithStartCode(s.sps);
        want.insert(want.end(), sc.begin(), sc.end());
        le32((uint32_t)s.pps.size() + 4);
        sc = WithStartCode(s.pps);
        want.insert(want.end(), sc.begin(), sc.end());
        EXPECT_EQ(want, info->data);
    }
    // The depayloaded (or demultiplexed) video is the source's, parameter
    // sets in band before every key frame included.
    EXPECT_EQ(0, Check(c.target == RMXL_TARGET_RTP ? "rtp" : "ts", recs, RtpFixture("v.264"), 2, "none"));
}

INSTANTIATE_TEST_SUITE_P(Targets, ParameterSets,
                         ::testing::Values(Case{"rtp_none", RMXL_TARGET_RTP, Given::None},
                                           Case{"rtp_before_start", RMXL_TARGET_RTP, Given::BeforeStart},
                                           Case{"rtp_after_start", RMXL_TARGET_RTP, Given::AfterStart},
                                           Case{"ts_none", RMXL_TARGET_TS, Given::None},
                                           Case{"ts_before_start", RMXL_TARGET_TS, Given::BeforeStart}),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

TEST(ParameterSets, RefusesWhatIsNotASequenceAndAPictureParameterSet)
{
    Bytes header = Header(4, 0x100, 0);
    RMXL_CREATE_PARAM prm{header.data(), 40, RMXL_TARGET_RTP, 0x80000};
    RMXL_HANDLE h = nullptr;
    ASSERT_EQ(RMXL_OK, RMXL_Create(&h, &prm));
    // The low five bits of the first byte after any start code are the H.264 unit type: 0x67 gives
    // 7 (SPS), 0x68 gives 8 (PPS), 0x65 gives 5 (IDR slice). onlyStart holds no unit at all. The
    // SPS has a three-byte start code here and the PPS none, and the pair is expected to be
    // accepted.
    const uint8_t sps[] = {0, 0, 1, 0x67, 0x42, 0xC0, 0x0D};
    const uint8_t pps[] = {0x68, 0xCE, 0x3C, 0x80};
    const uint8_t idr[] = {0x65, 0x88};
    const uint8_t onlyStart[] = {0, 0, 0, 1};
    EXPECT_EQ(RMXL_ERR_ARGUMENT, RMXL_SetParameterSets(h, nullptr, 7, pps, 4));
    EXPECT_EQ(RMXL_ERR_ARGUMENT, RMXL_SetParameterSets(h, sps, 7, nullptr, 0));
    EXPECT_EQ(RMXL_ERR_ARGUMENT, RMXL_SetParameterSets(h, pps, 4, sps, 7)); // swapped
    EXPECT_EQ(RMXL_ERR_ARGUMENT, RMXL_SetParameterSets(h, sps, 7, idr, 2));
    EXPECT_EQ(RMXL_ERR_ARGUMENT, RMXL_SetParameterSets(h, onlyStart, 4, pps, 4));
    EXPECT_EQ(RMXL_OK, RMXL_SetParameterSets(h, sps, 7, pps, 4));
    EXPECT_EQ(RMXL_ERR_ARGUMENT, RMXL_SetParameterSets(nullptr, sps, 7, pps, 4));
    ASSERT_EQ(RMXL_OK, RMXL_Start(h, 0, 0));
    ASSERT_EQ(RMXL_OK, RMXL_Stop(h));
    // Sets may still be given after Start, as the AfterStart case shows. After Stop the answer is
    // a state error, and once released the handle itself is refused as an argument.
    EXPECT_EQ(RMXL_ERR_STATE, RMXL_SetParameterSets(h, sps, 7, pps, 4));
    ASSERT_EQ(RMXL_OK, RMXL_Release(h));
    EXPECT_EQ(RMXL_ERR_ARGUMENT, RMXL_SetParameterSets(h, sps, 7, pps, 4));
}

} // namespace
