// Edge cases of the container tests on hand-made streams and sparse files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "GroupStreamWriter.h"
#include "MediaProbe.h"
#include "ProbeFixtures.h"
#include "ProbeTests.h"

using namespace probetest;

namespace {

// Holds two megabytes, so it is large enough for every test in this file. Tests that need a
// tighter limit pass a smaller size or a buffer of their own.
std::vector<unsigned char> g_work(0x200000);

// The container fields are big-endian, so the high byte goes first. Only the low 16 bits are kept.
void Put16(Bytes& b, uint32_t v) { b.push_back(uint8_t(v >> 8)); b.push_back(uint8_t(v)); }
void Put32(Bytes& b, uint32_t v) { Put16(b, v >> 16); Put16(b, v & 0xFFFF); }
void Append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }
// Appends the characters without the closing zero, as four-letter box types need.
void AppendText(Bytes& b, const char* s) { b.insert(b.end(), s, s + strlen(s)); }

// ---- transport stream ----
Bytes TsPacket(uint32_t pid, const Bytes& section) {
    // 0x47 is the sync byte, 0x40 marks the start of a section, 0x10 says payload only, and the
    // last 0 is the pointer to the section. PID 0x1000 gives the bytes 0x50 and 0x00.
    Bytes p = {0x47, uint8_t(0x40 | pid >> 8), uint8_t(pid), 0x10, 0x00};
    Append(p, section);
    // Fills the packet to its fixed 188 bytes. Five are used in front, so a section above 183
    // bytes would be cut off.
    p.resize(188, 0xFF);
    return p;
}

// Builds the table that maps program numbers to map PIDs. The length counts what follows it: 5
// fixed bytes, 4 for each program and 4 for the CRC, so one program gives 13 and the field 0xB00D.
Bytes Pat(const std::vector<std::pair<uint32_t, uint32_t>>& programs) {
    Bytes s = {0x00};
    const uint32_t length = 5 + 4 * uint32_t(programs.size()) + 4;
    Put16(s, 0xB000 | length);
    Put16(s, 1);
    s.push_back(0xC1);
    s.push_back(0);
    s.push_back(0);
    for (auto& p : programs) {
        Put16(s, p.first);
        // The three reserved bits above the 13-bit PID are set, so 0x1000 is stored as 0xF000 and
        // a reader has to mask them.
        Put16(s, 0xE000 | p.second);
    }
    Put32(s, 0);  // CRC, not checked
    return s;
}

// Builds a map with one entry for each stream type. Two types without program information give a
// length of 9 + 10 + 4 = 23, stored as 0xB017.
Bytes Pmt(uint32_t program, const std::vector<uint8_t>& types, const Bytes& programInfo = {}) {
    Bytes s = {0x02};
    const uint32_t length = 9 + uint32_t(programInfo.size()) + 5 * uint32_t(types.size()) + 4;
    Put16(s, 0xB000 | length);
    Put16(s, program);
    s.push_back(0xC1);
    s.push_back(0);
    s.push_back(0);
    Put16(s, 0xE100);
    Put16(s, 0xF000 | uint32_t(programInfo.size()));
    Append(s, programInfo);
    uint32_t pid = 0x100;
    for (uint8_t t : types) {
        s.push_back(t);
        // Streams take PIDs 0x100, 0x101 and so on in the order of the types, each with an empty
        // descriptor list.
        Put16(s, 0xE000 | pid++);
        Put16(s, 0xF000);
    }
    Put32(s, 0);
    return s;
}

// The two tables come first, then four null packets: 6 * 188 = 1128 bytes. The map's program
// number and PID are passed apart from the program list, so a case can make them disagree.
Bytes Ts(const std::vector<std::pair<uint32_t, uint32_t>>& programs, uint32_t program, uint32_t pmtPid,
         const std::vector<uint8_t>& types, const Bytes& programInfo = {}) {
    Bytes ts;
    Append(ts, TsPacket(0, Pat(programs)));
    Append(ts, TsPacket(pmtPid, Pmt(program, types, programInfo)));
    for (int i = 0; i < 4; ++i) Append(ts, TsPacket(0x1FFF, {}));
    return ts;
}

// ---- program stream ----
Bytes Pack() {
    // 0x44 starts with the bits 01, the MPEG-2 form of a pack header. The low three bits of 0xF8
    // give a stuffing length of 0, so the next start code stands right after these 14 bytes.
    Bytes p = {0, 0, 1, 0xBA, 0x44, 0, 4, 0, 4, 1, 0, 0, 3, 0xF8};
    return p;
}

// The program-stream counterpart of Pmt. Its length also counts from behind the length field: one
// type gives 6 + 4 + 4 = 14.
Bytes Map(const std::vector<uint8_t>& types, const Bytes& programInfo = {}) {
    Bytes m = {0, 0, 1, 0xBC};
    const uint32_t length = 6 + uint32_t(programInfo.size()) + 4 * uint32_t(types.size()) + 4;
    Put16(m, length);
    m.push_back(0x80);
    m.push_back(0x01);
    Put16(m, uint32_t(programInfo.size()));
    Append(m, programInfo);
    Put16(m, 4 * uint32_t(types.size()));
    uint8_t id = 0xE0;
    for (uint8_t t : types) {
        m.push_back(t);
        // Ids run from 0xE0 for sound types too, so the expected codecs depend on the type byte
        // and not on the stream id.
        m.push_back(id++);
        Put16(m, 0);
    }
    Put32(m, 0);
    return m;
}

// Six bytes of header and then the filling. The length field has 16 bits, so the count must stay
// within 0xFFFF.
Bytes Padding(uint32_t bytes) {
    Bytes p = {0, 0, 1, 0xBE};
    Put16(p, bytes);
    p.resize(p.size() + bytes, 0xFF);
    return p;
}

// Returns the result by value and the code through rc, so a test can check both from one call.
// Without info, a null pointer is passed on, which is the detection without an information record.
MEDIA_PROBE_RESULT Stream(const Bytes& b, int* rc, MEDIA_PROBE_INFO* info = nullptr) {
    MEDIA_PROBE_RESULT r;
    *rc = MediaProbe_DetectStreamEx(b.data(), int(b.size()), &r, info);
    return r;
}

TEST(TransportStream, StreamTypesAndPrograms) {
    struct Case {
        const char* what;
        // Pairs of program number and map PID for the first table. The fields below place the
        // single map: with program 2 on PID 0x1100, a map for program 1 sent there must not match.
        std::vector<std::pair<uint32_t, uint32_t>> programs;
        uint32_t program, pmtPid;
        std::vector<uint8_t> types;
        int rc;
        uint16_t video, audio;
        // Expected to be 3 for map PIDs 0xFF and 0x62, and 0 for the others.
        uint32_t origin;
    } const cases[] = {
        {"H.264 and AAC", {{1, 0x1000}}, 1, 0x1000, {0x1B, 0x0F}, 0, 0x100, 0x2001, 0},
        {"H.265 is no TS video type", {{1, 0x1000}}, 1, 0x1000, {0x24, 0x03}, 0, 0, 0x2000, 0},
        {"G.726 type 0x98 is no TS audio type", {{1, 0x1000}}, 1, 0x1000, {0x02, 0x98}, 0, 2, 0, 0},
        {"the last non-zero program of several", {{1, 0x1000}, {2, 0x1100}, {0, 0x10}}, 2, 0x1100, {0x10}, 0, 3, 0, 0},
        {"a map of an earlier program is passed over", {{1, 0x1000}, {2, 0x1100}}, 1, 0x1100, {0x10}, 1, 0, 0, 0},
        {"map PID 0xFF", {{1, 0xFF}}, 1, 0xFF, {0x1B}, 0, 0x100, 0, 3},
        {"map PID 0x62", {{1, 0x62}}, 1, 0x62, {0x1B, 0x91}, 0, 0x100, 0x7110, 3},
        {"later types replace earlier ones", {{1, 0x1000}}, 1, 0x1000, {0x1B, 0x02, 0x90, 0x9C}, 0, 2, 0x7001, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes ts = Ts(c.programs, c.program, c.pmtPid, c.types);
        MEDIA_PROBE_INFO info{};
        // Starts at a value no case expects, so a code that was never set cannot pass.
        int rc = -1;
        const MEDIA_PROBE_RESULT r = Stream(ts, &rc, &info);
        EXPECT_EQ(rc, c.rc);
        if (c.rc != 0) continue;
        EXPECT_EQ(r.systemFormat, 3);
        EXPECT_EQ(r.videoCodec, c.video);
        EXPECT_EQ(r.audioCodec, c.audio);
        EXPECT_EQ(info.origin, c.origin);
    }
}

TEST(ProgramStream, MapsPacksAndTypes) {
    struct Case {
        const char* what;
        Bytes stream;
        int rc;
        uint16_t video, audio;
    };
    // The first map names 0x1B but stands before any pack, so only the later one with 0x02 and
    // 0x03 may count: codecs 2 and 0x2000.
    Bytes mapFirst;
    Append(mapFirst, Map({0x1B}));
    Append(mapFirst, Pack());
    Append(mapFirst, Padding(600));
    Append(mapFirst, Pack());
    Append(mapFirst, Map({0x02, 0x03}));
    // The same early map with nothing but a pack and padding behind it, so there is no map left to
    // use.
    Bytes onlyMapFirst;
    Append(onlyMapFirst, Map({0x1B}));
    Append(onlyMapFirst, Pack());
    Append(onlyMapFirst, Padding(1200));
    Bytes hevc;
    Append(hevc, Pack());
    Append(hevc, Map({0x24, 0x98}));
    // 0x21 starts with the bits 0010, the MPEG-1 form, and the header has 12 bytes. The map behind
    // it is valid, so only the pack can cause the rejection.
    Bytes mpeg1Pack = {0, 0, 1, 0xBA, 0x21, 0, 1, 0, 1, 0x80, 0, 1};
    Append(mpeg1Pack, Map({0x1B}));
    Bytes systemHeader;
    Append(systemHeader, Pack());
    // The length field says 6, so the walk must step over 12 bytes in all to reach the map.
    Append(systemHeader, Bytes{0, 0, 1, 0xBB, 0, 6, 0x80, 0, 1, 0, 0x21, 0xFF});
    Append(systemHeader, Map({0x10, 0x92}));
    // The last three bytes look like a start-code prefix but are followed by 0, not 0xBA. The real
    // pack starts at offset 5.
    Bytes garbageFirst = {0x12, 0x34, 0x00, 0x00, 0x01};
    Append(garbageFirst, Pack());
    Append(garbageFirst, Map({0x80, 0x99}));
    const Case cases[] = {
        {"a map before the first pack counts only later", mapFirst, 0, 2, 0x2000},
        {"a map before any pack alone does not match", onlyMapFirst, 1, 0, 0},
        {"H.265 in a program stream is 5", hevc, 0, 5, 0x7262},
        {"an MPEG-1 pack is not accepted", mpeg1Pack, 1, 0, 0},
        {"a system header behind the pack", systemHeader, 0, 3, 0x7221},
        {"resynchronised on the pack start code", garbageFirst, 0, 6, 0x7290},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes s = c.stream;
        s.resize(std::max<size_t>(s.size(), 1100), 0);  // the file test needs 1024 bytes
        int rc = -1;
        const MEDIA_PROBE_RESULT r = Stream(s, &rc);
        EXPECT_EQ(rc, c.rc);
        if (c.rc != 0) continue;
        EXPECT_EQ(r.systemFormat, 2);
        EXPECT_EQ(r.videoCodec, c.video);
        EXPECT_EQ(r.audioCodec, c.audio);
        const std::string path = TempPath("ps.mpg");
        WriteAll(path, s);
        MEDIA_PROBE_RESULT f;
        EXPECT_EQ(MediaProbe_DetectFile(path.c_str(), &f, g_work.data(), 0x200000), 0);
        // Compares the whole record byte by byte, including any padding, so the file and memory
        // entries must fill it identically.
        EXPECT_EQ(memcmp(&f, &r, sizeof f), 0);
        unlink(path.c_str());
    }
}

// Builds a zeroed packet with the given first two bytes; length must be at least 2. With no source
// list, the extension's word count is at bytes 14 and 15, behind the 12-byte header. The last byte
// gives the padding length when bit 0x20 of the first byte is set.
Bytes Rtp(uint8_t first, uint8_t pt, size_t length, uint8_t lastByte = 0, uint16_t extensionWords = 0) {
    Bytes p(length, 0);
    p[0] = first;
    p[1] = pt;
    if (length > 15) {
        p[14] = uint8_t(extensionWords >> 8);
        p[15] = uint8_t(extensionWords);
    }
    if (length) p[length - 1] = lastByte;
    return p;
}

TEST(RtpPackets, PayloadTypesPaddingAndExtension) {
    struct Case {
        const char* what;
        Bytes data;
        // The limits follow from the 100-byte length. Padding may take 100 - 12 = 88 bytes, so 89
        // fails. An extension of 21 words ends at 12 + 4 + 84 = 100 and just fits, while 30 words
        // would end at 136.
        int rc;
    } const cases[] = {
        {"payload type 96", Rtp(0x80, 96, 100), 0},
        {"payload type 112 without extension", Rtp(0x80, 112, 100), 1},
        {"payload type 112 with extension", Rtp(0x90, 112, 100), 0},
        {"padding within the packet", Rtp(0xA0, 96, 100, 88), 0},
        {"padding longer than the payload", Rtp(0xA0, 96, 100, 89), 1},
        {"extension running past the packet", Rtp(0x90, 96, 100, 0, 30), 1},
        {"extension inside the packet", Rtp(0x90, 96, 100, 0, 21), 0},
        {"version 1", Rtp(0x40, 96, 100), 1},
        {"unlisted payload type 100", Rtp(0x80, 100, 100), 1},
        {"eleven bytes", Rtp(0x80, 96, 11), 1},
        {"the marker bit is not the payload type", Rtp(0x80, 0x80 | 8, 40), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int rc = -1;
        const MEDIA_PROBE_RESULT r = Stream(c.data, &rc);
        EXPECT_EQ(rc, c.rc);
        if (rc == 0) {
            EXPECT_EQ(r.systemFormat, 4);
        }
    }
    // A media header whose format is 0 is followed by a packet.
    Bytes headed = gs::MakeZqwbHeader(0, 0);
    // The packet starts behind the media header, so it must be found there and not at offset 0.
    Append(headed, Rtp(0x80, 8, 60));
    int rc = -1;
    EXPECT_EQ(Stream(headed, &rc).systemFormat, 4);
    EXPECT_EQ(rc, 0);
}

TEST(MemoryBlock, ArgumentsAndTinyBlocks) {
    const unsigned char two[2] = {0x47, 0x00};
    MEDIA_PROBE_RESULT r;
    // Filled with a pattern first, so a zero afterwards proves that the call cleared the record
    // even without a match.
    memset(&r, 0xAB, sizeof r);
    // The block starts with a transport sync byte but is far too short. That is "no match", 1, and
    // not an argument error.
    EXPECT_EQ(MediaProbe_DetectStream(two, 2, &r), 1);
    EXPECT_EQ(r.systemFormat, 0);
    // The error codes have the top bit set, so they come back as negative int values.
    EXPECT_EQ(MediaProbe_DetectStream(nullptr, 10, &r), int(0x80000001));
    EXPECT_EQ(MediaProbe_DetectStream(two, 0, &r), int(0x80000001));
    EXPECT_EQ(MediaProbe_DetectStream(two, 2, nullptr), int(0x80000001));
    // Unlike detection, this entry answers 1 for a null record here and not the argument error.
    EXPECT_EQ(MediaProbe_GetStreamInfo(two, 2, nullptr), 1);
    MEDIA_PROBE_INFO info;
    EXPECT_EQ(MediaProbe_GetStreamInfo(two, 2, &info), 1);
    Bytes marks(64, 0);
    // The two marks stand at offsets 4 and 40 with zeros between, so there are no valid box sizes.
    // The memory test must accept the marks alone.
    memcpy(marks.data() + 4, "ftyp", 4);
    memcpy(marks.data() + 40, "mdat", 4);
    EXPECT_EQ(MediaProbe_DetectStream(marks.data(), int(marks.size()), &r), 0);
    EXPECT_EQ(r.systemFormat, 5);
}

TEST(FileEntry, ArgumentsOpenFailureAndSmallBuffer) {
    MEDIA_PROBE_RESULT r;
    EXPECT_EQ(MediaProbe_DetectFile(nullptr, &r, g_work.data(), 0x200000), int(0x80000001));
    // "x" need not exist: the argument error must win over the open error 0x80000002.
    EXPECT_EQ(MediaProbe_DetectFile("x", nullptr, g_work.data(), 0x200000), int(0x80000001));
    EXPECT_EQ(MediaProbe_DetectFile("x", &r, nullptr, 0x200000), int(0x80000001));
    EXPECT_EQ(MediaProbe_DetectFile("x", &r, g_work.data(), 0), int(0x80000001));
    memset(&r, 0xAB, sizeof r);
    EXPECT_EQ(MediaProbe_DetectFile("/nonexistent/file.ts", &r, g_work.data(), 0x200000), int(0x80000002));
    EXPECT_EQ(r.systemFormat, 0);
    // A work buffer of 0xFFFFF bytes is too small for every test that reads into it; the
    // MP4 walk reads no buffer and still matches.
    std::vector<unsigned char> small(0xFFFFF);
    EXPECT_EQ(MediaProbe_DetectFile(Fixture("h264_mp2.ts").c_str(), &r, small.data(), 0xFFFFF), 1);
    EXPECT_EQ(MediaProbe_DetectFile(Fixture("h264_aac.mp4").c_str(), &r, small.data(), 0xFFFFF), 0);
    EXPECT_EQ(r.systemFormat, 5);
    // One byte more than the small buffer, exactly 1 MiB, is enough for the same file.
    EXPECT_EQ(MediaProbe_DetectFile(Fixture("h264_mp2.ts").c_str(), &r, g_work.data(), 0x100000), 0);
}

// The buffered tests read at most 1 MiB; the JPEG test reads up to the buffer's size.
TEST(FileEntry, ReadLimitsOfTheWorkBuffer) {
    const Bytes ts = Ts({{1, 0x1000}}, 1, 0x1000, {0x1B, 0x0F});
    struct TsCase {
        const char* what;
        // Zero bytes in front of the tables. In the first case the stream ends exactly at 1 MiB;
        // in the second it starts there and must be missed, although the buffer has room for 2
        // MiB.
        size_t lead;
        int rc;
    } const tsCases[] = {
        {"tables inside the first MiB", 0x100000 - ts.size(), 0},
        {"tables behind the first MiB", 0x100000, 1},
    };
    for (const TsCase& c : tsCases) {
        SCOPED_TRACE(c.what);
        Bytes file(c.lead, 0);
        Append(file, ts);
        const std::string path = TempPath("late.ts");
        WriteAll(path, file);
        MEDIA_PROBE_RESULT r;
        EXPECT_EQ(MediaProbe_DetectFile(path.c_str(), &r, g_work.data(), 0x200000), c.rc);
        if (c.rc == 0) {
            EXPECT_EQ(r.systemFormat, 3);
        }
        unlink(path.c_str());
    }

    // A JPEG whose frame header stands behind 1.1 MiB of application segments.
    Bytes jpeg = {0xFF, 0xD8};
    // Each segment takes 0xFFFF bytes: the marker and a length of 0xFFFD that counts itself.
    // Eighteen are added, so the frame header lands at 0x11FFF0, behind 1 MiB but within 2 MiB.
    while (jpeg.size() < 0x118000) {
        Append(jpeg, Bytes{0xFF, 0xE1, 0xFF, 0xFD});
        jpeg.resize(jpeg.size() + 0xFFFB, 0);
    }
    // A baseline frame header: 0x01E0 is the height 480, which comes before the width 0x0280, 640.
    Append(jpeg, Bytes{0xFF, 0xC0, 0, 17, 8, 0x01, 0xE0, 0x02, 0x80, 3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1});
    Append(jpeg, Bytes{0xFF, 0xD9});
    const std::string path = TempPath("late.jpg");
    WriteAll(path, jpeg);
    MEDIA_PROBE_RESULT r;
    MEDIA_PROBE_INFO info;
    // The same file fails with 1 MiB and succeeds with 2 MiB, which shows that the buffer's size
    // sets this test's limit.
    EXPECT_EQ(MediaProbe_DetectFileEx(path.c_str(), &r, g_work.data(), 0x100000, &info), 1);
    ASSERT_EQ(MediaProbe_DetectFileEx(path.c_str(), &r, g_work.data(), 0x200000, &info), 0);
    EXPECT_EQ(info.systemFormat, 8);
    EXPECT_EQ(info.video[0].width, 640u);
    EXPECT_EQ(info.video[0].height, 480u);
    unlink(path.c_str());
}

// ---- MP4 boxes ----
Bytes Box(const char* type, const Bytes& body) {
    // Wraps a body in a size and a type. The size includes these 8 bytes, so an 8-byte body gives
    // 16. Nested calls build the tree from the inside out.
    Bytes b;
    Put32(b, uint32_t(body.size() + 8));
    AppendText(b, type);
    Append(b, body);
    return b;
}

Bytes VideoEntry(const char* type, uint16_t w, uint16_t h) {
    // A video sample entry has 78 fixed bytes behind its box header, with the width at 24 and the
    // height at 26, high byte first.
    Bytes e(78, 0);
    e[24] = uint8_t(w >> 8);
    e[25] = uint8_t(w);
    e[26] = uint8_t(h >> 8);
    e[27] = uint8_t(h);
    return Box(type, e);
}

// Builds the smallest tree these tests use: one track with its time scale, sample descriptions and
// sample count. The entry count is also the number of "avc1" entries written, so the table stays
// consistent.
Bytes Moov(uint32_t entries) {
    Bytes stsd = {0, 0, 0, 0};
    Put32(stsd, entries);
    for (uint32_t i = 0; i < entries; ++i) Append(stsd, VideoEntry("avc1", 320, 180));
    // Eight zeros for version, flags and a common sample size of 0, then the count of 50 samples.
    // No size table follows.
    Bytes stsz(8, 0);
    Put32(stsz, 50);
    Bytes stbl;
    Append(stbl, Box("stsd", stsd));
    Append(stbl, Box("stsz", stsz));
    // Twelve zeros for version, flags and the two times, then a time scale of 1000 and a duration
    // of 2000, which is two seconds.
    Bytes mdhd(12, 0);
    Put32(mdhd, 1000);
    Put32(mdhd, 2000);
    Put32(mdhd, 0);
    Bytes mdia;
    Append(mdia, Box("mdhd", mdhd));
    Append(mdia, Box("minf", Box("stbl", stbl)));
    return Box("moov", Box("trak", Box("mdia", mdia)));
}

// Writes ftyp, a large box of `bigSize` bytes (sparse) and a moov behind it.
std::string SparseMp4(const std::string& name, uint64_t bigSize, bool bigHeader, uint32_t entries) {
    const std::string path = TempPath(name);
    FILE* f = fopen(path.c_str(), "wb");
    Bytes head = Box("ftyp", Bytes{'i', 's', 'o', 'm', 0, 0, 2, 0});
    Bytes mdat;
    if (bigHeader) {
        // A 32-bit size of 1 says that the real size follows the type as 64 bits, written high
        // half first.
        Put32(mdat, 1);
        AppendText(mdat, "mdat");
        Put32(mdat, uint32_t(bigSize >> 32));
        Put32(mdat, uint32_t(bigSize));
    } else {
        Put32(mdat, uint32_t(bigSize));
        AppendText(mdat, "mdat");
    }
    Append(head, mdat);
    fwrite(head.data(), 1, head.size(), f);
    // The box size includes its own header, so the moov stands at the 16 bytes of ftyp plus
    // bigSize and not behind the header just written.
    const int64_t moovAt = int64_t(head.size() - mdat.size()) + int64_t(bigSize);
    // Seeking past the end leaves a hole, so a box of 5 GiB takes almost no disk space. The offset
    // must be 64 bits wide.
    fseeko(f, moovAt, SEEK_SET);
    const Bytes moov = Moov(entries);
    fwrite(moov.data(), 1, moov.size(), f);
    fclose(f);
    return path;
}

TEST(Mp4Walk, MoovBehindLargeBoxesAndSampleDescriptions) {
    struct Case {
        const char* what;
        // The sizes catch narrow arithmetic: 0x80000000 turns negative in a signed 32-bit value,
        // and 4 GiB + 16 shrinks to 16 when its upper half is lost.
        uint64_t size;
        bool bigHeader;
        uint32_t entries;
        int rc;
    } const cases[] = {
        {"behind a 2 GB mdat", 0x80000000ull, false, 1, 0},
        {"behind a 64-bit box of 5 GiB", 5ull << 30, true, 1, 0},
        {"behind a 64-bit box of 4 GiB + 16", (4ull << 30) + 16, true, 1, 0},
        {"two sample descriptions", 4096, false, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = SparseMp4("sparse.mp4", c.size, c.bigHeader, c.entries);
        MEDIA_PROBE_RESULT r;
        MEDIA_PROBE_INFO info;
        // Without an information record: the tests that need one (the loose raw-video test
        // among them) stay out, so a failed MP4 walk falls through to 1.
        EXPECT_EQ(MediaProbe_DetectFileEx(path.c_str(), &r, g_work.data(), 0x200000, c.rc ? nullptr : &info), c.rc);
        if (c.rc == 0) {
            EXPECT_EQ(r.systemFormat, 5);
            EXPECT_EQ(r.videoCodec, 0x100);
            EXPECT_EQ(info.video[0].width, 320u);
            EXPECT_EQ(info.video[0].height, 180u);
            EXPECT_EQ(info.video[0].frameCount, 50u);
            EXPECT_EQ(info.video[0].duration, 2000u);
            EXPECT_EQ(info.video[0].frameRate, 25u);  // 1000 / (2000 / 50)
        }
        unlink(path.c_str());
    }
}

// A stream that cannot tell its end (a seek to the end fails): the size comes from an
// "IIII" mark at the start of the work buffer, or the walk does not start.
struct EndlessStream {
    Bytes data;
    size_t at = 0;
    // Copies what is left, at most n bytes, and moves on. At the end it returns 0, which the C
    // library takes as end of file.
    static ssize_t Read(void* c, char* out, size_t n) {
        auto* s = static_cast<EndlessStream*>(c);
        const size_t k = std::min(n, s->data.size() - s->at);
        memcpy(out, s->data.data() + s->at, k);
        s->at += k;
        return ssize_t(k);
    }
    // Positions from 0 up to and including the data's size are allowed. On success the new
    // position is written back through offset, as the cookie interface requires.
    static int Seek(void* c, off64_t* offset, int whence) {
        auto* s = static_cast<EndlessStream*>(c);
        if (whence == SEEK_END) return -1;
        const int64_t to = whence == SEEK_SET ? *offset : int64_t(s->at) + *offset;
        if (to < 0 || to > int64_t(s->data.size())) return -1;
        s->at = size_t(to);
        *offset = to;
        return 0;
    }
};

TEST(Mp4Walk, SizeFromTheWorkBufferWhenTheStreamCannotTell) {
    Bytes file = Box("ftyp", Bytes{'i', 's', 'o', 'm', 0, 0, 2, 0});
    Append(file, Moov(1));
    struct Case {
        const char* what;
        bool mark;
        uint64_t size;
        // TestMp4File is called directly, so a failed walk shows its own code -2 and not the 1 of
        // the public entries. With a size of 24, only the 16-byte ftyp and the moov's 8-byte
        // header fit.
        int rc;
    } const cases[] = {
        {"no mark", false, 0, -2},
        {"the mark with the file's size", true, file.size(), 0},
        {"the mark with a size below 8", true, 7, -2},
        {"the mark with a size that ends before the moov", true, 24, -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh stream for each case, starting at position 0. It lives on the stack and has no
        // close callback, so fclose does not release it.
        EndlessStream stream{file};
        cookie_io_functions_t io{EndlessStream::Read, nullptr, EndlessStream::Seek, nullptr};
        FILE* f = fopencookie(&stream, "rb", io);
        ASSERT_NE(f, nullptr);
        Bytes work(16, 0);
        if (c.mark) {
            memcpy(work.data(), "IIII", 4);
            // The size follows the mark at bytes 4 to 11, low byte first, unlike the big-endian
            // box sizes.
            for (int i = 0; i < 8; ++i) work[4 + size_t(i)] = uint8_t(c.size >> (8 * i));
        }
        MEDIA_PROBE_RESULT r{};
        EXPECT_EQ(mediaprobe::TestMp4File(f, &r, work.data(), nullptr), c.rc);
        if (c.rc == 0) {
            EXPECT_EQ(r.systemFormat, 5);
            EXPECT_EQ(r.videoCodec, 0x100);
        }
        fclose(f);
    }
}

TEST(PathMarks, RawVideoOrigin) {
    const Bytes raw = ReadAll(Fixture("raw.h264"));
    ASSERT_GT(raw.size(), 2048u);
    // The name alone must decide the origin, as the content is the same each time. With both marks
    // in the name, "sdv" wins with 8 over "h3crd" with 4, and upper-case "SDV" does not count.
    struct Case {
        const char* name;
        uint32_t origin;
    } const cases[] = {{"cam_sdv_1.h264", 8}, {"h3crd_cam.h264", 4}, {"h3crd_sdv.h264", 8}, {"plain.h264", 0},
                       {"SDV_upper.h264", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = TempPath(c.name);
        WriteAll(path, raw);
        MEDIA_PROBE_INFO info;
        MEDIA_PROBE_RESULT r;
        EXPECT_EQ(MediaProbe_DetectFileEx(path.c_str(), &r, g_work.data(), 0x200000, &info), 0);
        EXPECT_EQ(info.origin, c.origin);
        EXPECT_EQ(info.video[0].codec, 0x100u);
        unlink(path.c_str());
    }
    // The data's own marks: the last that applies stands.
    struct Mark {
        const char* mark;
        uint32_t origin;
    } const marks[] = {{"DHAV", 2}, {"TDST", 8}, {"HBGK", 9}};
    for (const Mark& m : marks) {
        Bytes marked = raw;
        // Overwrites four bytes near the end, so the file size and the start codes at the front
        // stay as they were and the data is still recognised as raw video.
        memcpy(marked.data() + marked.size() - 8, m.mark, 4);
        const std::string path = TempPath("marked.h264");
        WriteAll(path, marked);
        MEDIA_PROBE_INFO info;
        MEDIA_PROBE_RESULT r;
        EXPECT_EQ(MediaProbe_DetectFileEx(path.c_str(), &r, g_work.data(), 0x200000, &info), 0);
        EXPECT_EQ(info.origin, m.origin) << m.mark;
        unlink(path.c_str());
    }
}

}  // namespace
