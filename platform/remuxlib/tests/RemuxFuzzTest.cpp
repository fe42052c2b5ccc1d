// A bounded mutation fuzz of every input form: cuts, flipped bytes, wrong
// length prefixes, garbage RIFF chunk sizes. The handle must stay clean under
// the sanitizers and every RTP packet it makes must still pass the header
// checks; transport-stream records must stay whole packets.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "GroupStreamWriter.h"
#include "PsRecordingWriter.h"
#include "RemuxTestSupport.h"

using namespace rmxt;

namespace {

enum class Mutation { Cut, Flip, Prefix, RiffSize };

// Returns a damaged copy and leaves the first keepHead bytes as they are, so the media header
// stays valid and the damage reaches the parsers behind it. The input must be longer than
// keepHead, or pos would divide by zero.
Bytes Mutate(const Bytes& in, Mutation m, std::mt19937& rng, size_t keepHead)
{
    Bytes b = in;
    auto pos = [&] { return keepHead + rng() % (b.size() - keepHead); };
    switch (m) {
    case Mutation::Cut: {
        // Removes 1 to 3000 bytes, fewer when the cut reaches the end.
        size_t at = pos(), n = 1 + rng() % 3000;
        b.erase(b.begin() + (ptrdiff_t)at, b.begin() + (ptrdiff_t)std::min(b.size(), at + n));
        break;
    }
    case Mutation::Flip:
        // Twenty single-bit flips at random places; two may hit the same bit and cancel out.
        for (int i = 0; i < 20; ++i)
            b[pos()] ^= (uint8_t)(1u << (rng() % 8));
        break;
    case Mutation::Prefix:
        // Length prefixes of an RTP recording: a few made wrong.
        for (size_t at = keepHead, k = 0; at + 4 <= b.size(); ++k) {
            uint32_t n = b[at] | b[at + 1] << 8 | b[at + 2] << 16 | (uint32_t)b[at + 3] << 24;
            if (rng() % 10 == 0) {
                // About a third of the wrong prefixes are any 32-bit value, the others are off by
                // -32 to +31. The near misses pass for real lengths and shift the packet borders
                // by a little.
                uint32_t w = rng() % 3 == 0 ? (uint32_t)rng() : n + (rng() % 64) - 32;
                for (int i = 0; i < 4; ++i)
                    b[at + i] = (uint8_t)(w >> (8 * i));
            }
            // Steps by the length read before the change, so the walk stays on the true packet
            // borders even after a prefix was spoiled.
            at += 4 + n;
        }
        break;
    case Mutation::RiffSize:
        // Chunk sizes after known chunk ids turned to garbage.
        for (size_t at = keepHead; at + 8 <= b.size(); ++at) {
            // Two digits, as in 00dc, or LIST. The search goes byte by byte, so media bytes that
            // look like an id are hit as well.
            bool id = (b[at] >= '0' && b[at] <= '9' && b[at + 1] >= '0' && b[at + 1] <= '9') ||
                      (b[at] == 'L' && b[at + 1] == 'I' && b[at + 2] == 'S' && b[at + 3] == 'T');
            if (id && rng() % 8 == 0) {
                uint32_t w = (uint32_t)rng();
                for (int i = 0; i < 4; ++i)
                    b[at + 4 + i] = (uint8_t)(w >> (8 * i));
            }
        }
        break;
    }
    return b;
}

// The RTP header checks of the Python reader, for many runs at once.
void CheckRtp(const std::vector<Record>& recs, const std::string& what)
{
    // The last sequence number of each payload type. Video and audio count separately, and the
    // first number of each may be anything.
    std::map<uint32_t, uint16_t> seq;
    bool header = false, info = false;
    for (const Record& r : recs) {
        if (r.type == 1) {
            // The order is one header, one codec information record, then packets. An empty list
            // passes too, since a damaged input may give no output.
            ASSERT_FALSE(header) << what;
            header = true;
            continue;
        }
        if (r.type == 5) {
            ASSERT_TRUE(header && !info) << what;
            info = true;
            continue;
        }
        ASSERT_TRUE(r.type == 2 || r.type == 3) << what;
        ASSERT_TRUE(info) << what << ": a packet before the codec information";
        ASSERT_GE(r.data.size(), 12u) << what;
        // The 12-byte RTP header and at most 1400 bytes behind it.
        ASSERT_LE(r.data.size(), 1412u) << what;
        // The top two bits hold the RTP version, which is 2.
        ASSERT_EQ(2, r.data[0] >> 6) << what;
        uint32_t pt = r.data[1] & 0x7F;
        // Video uses the dynamic type 96; 0 and 8 are the static types of PCMU and PCMA.
        ASSERT_TRUE(r.type == 2 ? pt == 96 : (pt == 0 || pt == 8)) << what;
        uint16_t s = (uint16_t)(r.data[2] << 8 | r.data[3]);
        auto it = seq.find(pt);
        // The cast to 16 bits lets 65535 be followed by 0.
        if (it != seq.end())
            ASSERT_EQ((uint16_t)(it->second + 1), s) << what << ": a sequence gap";
        seq[pt] = s;
    }
}

// Each record must be a whole number of 188-byte packets, each starting with the sync byte 0x47; a
// record of 376 bytes is checked at 0 and 188. Header records are not expected, as type 2 is the
// only one let through.
void CheckTs(const std::vector<Record>& recs, const std::string& what)
{
    for (const Record& r : recs) {
        ASSERT_EQ(2, r.type) << what;
        ASSERT_EQ(0u, r.data.size() % 188) << what;
        for (size_t i = 0; i < r.data.size(); i += 188)
            ASSERT_EQ(0x47, r.data[i]) << what;
    }
}

struct Form {
    const char* name;
    Bytes recording;
    std::vector<Mutation> mutations;
    // Fed packet by packet through Split rather than as one run of bytes.
    bool bare;
};

Bytes MakersPs()
{
    gs::PsRecordingOptions o;
    o.width = 160;
    o.height = 120;
    return gs::BuildPsRecording(gs::SplitAccessUnits(ReadAll(FixturePath("v.264"))), nullptr, o);
}

Bytes Join(const Bytes& a, const Bytes& b)
{
    Bytes r = a;
    r.insert(r.end(), b.begin(), b.end());
    return r;
}

// Undoes the length prefixes behind the 40-byte header. A prefix that points past the end, as
// Mutate makes them, gives a last packet cut to what is left; a prefix of 0 gives an empty packet,
// and the walk still moves on by 4.
std::vector<Bytes> Split(const Bytes& rec)
{
    std::vector<Bytes> out;
    for (size_t at = 40; at + 4 <= rec.size();) {
        uint32_t n = rec[at] | rec[at + 1] << 8 | rec[at + 2] << 16 | (uint32_t)rec[at + 3] << 24;
        size_t end = std::min(rec.size(), at + 4 + n);
        out.emplace_back(rec.begin() + (ptrdiff_t)at + 4, rec.begin() + (ptrdiff_t)end);
        at = end;
    }
    return out;
}

// The six forms have 14 mutations between them; at 12 rounds each that makes 168 damaged inputs,
// and each goes to both targets.
TEST(Fuzz, MutatedInputOfEveryFormGivesOnlyWellFormedOutput)
{
    std::string rtp = std::string(SUITE_FIXTURE_DIR) + "/rtp/va.rtp";
    std::vector<Form> forms = {
        {"makers_ps", MakersPs(), {Mutation::Cut, Mutation::Flip}, false},
        {"ts", Join(Header(3, 0x100, 0x2001), ReadAll(FixturePath("ts_aac.ts"))), {Mutation::Cut, Mutation::Flip}, false},
        {"ts_pcmu", TsWithG711("v.264", ReadAll(FixturePath("u.raw")), false), {Mutation::Cut, Mutation::Flip}, false},
        {"rtp_recording", Join(Header(4, 0x100, 0x2001), ReadAll(rtp)),
         {Mutation::Cut, Mutation::Flip, Mutation::Prefix}, false},
        {"rtp_packets", Join(Header(4, 0x100, 0x2001), ReadAll(rtp)), {Mutation::Flip, Mutation::Prefix}, true},
        {"avi", Join(Header(7, 0x100, 0x7110), ReadAll(FixturePath("avi_u.avi"))),
         {Mutation::Cut, Mutation::Flip, Mutation::RiffSize}, false},
    };
    // The fixed seed makes a failure repeatable. All forms draw from this one generator, so adding
    // a form or a round changes the damage done to those after it.
    std::mt19937 rng(20261215);
    for (const Form& f : forms) {
        // Guards against a missing or empty fixture and keeps Mutate's need for more than 40
        // bytes.
        ASSERT_GT(f.recording.size(), 1000u) << f.name;
        for (Mutation m : f.mutations)
            for (int round = 0; round < 12; ++round) {
                Bytes b = Mutate(f.recording, m, rng, 40);
                // Names form, mutation and round, which is enough to find the failing case again
                // under the same seed.
                std::string what = std::string(f.name) + " mutation " + std::to_string((int)m) + " round " +
                                   std::to_string(round);
                for (uint32_t target : {RMXL_TARGET_RTP, RMXL_TARGET_TS}) {
                    std::vector<Record> recs;
                    if (f.bare)
                        recs = RunPackets(Bytes(b.begin(), b.begin() + 40), Split(b), target, 1);
                    else
                        recs = rmxt::Run(b, target, 2, 4096 + rng() % 20000);
                    if (target == RMXL_TARGET_RTP)
                        CheckRtp(recs, what);
                    else
                        CheckTs(recs, what);
                }
            }
    }
}

} // namespace
