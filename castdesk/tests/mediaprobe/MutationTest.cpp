// A bounded mutation run over every fixture kind and over SDP texts: truncations, bit flips
// and edits of length fields. Under ASan and UBSan any read outside the data is reported;
// each call must return.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "GroupStreamWriter.h"
#include "MediaProbe.h"
#include "ProbeFixtures.h"
#include "PsRecordingWriter.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

using namespace probetest;

namespace {

// The file tests read the file into the 2 MB work buffer; a read past what the file gave
// would stay inside the buffer, so under ASan the part behind the file's bytes is poisoned
// for the length of the call.
struct PoisonedTail {
    std::vector<unsigned char>& work;
    PoisonedTail(std::vector<unsigned char>& w, size_t used) : work(w) {
#if defined(__SANITIZE_ADDRESS__)
        if (used < work.size()) ASAN_POISON_MEMORY_REGION(work.data() + used, work.size() - used);
#else
        (void)used;
#endif
    }
    ~PoisonedTail() {
#if defined(__SANITIZE_ADDRESS__)
        ASAN_UNPOISON_MEMORY_REGION(work.data(), work.size());
#endif
    }
};

struct Field {
    size_t at;
    int width;
};

// Where the containers keep their lengths: the size before an MP4 box type, the size
// after a RIFF chunk id, the 16-bit length after an MPEG start code, a TS section length,
// an ASF object size, the ID3v2 tag size and the data length of the maker's blocks.
std::vector<Field> LengthFields(const Bytes& b) {
    static const char* const kBoxes[] = {"ftyp", "moov", "trak", "mdia", "mdhd", "minf", "stbl", "stsd",
                                         "stsz", "mdat", "avc1", "mp4v", "mp4a", "samr", "jpeg", "ulaw"};
    static const char* const kChunks[] = {"RIFF", "LIST", "avih", "strh", "strf", "JUNK", "idx1"};
    std::vector<Field> fields;
    for (size_t i = 0; i + 4 <= b.size() && fields.size() < 4096; ++i) {
        const char* p = reinterpret_cast<const char*>(b.data() + i);
        for (const char* box : kBoxes)
            if (i >= 4 && !memcmp(p, box, 4)) fields.push_back({i - 4, 4});
        for (const char* chunk : kChunks)
            if (!memcmp(p, chunk, 4)) fields.push_back({i + 4, 4});
        if (b[i] == 0 && b[i + 1] == 0 && b[i + 2] == 1 && b[i + 3] >= 0xB9) fields.push_back({i + 4, 2});
        if (b[i] == 0x47 && i % 188 == 0) fields.push_back({i + 6, 2});
        if (b[i] == 0x30 && b[i + 1] == 0x26 && b[i + 2] == 0xB2 && b[i + 3] == 0x75) fields.push_back({i + 16, 4});
        if (b[i] == 1 && b[i + 1] == 0 && b[i + 2] == 0 && b[i + 3] == 0) fields.push_back({i + 16, 4});
    }
    if (b.size() >= 10 && !memcmp(b.data(), "ID3", 3)) fields.push_back({6, 4});
    for (size_t i = 0; i + 20 <= b.size() && i < 0x4000; ++i)
        if (b[i] >= 1 && b[i] <= 5 && b[i + 1] >= 0x10 && b[i + 1] <= 0x60 && b[i + 1] % 0x10 == 0)
            fields.push_back({i + 16, 4});
    return fields;
}

Bytes Mutate(const Bytes& in, const std::vector<Field>& fields, std::mt19937& rng, int kind) {
    Bytes b = in;
    if (b.empty()) return b;
    std::uniform_int_distribution<size_t> at(0, b.size() - 1);
    switch (kind) {
    case 0:  // truncation
        b.resize(at(rng));
        break;
    case 1:  // bit flips
        for (int i = 0; i < 8; ++i) b[at(rng)] ^= uint8_t(1u << (rng() % 8));
        break;
    default: {  // a length field set to an edge value, in either byte order
        static const uint32_t kEdges[] = {0, 1, 7, 8, 9, 0xFF, 0x3FF, 0xFFFF, 0x7FFFFFFF, 0xFFFFFFFF, 0x80000000};
        Field f{at(rng), (rng() & 1) ? 2 : 4};
        if (!fields.empty()) f = fields[rng() % fields.size()];
        const uint32_t v = kEdges[rng() % (sizeof kEdges / sizeof kEdges[0])];
        const bool little = rng() & 1;
        for (int i = 0; i < f.width && f.at + size_t(i) < b.size(); ++i) {
            const int shift = little ? 8 * i : 8 * (f.width - 1 - i);
            b[f.at + size_t(i)] = uint8_t(v >> shift);
        }
        break;
    }
    }
    return b;
}

// The maker's formats from the tree's writers: a current header with block groups, bare
// groups, an older header with groups behind it, and the packer's program stream.
std::vector<std::pair<std::string, Bytes>> MakerKinds() {
    const auto aus = gs::SplitAccessUnits(ReadAll(Fixture("raw.h264")));
    gs::BuildOptions opt;
    opt.width = 160;
    opt.height = 120;
    const gs::BuiltStream built = gs::BuildH264GroupStream(aus, opt);
    std::vector<std::pair<std::string, Bytes>> kinds;
    gs::Recording current(gs::MakeZqwbHeader(1, 0x100, 0x7110, 1, 16, 8000, 64000));
    current.AddAudioGroup(64 * 1000, 0, 2, 640);
    current.AddStream(built);
    kinds.push_back({"current header", current.bytes()});
    gs::Recording bare{};
    bare.AddStream(built);
    kinds.push_back({"bare groups", bare.bytes()});
    gs::Recording old(gs::MakeOlderHeader("4ZQB", 0x20040309, 0x1001, 0x1001, 16, 8000, 0x1001, 0x7110, 0));
    old.AddStream(built);
    kinds.push_back({"older header", old.bytes()});
    const Bytes mp2 = ReadAll(Fixture("mp2_32k.mp2"));
    gs::PsRecordingOptions ps;
    ps.width = 160;
    ps.height = 120;
    kinds.push_back({"maker's program stream", gs::BuildPsRecording(aus, &mp2, ps)});
    return kinds;
}

TEST(Mutation, ContainersNeverReadOutside) {
    std::vector<std::pair<std::string, Bytes>> kinds;
    const char* const files[] = {"h264_aac.mp4",  "mpeg4_alaw.mov",   "mjpeg_ulaw.mov", "3gp_h264_amr.3gp",
                                 "h264_pcm.avi",  "xvid_mp3.avi",     "h264_mp2.ts",    "mpeg2_aac.ts",
                                 "wmv1_pcm.asf",  "h264_mp3.asf",     "tagged.mp3",     "baseline.jpg",
                                 "progressive.jpg", "raw.h264",       "raw.m4v",        "gst_h264_mp3.mpg"};
    for (const char* f : files) kinds.push_back({f, ReadAll(Fixture(f))});
    for (auto& k : MakerKinds()) kinds.push_back(std::move(k));

    std::mt19937 rng(20261215);
    std::vector<unsigned char> work(0x200000);
    const std::string path = TempPath("mutant.bin");
    for (const auto& kind : kinds) {
        const Bytes& original = kind.second;
        ASSERT_FALSE(original.empty()) << kind.first;
        const std::vector<Field> fields = LengthFields(original);
        for (int round = 0; round < 30; ++round) {
            const Bytes m = Mutate(original, fields, rng, round % 3);
            WriteAll(path, m);
            MEDIA_PROBE_RESULT r;
            MEDIA_PROBE_INFO info;
            {
                PoisonedTail tail(work, m.size());
                const int rc = MediaProbe_DetectFileEx(path.c_str(), &r, work.data(), 0x200000, &info);
                EXPECT_TRUE(rc == 0 || rc == 1) << kind.first << " round " << round << " rc " << rc;
                const int plain = MediaProbe_DetectFile(path.c_str(), &r, work.data(), 0x200000);
                EXPECT_TRUE(plain == 0 || plain == 1) << kind.first << " round " << round;
                MediaProbe_GetFileInfo(path.c_str(), &info, work.data(), 0x200000);
            }
            if (!m.empty()) {
                // An exact-size copy, so ASan sees any read past the block.
                std::vector<unsigned char> block(m.begin(), m.end());
                const int mrc = MediaProbe_DetectStreamEx(block.data(), int(block.size()), &r, &info);
                EXPECT_TRUE(mrc == 0 || mrc == 1) << kind.first << " round " << round;
                MediaProbe_GetStreamInfo(block.data(), int(block.size()), &info);
            }
        }
    }
    unlink(path.c_str());
}

// SDP texts: the byte mutations, and numbers (payload types, clock rates) and parameter
// sets swapped for edge values.
std::string EditNumber(std::string s, std::mt19937& rng) {
    static const char* const kNumbers[] = {"0", "96", "4294967295", "4294967296", "99999999999999999999", "-1", ""};
    std::vector<size_t> starts;
    for (size_t i = 0; i < s.size(); ++i)
        if (isdigit(static_cast<unsigned char>(s[i])) && (i == 0 || !isdigit(static_cast<unsigned char>(s[i - 1]))))
            starts.push_back(i);
    if (starts.empty()) return s;
    const size_t at = starts[rng() % starts.size()];
    size_t end = at;
    while (end < s.size() && isdigit(static_cast<unsigned char>(s[end]))) ++end;
    return s.replace(at, end - at, kNumbers[rng() % 7]);
}

TEST(Mutation, SdpTextsNeverReadOutside) {
    const char* const texts[] = {"ffmpeg_h264_pcma.sdp", "ffmpeg_mpeg4.sdp", "gst_h264.sdp"};
    std::mt19937 rng(70);
    for (const char* t : texts) {
        const Bytes original = ReadAll(Fixture(t));
        ASSERT_FALSE(original.empty()) << t;
        for (int round = 0; round < 240; ++round) {
            Bytes m;
            if (round % 4 == 3) {
                const std::string s = EditNumber(std::string(original.begin(), original.end()), rng);
                m.assign(s.begin(), s.end());
            } else {
                m = Mutate(original, {}, rng, round % 4);
            }
            std::vector<char> exact(m.begin(), m.end());  // no NUL at the end
            SDP_MEDIA_SET set;
            memset(&set, 0, sizeof set);
            Sdp_Parse(exact.data(), int(exact.size()), &set);
            EXPECT_LE(set.mediaCount, 2u);
            for (uint32_t i = 0; i < set.mediaCount; ++i) EXPECT_LE(set.media[i].configLength, 1024u);
        }
    }
    // Random parameter sets straight into the analysis.
    for (int round = 0; round < 500; ++round) {
        std::vector<unsigned char> nal(1 + rng() % 40);
        for (auto& b : nal) b = uint8_t(rng());
        uint32_t w, h;
        Sdp_AnalyzeSps(nal.data(), int(nal.size()), &w, &h);
    }
}

}  // namespace
