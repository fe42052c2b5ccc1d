// A live publish fed with RTP that Remuxlib makes of an x264 recording, at
// the pace of its time stamps, pulled by FFmpeg for 20 s while the test
// follows the playlist and keeps every segment it names.
#include "SegcastSupport.h"

#include <cmath>
#include <map>
#include <sstream>

using namespace segtest;

namespace {

::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new ServerEnvironment);

// The number behind the last underscore: "abc_12.ts" gives 12, as atol stops at the dot. Without
// an underscore the name is read from its start, which gives 0 unless it begins with digits.
uint32_t NumberOf(const std::string& name)
{
    size_t u = name.rfind('_');
    return static_cast<uint32_t>(atol(name.c_str() + (u == std::string::npos ? 0 : u + 1)));
}

// One decoded video frame; pos is the byte offset of its packet in the file, and -1 means that no
// offset was read.
struct Frame {
    bool key = false;
    long long pts = 0, pos = -1;
};

// Has ffprobe print a line per frame, such as "key_frame=1|pts=3600|pkt_pos=564", and splits it at
// the bars and then at the equals sign, so the order of the fields does not matter. A line without
// pkt_pos, a blank one for instance, keeps pos at -1 and is dropped.
std::vector<Frame> Frames(const std::string& path)
{
    std::string out = Run("ffprobe -v error -select_streams v:0 -show_entries frame=key_frame,pts,pkt_pos -of compact=p=0 " +
                              path,
                          nullptr, 120);
    std::vector<Frame> frames;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        Frame f;
        std::istringstream fields(line);
        std::string kv;
        while (std::getline(fields, kv, '|')) {
            size_t eq = kv.find('=');
            if (eq == std::string::npos)
                continue;
            std::string k = kv.substr(0, eq), v = kv.substr(eq + 1);
            if (k == "key_frame")
                f.key = v == "1";
            else if (k == "pts")
                f.pts = atoll(v.c_str());
            else if (k == "pkt_pos")
                f.pos = atoll(v.c_str());
        }
        if (f.pos >= 0)
            frames.push_back(f);
    }
    return frames;
}

} // namespace

TEST(SegcastLive, FfmpegDecodesTheSourceAndTheWindowSlides)
{
    httptest::Source src = httptest::TsSource();
    Bytes header;
    std::vector<Packet> packets = MakeRtp(src.recording, &header);
    ASSERT_GT(packets.size(), 700u);
    ASSERT_EQ(40u, header.size());
    const int port = ServerEnvironment::Port();
    int32_t id = MakePublish("abc.m3u8", header);
    ASSERT_GE(id, 0);
    PacedFeeder feeder(id, packets, 6000);
    feeder.Start();

    // Three segments before the player starts.
    Playlist pl;
    // Up to 200 tries 100 ms apart, so about 20 s; if the segments do not come, the assertion
    // below reports it.
    for (int i = 0; i < 200 && pl.segments.size() < 3; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        pl = ParsePlaylist(Get(port, "/abc.m3u8").body);
    }
    ASSERT_GE(pl.segments.size(), 3u);

    // The thread writes both strings and the test reads them only after the join; ffDone is what
    // the two share while it runs.
    std::string ffOut, ffErr;
    std::atomic<bool> ffDone{false};
    std::thread ff([&] {
        ffOut = segtest::Run("ffmpeg -nostdin -hide_banner -loglevel error -i http://127.0.0.1:" + std::to_string(port) +
                        "/abc.m3u8 -t 20 -map 0:v -f framemd5 -",
                    &ffErr, 120);
        ffDone = true;
    });

    // Follow the playlist meanwhile; keep each segment as it appears.
    std::vector<Playlist> seen;
    std::map<uint32_t, Bytes> segments;
    std::map<uint32_t, double> extinf;
    std::string types;
    // With cuts at least 2 s apart and a window of six, polls every 200 ms meet a segment many
    // times before it leaves the playlist.
    while (!ffDone.load()) {
        Reply r = Get(port, "/abc.m3u8");
        if (r.code == 200) {
            // Collects the playlist's type once, then appends segment types until one contains
            // mp2t. A wrong segment type therefore stays in the string and fails the comparison at
            // the end.
            if (types.empty())
                types = r.Header("Content-Type");
            Playlist p = ParsePlaylist(r.body);
            for (const auto& s : p.segments) {
                uint32_t n = NumberOf(s.second);
                extinf[n] = s.first;
                // Each segment is fetched once; a fetch that failed left no entry and is tried
                // again at the next poll that still lists it.
                if (segments.count(n))
                    continue;
                Reply seg = Get(port, "/" + s.second);
                if (seg.code == 200 && seg.complete) {
                    segments[n] = Bytes(seg.body.begin(), seg.body.end());
                    if (types.find("mp2t") == std::string::npos)
                        types += " " + seg.Header("Content-Type");
                }
            }
            seen.push_back(p);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    ff.join();
    feeder.Stop();
    EXPECT_EQ(0, feeder.Failures());

    // The player: the source's frames in order, over the 20 s, no errors.
    EXPECT_EQ("", ffErr);
    std::vector<std::string> got = httptest::FrameHashes(ffOut);
    std::vector<std::string> ref = httptest::FrameHashes(httptest::ReadText(src.md5));
    // 20 s at 25 frames a second are 500 frames; five may be missing.
    EXPECT_GE(got.size(), 495u);
    bool found = false;
    // The player joins at whatever the window then holds, so its frames are looked for within the
    // source's instead of being compared from frame 0. The run has to cover all that it decoded.
    size_t follow = httptest::FollowingFrames(got, ref, &found);
    EXPECT_TRUE(found);
    EXPECT_EQ(got.size(), follow) << httptest::AroundBreak(got, ref, follow);
    EXPECT_EQ("application/vnd.apple.mpegurl video/mp2t", types);

    // The playlists: a window of at most 6 consecutive segments from the
    // media sequence, which rises by one per new segment.
    ASSERT_GT(seen.size(), 10u);
    for (size_t i = 0; i < seen.size(); ++i) {
        const Playlist& p = seen[i];
        ASSERT_TRUE(p.ok);
        EXPECT_EQ(3, p.version);
        ASSERT_FALSE(p.segments.empty());
        EXPECT_LE(p.segments.size(), 6u);
        double longest = 0;
        for (size_t k = 0; k < p.segments.size(); ++k) {
            EXPECT_EQ(static_cast<uint32_t>(p.sequence + static_cast<long>(k)), NumberOf(p.segments[k].second));
            longest = std::max(longest, p.segments[k].first);
        }
        // The target is the longest EXTINF rounded up: 2.04 asks for 3, exactly 2 for 2.
        EXPECT_EQ(static_cast<long>(std::ceil(longest)), p.target);
        if (i > 0) {
            const Playlist& q = seen[i - 1];
            // Counts the segments cut between the two polls. Out of a full window each new one
            // pushes the oldest: after segments 4 to 9, a newest of 11 means two added and a
            // sequence of 6. A window still filling may grow without the sequence moving.
            uint32_t added = NumberOf(p.segments.back().second) - NumberOf(q.segments.back().second);
            if (q.segments.size() == 6)
                EXPECT_EQ(q.sequence + static_cast<long>(added), p.sequence);
            else
                EXPECT_GE(p.sequence, q.sequence);
        }
    }
    const Playlist& last = seen.back();
    // Above 1, so that segment 0 and the one just before the window are two different segments,
    // both out of it.
    ASSERT_GT(last.sequence, 1);
    // Segments that left the window are gone.
    for (long n : {0L, last.sequence - 1}) {
        Reply r = Get(port, "/abc_" + std::to_string(n) + ".ts");
        EXPECT_EQ(404, r.code) << n;
    }

    // The kept segments joined: each begins with a key frame, time stamps
    // run on across them, and the EXTINF lines add up to their media time.
    ASSERT_GE(segments.size(), 8u);
    std::string path = httptest::FixturePath("../segcast_joined.ts");
    std::vector<long long> starts;
    double extinfSum = 0;
    {
        std::ofstream out(path, std::ios::binary);
        uint32_t expect = segments.begin()->first;
        long long at = 0;
        for (const auto& s : segments) {
            // A gap would break the even step of the time stamps checked below, so joining ends at
            // the first missing number. The EXTINF sum covers the same joined segments only.
            if (s.first != expect)
                break; // joined only while consecutive
            // The offset at which this segment begins in the joined file: after a first one of
            // 188000 bytes the second starts at 188000.
            starts.push_back(at);
            out.write(reinterpret_cast<const char*>(s.second.data()), static_cast<std::streamsize>(s.second.size()));
            at += static_cast<long long>(s.second.size());
            extinfSum += extinf[s.first];
            ++expect;
        }
    }
    ASSERT_GE(starts.size(), 8u);
    std::vector<Frame> frames = Frames(path);
    // A segment of at least 2 s holds 50 frames or more, so eight segments need 398 after the
    // allowance of two.
    ASSERT_GE(frames.size(), 25u * 2 * starts.size() - 2);
    for (size_t k = 0; k < starts.size(); ++k) {
        const Frame* first = nullptr;
        // The first frame listed whose packet lies at or behind the segment's start; what comes
        // before it was read from earlier segments.
        for (const Frame& f : frames)
            if (f.pos >= starts[k]) {
                first = &f;
                break;
            }
        ASSERT_NE(nullptr, first) << k;
        EXPECT_TRUE(first->key) << "segment " << k << " does not begin with a key frame";
    }
    // Ticks of the 90 kHz clock per frame, 3600. A frame lost or doubled at a join shows as
    // another step.
    const long long step = 90000 / 25;
    for (size_t k = 1; k < frames.size(); ++k)
        ASSERT_EQ(step, frames[k].pts - frames[k - 1].pts) << "frame " << k;
    // The last frame lasts a step too: 50 frames are 49 steps apart from first to last but play
    // for 2 s. The tolerance below is one frame.
    double media = static_cast<double>(frames.back().pts - frames.front().pts + step) / 90000.0;
    EXPECT_NEAR(media, extinfSum, 0.04);
    // After a failure the joined file is left in place to be looked at.
    if (!HasFailure()) unlink(path.c_str());
    EXPECT_EQ(0, SEGCAST_DestoryPublish(id));
}

