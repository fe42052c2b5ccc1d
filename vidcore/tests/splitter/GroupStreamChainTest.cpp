// x264 clips wrapped into the maker's group stream by the test writer, pushed
// through the stream source and cut by the maker's splitter inside their
// modules: the same access units come out, stamped as the stream says.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "FrameCollector.h"
#include "GroupStreamWriter.h"
#include "graph/ErrorCodes.h"
#include "graph/Source.h"
#include "graph/Splitter.h"
#include "source/SourceBuffer.h"

namespace {
std::string Fixture(const char* name) { return std::string(SUITE_FIXTURE_DIR) + "/groupstream/" + name; }

std::vector<gs::AccessUnit> Clip()
{
    return gs::SplitAccessUnits(gs::ReadFile(Fixture("clip.264")));
}

std::vector<std::string> Lines(const std::string& path)
{
    std::ifstream f(path);
    std::vector<std::string> v;
    for (std::string l; std::getline(f, l);)
        if (!l.empty())
            v.push_back(l);
    return v;
}

// Source, splitter and sink in a row. The links are addresses of sibling members, so a Chain is
// used in place and not copied. Open comes before Run, and each stream gets a fresh Chain.
struct Chain {
    CSource src{nullptr, 0};
    CSplitter spl{nullptr, 0};
    gs::CFrameCollector sink;
    Chain()
    {
        src.SetNextModule(&spl);
        spl.SetNextModule(&sink);
    }
    // Only the 40-byte header goes in here, marked with type 0; later pieces use type 1. The
    // stream must hold at least those 40 bytes.
    uint32_t Open(const gs::Bytes& stream)
    {
        uint32_t n = 0;
        gs::Bytes h(stream.begin(), stream.begin() + 40);
        QD_STREAM_DATA d{0, 40, h.data()};
        return src.OpenStream(&d, &n);
    }
    // Pushes the stream after its header in pieces of `chunk` bytes, driving
    // the splitter as a stream player does (split, then output) or as a file
    // player does (process).
    void Run(const gs::Bytes& stream, size_t chunk, bool queued)
    {
        // A round with off equal to the stream size sends the end marker, length -1. It occurs
        // when the bytes after the header are a multiple of chunk: 140 bytes with chunk 50 give
        // 40, 90 and 140, while chunk 30 goes from 130 to 160 and stops after the last piece.
        for (size_t off = 40; off <= stream.size(); off += chunk) {
            if (off < stream.size()) {
                size_t n = std::min(chunk, stream.size() - off);
                QD_STREAM_DATA d{1, (int32_t)n, const_cast<uint8_t*>(stream.data() + off)};
                // A failed ASSERT leaves only Run, not the test that called it, and it needs a
                // function returning void.
                ASSERT_EQ(src.InputData(&d, 0), QD_OK);
            } else {
                QD_STREAM_DATA end{1, -1, nullptr};
                src.InputData(&end, 0);
            }
            // The splitter is driven before r is examined, so data from the last read is still
            // split. The count ends the rounds even if the source never reports a need for data or
            // the end of the stream.
            for (int guard = 0; guard < 1000; ++guard) {
                uint32_t r = src.ReadData(0);
                if (queued) {
                    spl.Split();
                    while (spl.OutputFrame() == QD_OK) {
                    }
                } else {
                    while (spl.ProcessStream() != QD_OK) {
                    }
                }
                if (r == QD_ERR_NEED_DATA || r == QD_ERR_STREAM_END)
                    break;
            }
        }
    }
};

void ExpectFrames(const gs::CFrameCollector& sink, const gs::BuiltStream& built, const char* what)
{
    auto v = sink.Of(0);
    ASSERT_EQ(v.size(), built.frames.size()) << what;
    for (size_t i = 0; i < v.size(); ++i) {
        const gs::ExpectedFrame& e = built.frames[i];
        const VIDEO_FRAME_INFO& f = v[i]->video;
        SCOPED_TRACE(std::string(what) + " frame " + std::to_string(i));
        EXPECT_EQ(v[i]->mediaType, 0x100);
        EXPECT_TRUE(v[i]->data == e.data);
        EXPECT_EQ(f.stVideoPara.nFrameType, e.frameType);
        EXPECT_EQ(f.nBCount, e.bCount);
        EXPECT_EQ(f.stVideoPara.nFrameNum, e.frameNum);
        EXPECT_EQ(f.stVideoPara.nTimeStamp, e.timeStamp);
        EXPECT_EQ(f.stVideoPara.nFrameCounter, e.frameCounter);
        EXPECT_EQ(f.nFramePeriod, e.period);
        EXPECT_EQ(f.stVideoPara.nWidth, 96);
        EXPECT_EQ(f.stVideoPara.nHeight, 64);
        const QD_SYSTEM_TIME& t = f.stVideoPara.stAbsTime;
        EXPECT_EQ(t.wYear, e.absTime.year);
        EXPECT_EQ(t.wDay, e.absTime.day);
        EXPECT_EQ(t.wHour * 3600000 + t.wMinute * 60000 + t.wSecond * 1000 + t.wMilliseconds,
                  e.absTime.hour * 3600000 + e.absTime.minute * 60000 + e.absTime.second * 1000 + e.absTime.ms);
    }
}

// The size has to stay the 96 by 64 that ExpectFrames checks for.
gs::BuildOptions Options()
{
    gs::BuildOptions o;
    o.width = 96;
    o.height = 64;
    return o;
}
} // namespace

// The writer's reading of the clip agrees with FFmpeg's.
TEST(GroupStreamChain, WriterReadsTheClipAsFfmpegDoes)
{
    std::vector<gs::AccessUnit> aus = Clip();
    std::vector<std::string> sizes = Lines(Fixture("clip_packets.csv"));
    std::vector<std::string> types = Lines(Fixture("clip_types.csv"));
    ASSERT_EQ(aus.size(), sizes.size());
    for (size_t i = 0; i < aus.size(); ++i)
        EXPECT_EQ(aus[i].bytes.size(), std::stoul(sizes[i])) << i;
    gs::BuiltStream built = gs::BuildH264GroupStream(aus, Options());
    ASSERT_EQ(built.frames.size(), types.size());
    // The list of types is in display order, so each type is put at its frame's display index; a
    // slot that no frame fills stays empty and fails the comparison. A frame is traced to its
    // access unit by content: its data is the unit's bytes behind 20 others.
    std::vector<std::string> display(types.size());
    for (size_t i = 0; i < built.frames.size(); ++i) {
        ASSERT_LT(built.frames[i].display, display.size());
        // The frame's own picture type, placed at its display index.
        for (size_t k = 0; k < aus.size(); ++k)
            if (built.frames[i].data.size() == aus[k].bytes.size() + 20 &&
                std::equal(aus[k].bytes.begin(), aus[k].bytes.end(), built.frames[i].data.begin() + 20))
                display[built.frames[i].display] = std::string(1, aus[k].type);
    }
    EXPECT_EQ(display, types);
    size_t bs = 0;
    for (const gs::AccessUnit& au : aus)
        bs += au.type == 'B';
    // Without B pictures, stream order and display order would be the same and the reordering
    // would go untested.
    EXPECT_GT(bs, 10u);
}

TEST(GroupStreamChain, SameAccessUnitsWhateverThePieces)
{
    gs::BuiltStream built = gs::BuildH264GroupStream(Clip(), Options());
    ASSERT_FALSE(built.stream.empty());
    // 47, 48 and 49 lie around the 48 bytes of a group header; with 47, the first header's last
    // byte arrives in the next piece. 1 cuts through every field, and 1 << 20 offers up to 1 MiB
    // at once.
    struct Case { size_t chunk; bool queued; } cases[] = {
        {1, true}, {7, false}, {47, true}, {48, false}, {49, true}, {333, false}, {4096, true}, {1 << 20, false}};
    for (const Case& c : cases) {
        Chain chain;
        ASSERT_EQ(chain.Open(built.stream), QD_OK);
        chain.Run(built.stream, c.chunk, c.queued);
        ExpectFrames(chain.sink, built, ("chunk " + std::to_string(c.chunk)).c_str());
    }
}

// The group start word split across two pieces of input.
TEST(GroupStreamChain, StartWordSplitAcrossPieces)
{
    gs::BuiltStream built = gs::BuildH264GroupStream(Clip(), Options());
    Chain chain;
    ASSERT_EQ(chain.Open(built.stream), QD_OK);
    // Each cut lies two bytes into a group's start word, so 01 00 ends one piece and 00 00 begins
    // the next. The stream's end is the last cut, so that the final group is sent whole.
    std::vector<size_t> cuts;
    for (size_t g : built.groupOffsets)
        cuts.push_back(g + 2);
    cuts.push_back(built.stream.size());
    size_t from = 40;
    for (size_t to : cuts) {
        QD_STREAM_DATA d{1, (int32_t)(to - from), built.stream.data() + from};
        if (to > from) {
            ASSERT_EQ(chain.src.InputData(&d, 0), QD_OK);
        }
        from = to;
        while (chain.src.ReadData(0) == QD_OK) {
            chain.spl.Split();
            while (chain.spl.OutputFrame() == QD_OK) {
            }
        }
        // The splitter is driven once more after the read that ended the loop, so that frames it
        // can already finish do not wait for the next piece.
        chain.spl.Split();
        while (chain.spl.OutputFrame() == QD_OK) {
        }
    }
    ExpectFrames(chain.sink, built, "split start words");
}

// Full answers from downstream stop the sending; nothing is lost.
TEST(GroupStreamChain, FullDownstreamLosesNothing)
{
    gs::BuiltStream built = gs::BuildH264GroupStream(Clip(), Options());
    for (bool queued : {false, true}) {
        Chain chain;
        // The retrying is done by Run. Driven directly, ProcessStream is repeated until it answers
        // QD_OK; queued, the output loop stops at any other answer and OutputFrame is called again
        // in a later round.
        chain.sink.fullEvery = 2;
        ASSERT_EQ(chain.Open(built.stream), QD_OK);
        chain.Run(built.stream, 500, queued);
        ExpectFrames(chain.sink, built, queued ? "queued" : "direct");
    }
}

TEST(GroupStreamChain, EncryptedStreamWithAndWithoutTheKey)
{
    uint8_t key[16];
    for (int i = 0; i < 16; ++i)
        key[i] = (uint8_t)(0x11 * i + 5);
    gs::BuildOptions o = Options();
    o.key = key;
    gs::BuiltStream built = gs::BuildH264GroupStream(Clip(), o);
    {
        Chain chain;
        // Given before the splitter exists: stored by the module and replayed.
        ASSERT_EQ(chain.spl.SetDecryptKey(1, 128, key, 0), QD_OK);
        ASSERT_EQ(chain.Open(built.stream), QD_OK);
        chain.Run(built.stream, 1000, true);
        ExpectFrames(chain.sink, built, "with key");
    }
    // The same stream without the key: the number of frames must still match, so only the contents
    // may depend on the key, not the cutting into frames.
    Chain chain;
    ASSERT_EQ(chain.Open(built.stream), QD_OK);
    chain.Run(built.stream, 1000, true);
    auto v = chain.sink.Of(0);
    ASSERT_EQ(v.size(), built.frames.size());
    // Units shorter than one AES block are carried in the clear.
    size_t differ = 0, enciphered = 0;
    // The data has 20 bytes ahead of the unit, so a frame of 36 bytes counts as enciphered and one
    // of 35 does not.
    for (size_t i = 0; i < v.size(); ++i) {
        differ += v[i]->data != built.frames[i].data;
        enciphered += built.frames[i].data.size() >= 20 + 16;
    }
    // Guards the next check, which would also hold with both counts at 0.
    EXPECT_GT(enciphered, 10u);
    EXPECT_EQ(differ, enciphered);
}

TEST(GroupStreamChain, CutShortGroupsAndRatesLeftOut)
{
    gs::BuildOptions o = Options();
    o.cutShort = {4, 9}; // the P groups with one B picture
    o.frameRate = 0;
    gs::BuiltStream built = gs::BuildH264GroupStream(Clip(), o);
    o.frameRate = 25;
    gs::BuiltStream withRate = gs::BuildH264GroupStream(Clip(), o);
    // At 25 frames a second the period is 1000 / 25 = 40 ms, so another value marks a group cut
    // short. Finding at least two shows that cutShort took effect.
    size_t cut = 0;
    for (const gs::ExpectedFrame& f : withRate.frames)
        cut += f.period != 40;
    EXPECT_GE(cut, 2u);
    for (const gs::BuiltStream* b : {&built, &withRate}) {
        Chain chain;
        ASSERT_EQ(chain.Open(b->stream), QD_OK);
        chain.Run(b->stream, 256, false);
        ExpectFrames(chain.sink, *b, b == &built ? "no rate" : "rate");
    }
}

// Frame numbers that fall back mid-stream wrap the relative number, while
// the stream's own number goes on as written; clocks may wrap too.
TEST(GroupStreamChain, FrameNumberFallAndClockWrap)
{
    std::vector<gs::AccessUnit> aus = Clip();
    // Second part starts at the second key frame.
    size_t split = 0;
    for (size_t i = 1; i < aus.size(); ++i)
        if (aus[i].type == 'I') {
            split = i;
            break;
        }
    ASSERT_GT(split, 0u);
    std::vector<gs::AccessUnit> a(aus.begin(), aus.begin() + (long)split), b(aus.begin() + (long)split, aus.end());
    gs::BuildOptions o1 = Options();
    o1.startFrameNum = 5000;
    o1.startClock = 0xFFFFFFC0u; // wraps within the first second
    gs::BuiltStream p1 = gs::BuildH264GroupStream(a, o1);
    gs::BuildOptions o2 = o1;
    o2.startFrameNum = 20; // the fall
    // One second after the first part's start: whole ticks keep times exact.
    uint32_t shownMs = 1000;
    // At most 24 frames of 40 ms (960 ms) pass here, so the first part ends before the second
    // starts.
    ASSERT_LT(p1.frames.size() * 40, shownMs);
    // 64 ticks make one second, and 0xFFFFFFC0 + 64 is 2^32, so the second part starts at clock 0.
    o2.startClock = o1.startClock + 64;
    gs::BuiltStream p2 = gs::BuildH264GroupStream(b, o2);

    gs::BuiltStream all = p1;
    all.stream.insert(all.stream.end(), p2.stream.begin() + 40, p2.stream.end());
    for (gs::ExpectedFrame f : p2.frames) {
        f.timeStamp += shownMs;
        // p2 numbers its frames relative to 20, the joined stream relative to 5000. Relative
        // number 3 gives the counter 23, then 23 - 5000 = 4294962319 in unsigned 32 bits. The
        // counter comes first because the next line overwrites frameNum.
        f.frameCounter = f.frameNum + 20;
        f.frameNum = f.frameCounter - 5000; // modulo 2^32
        all.frames.push_back(f);
    }
    Chain chain;
    ASSERT_EQ(chain.Open(all.stream), QD_OK);
    chain.Run(all.stream, 700, true);
    ExpectFrames(chain.sink, all, "fall");
}
