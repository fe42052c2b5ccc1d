// The maker's formats from the tree's own writers, checked against a struct reader in
// Python written apart from the probe's tables.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <sstream>
#include <string>

#include "GroupStreamWriter.h"
#include "MediaProbe.h"
#include "ProbeFixtures.h"
#include "PsRecordingWriter.h"

using namespace probetest;

namespace {

// Two-megabyte work buffer shared by the file calls below. Its size is repeated there as the
// literal 0x200000, so both must change together: a larger literal would let a call write past the
// vector.
std::vector<unsigned char> g_work(0x200000);

// Runs the Python reader on one file and turns its "key=value" lines into a map. Lines without "="
// are skipped, so a script that prints nothing useful gives an empty map, which the caller asserts
// against. The path stands between single quotes in a shell command, so it must not contain one.
std::map<std::string, long> PythonReading(const std::string& path) {
    const std::string out = RunCommand((std::string("/usr/bin/python3 ") + PROBETEST_SCRIPT_DIR + "/read_maker_format.py '") + path + "'");
    std::map<std::string, long> m;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        const size_t eq = line.find('=');
        // Splits at the first "=". The value is read in base 10: "256" gives 256, but "0x100"
        // would give 0, and text that is no number throws.
        if (eq != std::string::npos) m[line.substr(0, eq)] = std::stol(line.substr(eq + 1));
    }
    return m;
}

// A key the script did not print reads as 0, which is what the probe must then report too. Where a
// missing key means "not stated" and not 0, the caller asks count() first.
long Get(const std::map<std::string, long>& m, const char* key) {
    auto it = m.find(key);
    return it == m.end() ? 0 : it->second;
}

std::vector<gs::AccessUnit> Units() { return gs::SplitAccessUnits(ReadAll(Fixture("raw.h264"))); }

// One generated recording. When needsInfo is true, detection without an information record must
// return 1, and the memory check is left out.
struct Made {
    const char* name;
    Bytes bytes;
    bool needsInfo;
};

// Builds each recording from the same access units and the same 160 x 120 picture size, so the
// files differ in their wrapping and sound and not in their pictures.
std::vector<Made> MakerFiles() {
    std::vector<Made> files;
    const auto aus = Units();
    gs::BuildOptions opt;
    opt.width = 160;
    opt.height = 120;
    const gs::BuiltStream built = gs::BuildH264GroupStream(aus, opt);

    // Here the sound group comes before the video, while the G.722 recording below has it behind.
    // The probe must find both codecs in either order.
    gs::Recording current(gs::MakeZqwbHeader(1, 0x100, 0x7110, 1, 16, 8000, 64000));
    current.AddAudioGroup(64 * 1000, 0, 2, 640);
    current.AddStream(built);
    files.push_back({"current_header", current.bytes(), false});

    // The header names 0x7221 and the sound group is made with 80, the block length that
    // BlockGroupRanges pairs with that codec. The recording above pairs 0x7110 with 640 in the
    // same way.
    gs::Recording g722(gs::MakeZqwbHeader(1, 0x100, 0x7221, 1, 16, 16000, 16000));
    g722.AddStream(built);
    g722.AddAudioGroup(64 * 1000, 0, 3, 80);
    files.push_back({"current_header_g722", g722.bytes(), false});

    // With no header in front, the codecs can only come from the groups themselves.
    gs::Recording bare{};
    bare.AddStream(built);
    files.push_back({"groups_without_header", bare.bytes(), false});

    struct Old {
        const char* name;
        const char* tag;
        uint16_t standard;
        // The size word is either a named size such as 0x1001 or a packed one, with the width in
        // the low half and the height in the high half: 640 | (360 << 16) is 0x01680280.
        uint32_t sizeWord, audio;
        bool withGroups;
    } const olds[] = {
        {"old_4zqb_pal_cif", "4ZQB", 0x1001, 0x1001, 0x7110, true},
        {"old_2wvb_ntsc_d1", "2WVB", 0x1002, 0x1003, 0x1012, false},
        {"old_4wvb_ntsc_qvga", "4WVB", 0x1002, 0x1006, 0x1014, false},
        {"old_4wqb_sized", "4WQB", 0x1001, 640 | (360u << 16), 0x7111, false},
    };
    for (const Old& o : olds) {
        gs::Recording r(gs::MakeOlderHeader(o.tag, 0x20040309, o.standard, 0x1001, 16, 8000, o.sizeWord, o.audio, 0));
        // Only the first older header is followed by real groups. The others get 4096 bytes of
        // 0xAA, which contain no start code, so their expected values must come from the header.
        if (o.withGroups)
            r.AddStream(built);
        else
            r.AddBytes(4096, 0xAA);
        files.push_back({o.name, r.bytes(), true});
    }

    gs::PsRecordingOptions ps;
    ps.width = 160;
    ps.height = 120;
    files.push_back({"maker_ps", gs::BuildPsRecording(aus, nullptr, ps), false});
    // With sound: the packer's descriptors carry the channels and rates of the options.
    const Bytes mp2 = ReadAll(Fixture("mp2_32k.mp2"));
    // Copied from ps before the mark is cleared for the plain file, so the sound recording keeps
    // the picture size and the default mark.
    gs::PsRecordingOptions sound = ps;
    sound.audioType = 0x04;
    files.push_back({"maker_ps_mp2", gs::BuildPsRecording(aus, &mp2, sound), false});
    gs::PsRecordingOptions plain = ps;
    plain.mark = false;
    files.push_back({"plain_ps", gs::BuildPsRecording(aus, nullptr, plain), false});
    return files;
}

// Each recording is written to disk and read twice, by the script and by the probe, and the two
// readings are compared. The remaining entry points are then held to the probe's own first result,
// so one script run covers them all.
TEST(MakerFormats, AgreeWithTheStructReader) {
    for (const Made& f : MakerFiles()) {
        SCOPED_TRACE(f.name);
        const std::string path = TempPath(std::string(f.name) + ".bin");
        WriteAll(path, f.bytes);
        const auto py = PythonReading(path);
        // Without this stop, an empty map would make Get return 0 everywhere and the optional
        // checks below would be skipped.
        ASSERT_FALSE(py.empty());
        // The optional values are compared only when the script printed them. For this file they
        // must be there, or the descriptor checks would drop out unnoticed.
        if (!strcmp(f.name, "maker_ps_mp2")) {
            ASSERT_TRUE(py.count("samplerate") && py.count("bitrate") && py.count("framerate") && py.count("width"))
                << "the packer's picture and sound descriptors were not read";
        }
        MEDIA_PROBE_RESULT r;
        MEDIA_PROBE_INFO info;
        ASSERT_EQ(MediaProbe_DetectFileEx(path.c_str(), &r, g_work.data(), 0x200000, &info), 0);
        EXPECT_EQ(r.systemFormat, Get(py, "system"));
        EXPECT_EQ(r.videoCodec, Get(py, "video"));
        EXPECT_EQ(r.audioCodec, Get(py, "audio"));
        EXPECT_EQ(r.channels, Get(py, "channels"));
        EXPECT_EQ(r.sampleRate, uint32_t(Get(py, "samplerate")));
        // For system 1 the frame rate is compared in the result. For system 2 it is compared in
        // the information record further down.
        if (py.count("framerate") && Get(py, "system") == 1) {
            EXPECT_EQ(r.frameRate, Get(py, "framerate"));
        }
        if (py.count("bits")) {
            EXPECT_EQ(r.bitsPerSample, Get(py, "bits"));
        }
        if (py.count("bitrate")) {
            EXPECT_EQ(r.bitRate, uint32_t(Get(py, "bitrate")));
        }
        if (py.count("width")) {
            EXPECT_EQ(info.video[0].width, uint32_t(Get(py, "width")));
            EXPECT_EQ(info.video[0].height, uint32_t(Get(py, "height")));
        }
        // The script prints an origin only for some files. For the rest the probe must still
        // report 1 and not leave the field at 0.
        if (py.count("origin"))
            EXPECT_EQ(info.origin, uint32_t(Get(py, "origin")));
        else
            EXPECT_EQ(info.origin, 1u);
        if (Get(py, "system") == 2 && py.count("framerate")) {
            EXPECT_EQ(info.video[0].frameRate, uint32_t(Get(py, "framerate")));
        }

        MEDIA_PROBE_RESULT plain;
        EXPECT_EQ(MediaProbe_DetectFile(path.c_str(), &plain, g_work.data(), 0x200000), f.needsInfo ? 1 : 0)
            << "the older headers need an information record";
        // The same bytes must give the same system and video codec from memory as from the file,
        // also without an information record.
        if (!f.needsInfo) {
            MEDIA_PROBE_RESULT m;
            EXPECT_EQ(MediaProbe_DetectStream(f.bytes.data(), int(f.bytes.size()), &m), 0);
            EXPECT_EQ(m.systemFormat, r.systemFormat);
            EXPECT_EQ(m.videoCodec, r.videoCodec);
        }

        // The file information takes the result's codecs and sound over what the tests
        // wrote, keeps the picture size and frame rate, and clears counts and durations.
        MEDIA_PROBE_INFO fileInfo;
        ASSERT_EQ(MediaProbe_GetFileInfo(path.c_str(), &fileInfo, g_work.data(), 0x200000), 0);
        EXPECT_EQ(fileInfo.systemFormat, r.systemFormat);
        EXPECT_EQ(fileInfo.videoCount, 1u);
        // One sound entry is expected for every file, including those built without sound such as
        // plain_ps, so this count does not tell whether sound is present.
        EXPECT_EQ(fileInfo.audioCount, 1u);
        EXPECT_EQ(fileInfo.video[0].codec, r.videoCodec);
        EXPECT_EQ(fileInfo.video[0].width, info.video[0].width);
        EXPECT_EQ(fileInfo.video[0].height, info.video[0].height);
        EXPECT_EQ(fileInfo.video[0].frameRate, info.video[0].frameRate);
        EXPECT_EQ(fileInfo.video[0].frameCount, 0u);
        EXPECT_EQ(fileInfo.audio[0].codec, r.audioCodec);
        EXPECT_EQ(fileInfo.audio[0].channels, r.channels);
        EXPECT_EQ(fileInfo.audio[0].sampleRate, r.sampleRate);
        EXPECT_EQ(fileInfo.audio[0].bitRate, r.bitRate);
        EXPECT_EQ(fileInfo.audio[0].duration, 0u);
        unlink(path.c_str());
    }
}

TEST(MakerFormats, HeaderRules) {
    // A "ZQWB" header saying program stream, with one behind it: the block groups fail and
    // the program-stream test finds the map.
    const auto aus = Units();
    gs::PsRecordingOptions ps;
    Bytes headed = gs::MakeZqwbHeader(2, 0x100);
    const Bytes body = gs::BuildPsRecording(aus, nullptr, ps);
    // If the packer already put its own 40-byte "ZQWB" header in front, that is cut off, so the
    // stream has exactly one header, the one that says format 2. Otherwise the body is used from
    // offset 0.
    const size_t at = body.size() > 4 && !memcmp(body.data(), "ZQWB", 4) ? 40 : 0;
    headed.insert(headed.end(), body.begin() + long(at), body.end());
    const std::string path = TempPath("zqwb_ps.bin");
    WriteAll(path, headed);
    MEDIA_PROBE_RESULT r;
    EXPECT_EQ(MediaProbe_DetectFile(path.c_str(), &r, g_work.data(), 0x200000), 0);
    EXPECT_EQ(r.systemFormat, 2);
    EXPECT_EQ(r.videoCodec, 0x100);
    unlink(path.c_str());

    // Exactly 40 bytes of header in memory: the header's values stand.
    const Bytes only = gs::MakeZqwbHeader(3, 2, 0x2000, 2, 16, 48000, 128000);
    // No data follows the header, so nothing can confirm or replace its values; they must still be
    // accepted and returned.
    EXPECT_EQ(MediaProbe_DetectStream(only.data(), int(only.size()), &r), 0);
    EXPECT_EQ(r.systemFormat, 3);
    EXPECT_EQ(r.sampleRate, 48000u);

    // Older headers: named sizes outside their standard, and sizes out of range, fail.
    struct Old {
        uint16_t standard;
        uint32_t sizeWord;
        // Whether the header must be accepted. 0x1006 passes with standard 0x1002 and fails with
        // 0x1001; a packed height of 1920 passes and 1921 fails.
        bool ok;
    } const olds[] = {{0x1001, 0x1006, false}, {0x1002, 0x1006, true}, {0x1003, 0x1001, false},
                      {0x1001, 95 | (100u << 16), false}, {0x1001, 2560 | (1920u << 16), true},
                      {0x1001, 2560 | (1921u << 16), false}};
    for (const Old& o : olds) {
        Bytes h = gs::MakeOlderHeader("4ZQB", 0x20040309, o.standard, 0x1001, 16, 8000, o.sizeWord, 0, 0);
        // Fills the block to 4096 bytes with data that holds no group or start code, so acceptance
        // depends on the header alone.
        h.resize(4096, 0xAA);
        MEDIA_PROBE_INFO info;
        // Only success or failure is compared, so the exact failure code is not fixed here.
        EXPECT_EQ(MediaProbe_DetectStreamEx(h.data(), int(h.size()), &r, &info) == 0, o.ok)
            << std::hex << o.standard << " " << o.sizeWord;
    }
}

// ---- block groups built by hand, against the ranges of the format ----
void Le32To(Bytes& b, size_t at, uint32_t v) {
    // Low byte first, written in place: 0x1019 becomes 19 10 00 00. The buffer must already reach
    // at + 4.
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

struct BlockSpec {
    uint16_t type;
    uint32_t length;
    Bytes first4;  // the first data bytes, the rest zeros
};

// Builds a 48-byte group header and, for each block, a 20-byte header with the type at 0 and the
// length at 16, then the data. One block of 64 bytes gives 48 + 20 + 64 = 132 bytes. Ranges are
// not checked, so cases can pass forbidden values.
Bytes Group(uint32_t kind, uint32_t sizeWord, uint32_t frameKind, uint32_t rateWord, const std::vector<BlockSpec>& blocks,
            uint32_t countWord = 0) {
    Bytes g(48, 0);
    Le32To(g, 0, 1);
    Le32To(g, 12, kind);
    // The count word is 0x1000 plus the number of blocks. A non-zero countWord replaces it, which
    // lets a case claim seven blocks, 0x1007, while supplying none.
    Le32To(g, 16, countWord ? countWord : 0x1000 + uint32_t(blocks.size()));
    Le32To(g, 20, sizeWord);
    Le32To(g, 24, frameKind);
    Le32To(g, 28, rateWord);
    for (const BlockSpec& b : blocks) {
        Bytes h(20, 0);
        h[0] = uint8_t(b.type);
        h[1] = uint8_t(b.type >> 8);
        Le32To(h, 16, b.length);
        g.insert(g.end(), h.begin(), h.end());
        Bytes data(b.length, 0);
        // Copies no more than the block holds: a 3-byte block takes three of the four start-code
        // bytes.
        std::copy(b.first4.begin(), b.first4.begin() + long(std::min<size_t>(b.first4.size(), data.size())), data.begin());
        g.insert(g.end(), data.begin(), data.end());
    }
    return g;
}

// Each range is tried at its limit and one step outside. A 96 x 48 picture allows 96 * 48 * 3 / 2
// = 6912 bytes in a picture block, so 6912 passes and 6913 must fail. Sizes of 95 and 2561 or 47
// and 1921 fail likewise.
TEST(MakerFormats, BlockGroupRanges) {
    const Bytes h264 = {0, 0, 0, 1};
    const uint32_t cif = 352 | (288u << 16);
    struct Case {
        const char* what;
        Bytes data;
        int rc;
        uint16_t video, audio, frameRate;
        uint32_t sampleRate;
    };
    // Bytes 1 to 4 read as the little-endian value 1, like the first word of a group, but what
    // follows does not fit. The search must go on to the real group at offset 6.
    Bytes resync = {0x55, 0x01, 0x00, 0x00, 0x00, 0x66};  // a false group start, then a true one
    // The rate word is 0x1000 plus the pictures per second: 0x1019 means 25, and 0x100F further
    // down means 15.
    const Bytes good = Group(0x1000, cif, 0x1001, 0x1019, {{0x1003, 64, h264}});
    resync.insert(resync.end(), good.begin(), good.end());
    Bytes both = Group(0x1001, 0, 0x2001, 0, {{0x1001, 80, {}}});
    // The picture is in the second block, of type 0x1005, behind a 0x1001 block that must not be
    // taken for it. Joined behind the sound group, both codecs must be reported from one walk.
    const Bytes video = Group(0x1000, cif, 0x1001, 0x100F, {{0x1001, 16, {}}, {0x1005, 64, {0, 0, 1, 0xB6}}});
    both.insert(both.end(), video.begin(), video.end());
    const Case cases[] = {
        {"H.264 by its start code, 25 pictures", good, 0, 0x100, 0, 25, 0},
        {"MPEG-2 picture start", Group(0x1000, cif, 0x1002, 0x1019, {{0x1004, 64, {0, 0, 1, 0}}}), 0, 2, 0, 25, 0},
        {"MPEG-2 sequence start", Group(0x1000, cif, 0x1002, 0x1019, {{0x1004, 64, {0, 0, 1, 0xB8}}}), 0, 2, 0, 25, 0},
        {"MPEG-4 object layer", Group(0x1000, cif, 0x1002, 0x1019, {{0x1004, 64, {0, 0, 1, 0xB0}}}), 0, 3, 0, 25, 0},
        {"a JPEG picture", Group(0x1000, cif, 0x1003, 0x1019, {{0x1003, 64, {0xFF, 0xD8, 0xFF, 0xFE}}}), 0, 4, 0, 25, 0},
        {"any other data is the maker's H.264", Group(0x1000, cif, 0x1003, 0x1019, {{0x1003, 64, {7, 7, 7, 7}}}), 0, 1, 0,
         25, 0},
        {"smallest and largest pictures", Group(0x1000, 96 | (48u << 16), 0x6001, 0x1019, {{0x1003, 64, h264}}), 0, 0x100,
         0, 25, 0},
        {"2560 x 1920", Group(0x1000, 2560 | (1920u << 16), 0x1007, 0x1019, {{0x1003, 64, h264}}), 0, 0x100, 0, 25, 0},
        {"width 95", Group(0x1000, 95 | (288u << 16), 0x1001, 0x1019, {{0x1003, 64, h264}}), 1, 0, 0, 0, 0},
        {"width 2561", Group(0x1000, 2561 | (288u << 16), 0x1001, 0x1019, {{0x1003, 64, h264}}), 1, 0, 0, 0, 0},
        {"height 47", Group(0x1000, 352 | (47u << 16), 0x1001, 0x1019, {{0x1003, 64, h264}}), 1, 0, 0, 0, 0},
        {"height 1921", Group(0x1000, 352 | (1921u << 16), 0x1001, 0x1019, {{0x1003, 64, h264}}), 1, 0, 0, 0, 0},
        {"frame kind 0x1008", Group(0x1000, cif, 0x1008, 0x1019, {{0x1003, 64, h264}}), 1, 0, 0, 0, 0},
        {"frame kind 0x2002", Group(0x1000, cif, 0x2002, 0x1019, {{0x1003, 64, h264}}), 1, 0, 0, 0, 0},
        {"group kind 0x1002", Group(0x1002, cif, 0x1001, 0x1019, {{0x1003, 64, h264}}), 1, 0, 0, 0, 0},
        {"four blocks in a video group",
         Group(0x1000, cif, 0x1001, 0x1019, {{0x1001, 8, {}}, {0x1001, 8, {}}, {0x1001, 8, {}}, {0x1003, 64, h264}}), 1, 0,
         0, 0, 0},
        {"block type 0x1006", Group(0x1000, cif, 0x1001, 0x1019, {{0x1006, 64, h264}}), 1, 0, 0, 0, 0},
        {"block type 0x2003", Group(0x1000, cif, 0x1001, 0x1019, {{0x2003, 8, {}}, {0x1003, 64, h264}}), 1, 0, 0, 0, 0},
        {"a block of 3 bytes", Group(0x1000, cif, 0x1001, 0x1019, {{0x1003, 3, h264}}), 1, 0, 0, 0, 0},
        {"a picture block of w x h x 3 / 2 bytes",
         Group(0x1000, 96 | (48u << 16), 0x1001, 0x1019, {{0x1003, 96 * 48 * 3 / 2, h264}}), 0, 0x100, 0, 25, 0},
        {"one byte more", Group(0x1000, 96 | (48u << 16), 0x1001, 0x1019, {{0x1003, 96 * 48 * 3 / 2 + 1, h264}}), 1, 0, 0,
         0, 0},
        {"a 0x3001 block of 4097 bytes", Group(0x1000, cif, 0x1001, 0x1019, {{0x3001, 4097, {}}, {0x1003, 64, h264}}), 1,
         0, 0, 0, 0},
        {"G.722 by 80 bytes", Group(0x1001, 0, 0x2001, 0, {{0x1001, 80, {}}}), 0, 0, 0x7221, 0, 16000},
        {"G.711 by 640 bytes", Group(0x1001, 0, 0x2001, 0, {{0x1002, 640, {}}}), 0, 0, 0x7110, 0, 8000},
        {"other lengths give no sound codec", Group(0x1001, 0, 0x2001, 0, {{0x1001, 320, {}}}), 1, 0, 0, 0, 0},
        {"a sound block of 1025 bytes", Group(0x1001, 0, 0x2001, 0, {{0x1001, 1025, {}}, {0x1001, 80, {}}}), 1, 0, 0, 0,
         0},
        {"six blocks in a sound group",
         Group(0x1001, 0, 0x2001, 0,
               {{0x2001, 8, {}}, {0x2001, 8, {}}, {0x2001, 8, {}}, {0x2001, 8, {}}, {0x2001, 8, {}}, {0x1001, 80, {}}}),
         0, 0, 0x7221, 0, 16000},
        {"seven", Group(0x1001, 0, 0x2001, 0, {}, 0x1007), 1, 0, 0, 0, 0},
        {"a false group start passed over", resync, 0, 0x100, 0, 25, 0},
        {"sound, then video: both", both, 0, 3, 0x7221, 15, 16000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes data = c.data;
        if (data.size() < 40) data.resize(40, 0);
        MEDIA_PROBE_RESULT r;
        MEDIA_PROBE_INFO info{};  // the memory entry leaves the information record to the caller
        EXPECT_EQ(MediaProbe_DetectStreamEx(data.data(), int(data.size()), &r, &info), c.rc);
        // A failed detection promises no field values here, so only the return code is compared.
        if (c.rc != 0) continue;
        EXPECT_EQ(r.systemFormat, 1);
        EXPECT_EQ(r.videoCodec, c.video);
        EXPECT_EQ(r.audioCodec, c.audio);
        EXPECT_EQ(r.sampleRate, c.sampleRate);
        // A group with sound only must leave the zeroed record's frame rate at 0.
        EXPECT_EQ(info.video[0].frameRate, c.frameRate);
        if (c.video) {
            EXPECT_EQ(r.frameRate, c.frameRate);
        }
        if (c.audio) {
            // These values are the same for 0x7110 and 0x7221; only the sample rate differs, 8000
            // against 16000.
            EXPECT_EQ(r.channels, 1);
            EXPECT_EQ(r.bitsPerSample, 16);
            EXPECT_EQ(r.bitRate, 16000u);
        }
    }
    // A group that runs past the data ends the walk.
    Bytes cut = Group(0x1000, cif, 0x1001, 0x1019, {{0x1003, 64, h264}});
    // 131 of the 132 bytes remain. The start code is still whole, yet the incomplete group must
    // not count.
    cut.resize(cut.size() - 1);
    MEDIA_PROBE_RESULT r;
    EXPECT_EQ(MediaProbe_DetectStream(cut.data(), int(cut.size()), &r), 1);
}

}  // namespace
