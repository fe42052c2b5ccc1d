// The transport-stream packet rules on hand-made packets: which program is
// followed, what ends a frame and what adds nothing to it.
#include <gtest/gtest.h>

#include <vector>

#include "demux/TsFrameRules.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Packet(uint16_t pid, bool start, const Bytes& payload, bool adaptationOnly = false)
{
    Bytes p(188, 0xFF);
    p[0] = 0x47;
    p[1] = (uint8_t)((start ? 0x40 : 0) | (pid >> 8));
    p[2] = (uint8_t)pid;
    if (adaptationOnly) {
        p[3] = 0x20;
        p[4] = 183;
        p[5] = 0;
        return p;
    }
    p[3] = 0x10;
    size_t at = 4;
    if (start)
        p[at++] = 0;  // pointer field, harmless for PES too: see Pes()
    for (size_t i = 0; i < payload.size() && at < 188; ++i)
        p[at++] = payload[i];
    return p;
}

// A section with a CRC placeholder; programs as (number, PID).
Bytes Pat(const std::vector<std::pair<uint16_t, uint16_t>>& programs)
{
    uint16_t len = (uint16_t)(5 + 4 * programs.size() + 4);
    Bytes s = {0x00, (uint8_t)(0xB0 | (len >> 8)), (uint8_t)len, 0, 1, 0xC1, 0, 0};
    for (auto& pr : programs) {
        s.push_back((uint8_t)(pr.first >> 8));
        s.push_back((uint8_t)pr.first);
        s.push_back((uint8_t)(0xE0 | (pr.second >> 8)));
        s.push_back((uint8_t)pr.second);
    }
    s.insert(s.end(), 4, 0);
    return s;
}

Bytes Pmt(uint16_t program, uint16_t videoPid)
{
    uint16_t len = 9 + 5 + 4;
    Bytes s = {0x02, (uint8_t)(0xB0 | (len >> 8)), (uint8_t)len, (uint8_t)(program >> 8), (uint8_t)program, 0xC1, 0, 0,
               0xE1, 0x00, 0xF0, 0x00, 27, (uint8_t)(0xE0 | (videoPid >> 8)), (uint8_t)videoPid, 0xF0, 0x00};
    s.insert(s.end(), 4, 0);
    return s;
}

// A PES packet as the payload of a unit start (no pointer field).
Bytes PesPacket(uint16_t pid, uint32_t pts90k, const Bytes& es)
{
    Bytes h = {0, 0, 1, 0xE0, 0, 0, 0x80, 0x80, 5, (uint8_t)(0x21 | ((pts90k >> 29) & 0x0E)),
               (uint8_t)(pts90k >> 22), (uint8_t)(0x01 | ((pts90k >> 14) & 0xFE)), (uint8_t)(pts90k >> 7),
               (uint8_t)(0x01 | ((pts90k << 1) & 0xFE))};
    h.insert(h.end(), es.begin(), es.end());
    Bytes p(188, 0xFF);
    p[0] = 0x47;
    p[1] = (uint8_t)(0x40 | (pid >> 8));
    p[2] = (uint8_t)pid;
    // Stuffing in an adaptation field puts the PES at the packet's end.
    size_t room = 184 - h.size();
    p[3] = 0x30;
    p[4] = (uint8_t)(room - 1);
    if (room > 1)
        p[5] = 0;
    std::copy(h.begin(), h.end(), p.begin() + 4 + room);
    return p;
}

TS_STEP Read(TS_FRAME_STATE& s, const Bytes& p) { return TsReadPacket(&s, p.data(), (uint32_t)p.size(), TS_RULES_SOURCE); }

TEST(TsFrameRules, FollowsTheLastProgramAndEndsFramesOnANewPts)
{
    TS_FRAME_STATE s;
    TsInitState(&s);
    // Program 0 is the network; of 1 and 2 the last one is followed.
    EXPECT_EQ(Read(s, Packet(0, true, Pat({{0, 0x10}, {1, 0x100}, {2, 0x200}}))), TS_STEP_PASSED);
    EXPECT_EQ(s.nProgram, 2u);
    EXPECT_EQ(s.nPmtPid, 0x200u);
    EXPECT_EQ(Read(s, Packet(0x100, true, Pmt(1, 0x300))), TS_STEP_PASSED);
    EXPECT_EQ(s.nPmtDone, 0u) << "the map of another program is ignored";
    EXPECT_EQ(Read(s, Packet(0x200, true, Pmt(2, 0x301))), TS_STEP_PASSED);
    EXPECT_EQ(s.nPmtDone, 1u);
    EXPECT_EQ(s.wVideoPid, 0x301);
    EXPECT_EQ(s.nVideoType, 27u);

    // A P slice first: no key frame yet, so no picture is counted.
    Bytes pSlice = {0, 0, 0, 1, 0x41, 0x9A};
    Bytes idr = {0, 0, 0, 1, 0x65, 0x88};
    EXPECT_EQ(Read(s, PesPacket(0x301, 3600, pSlice)), TS_STEP_PASSED);
    uint32_t collected = s.nPayloadLength;
    // An adaptation-only packet adds nothing and ends nothing.
    EXPECT_EQ(Read(s, Packet(0x301, false, {}, true)), TS_STEP_PASSED);
    EXPECT_EQ(s.nPayloadLength, collected);
    Bytes key = PesPacket(0x301, 7200, idr);
    EXPECT_EQ(Read(s, key), TS_STEP_COMPLETE) << "a new PTS ends the frame";
    EXPECT_EQ(TsClassifyVideo(&s), 0u);
    EXPECT_EQ(s.nFrameType, 2u);
    EXPECT_EQ(s.nFrameCount, 0u);
    s.nPayloadLength = 0;
    EXPECT_EQ(Read(s, key), TS_STEP_PASSED) << "the packet is read again for the next frame";
    EXPECT_EQ(s.nPts, 7200u / 2);
    EXPECT_EQ(Read(s, PesPacket(0x301, 10800, pSlice)), TS_STEP_COMPLETE);
    EXPECT_EQ(TsClassifyVideo(&s), 0u);
    EXPECT_EQ(s.nFrameType, 3u);
    EXPECT_EQ(s.nFrameCount, 1u);
    EXPECT_EQ(Read(s, Bytes(188, 0)), TS_STEP_INVALID);
    TsFreeState(&s);
}

} // namespace
