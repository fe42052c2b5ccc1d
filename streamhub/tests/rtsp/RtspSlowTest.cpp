// Longer runs with real players: two players on two publishes at once,
// repeated, and players that outlive the idle time-out on keep-alives.
#include "RtspFixture.h"

#include <algorithm>
#include <cstdlib>

using namespace rtsptest;

namespace {

// The decoded sound is a run of the named source clip's decode.
bool SoundIsFrom(const std::string& decoded, const char* clip)
{
    Bytes ref = FileBytes(FixtureDir() + clip + ".pcm");
    Bytes pcm = FileBytes(decoded);
    if (pcm.size() < ref.size() / 2 || pcm.size() > ref.size())
        return false;
    return std::search(ref.begin(), ref.end(), pcm.begin(), pcm.end()) != ref.end();
}

bool VideoIsTheSource(const std::string& path)
{
    std::vector<Bytes> want = PictureNals(NalUnits(FileBytes(FixtureDir() + "v.264")));
    return !want.empty() && want == PictureNals(NalUnits(FileBytes(path)));
}

// The clip's packets played over and over for at least the given time:
// each pass goes on in sequence number and time stamp from the one before,
// so a player sees one long stream. The publish's packets become that
// stream; the passes of each track are returned.
int LoopFor(Publish* p, double seconds, int* audioPasses)
{
    auto ts = [](const Bytes& b) { return static_cast<uint32_t>(b[4] << 24 | b[5] << 16 | b[6] << 8 | b[7]); };
    std::vector<Bytes> tracks[2];
    for (Bytes& b : p->packets)
        tracks[(b[1] & 0x7F) == p->param.audioPayloadType && p->param.audioCodec != 0 ? 1 : 0].push_back(b);
    const double rates[2] = {90000.0, 8000.0};
    std::vector<std::pair<double, Bytes>> timed;
    int passes[2] = {0, 0};
    for (int t = 0; t < 2; ++t) {
        std::vector<Bytes>& v = tracks[t];
        if (v.empty())
            continue;
        uint32_t step = 0;
        for (size_t i = 1; i < v.size(); ++i) {
            uint32_t d = ts(v[i]) - ts(v[i - 1]);
            if (d > 0 && (step == 0 || d < step))
                step = d;
        }
        uint32_t period = ts(v.back()) - ts(v.front()) + step;
        passes[t] = static_cast<int>(seconds * rates[t] / period) + 1;
        for (int k = 0; k < passes[t]; ++k) {
            for (const Bytes& b : v) {
                Bytes c = b;
                uint16_t seq = static_cast<uint16_t>((b[2] << 8 | b[3]) + k * v.size());
                uint32_t stamp = ts(b) + static_cast<uint32_t>(k) * period;
                c[2] = static_cast<uint8_t>(seq >> 8);
                c[3] = static_cast<uint8_t>(seq);
                for (int i = 0; i < 4; ++i)
                    c[4 + i] = static_cast<uint8_t>(stamp >> (24 - 8 * i));
                timed.emplace_back((stamp - ts(v.front())) / rates[t], std::move(c));
            }
        }
    }
    std::stable_sort(timed.begin(), timed.end(),
                     [](const std::pair<double, Bytes>& x, const std::pair<double, Bytes>& y) { return x.first < y.first; });
    p->packets.clear();
    for (auto& e : timed)
        p->packets.push_back(std::move(e.second));
    *audioPasses = passes[1];
    return passes[0];
}

template <typename T>
std::vector<T> Repeated(const std::vector<T>& v, int times)
{
    std::vector<T> out;
    for (int i = 0; i < times; ++i)
        out.insert(out.end(), v.begin(), v.end());
    return out;
}

int Count(Publish* p, const char* text)
{
    std::lock_guard<std::mutex> g(p->textsLock);
    return static_cast<int>(std::count(p->texts.begin(), p->texts.end(), std::string(text)));
}

class RtspSlowTest : public RtspServerTest {};

// Each round stops and starts the server again with the publishes kept, so
// connection ids repeat from one round to the next.
TEST_F(RtspSlowTest, TwoPlayersOnTwoPublishesAtOnce)
{
    // a carries PCMU, b PCMA: the sound tells which stream a player got.
    Publish* a = AddPublish("a", "u", 0x7110);
    Publish* b = AddPublish("b", "al", 0x7111);
    std::string dir = ::testing::TempDir();
    const char* env = getenv("RTSPTEST_ROUNDS");
    int rounds = env ? atoi(env) : 20;
    for (int r = 0; r < rounds; ++r) {
        std::string va = dir + "/pair_a.264", aa = dir + "/pair_a.pcm", vb = dir + "/pair_b.264", ab = dir + "/pair_b.pcm";
        for (const std::string& f : {va, aa, vb, ab})
            unlink(f.c_str());
        int playsA = a->plays.load(), playsB = b->plays.load();
        std::string outA, outB;
        int stA = -1, stB = -1;
        std::thread pa([&] {
            outA = RunCommand("ffmpeg -nostdin -hide_banner -loglevel error -rtsp_transport tcp -i " + a->url +
                                  " -map 0:v -c copy -f h264 -y " + va + " -map 0:a -c:a pcm_s16le -f s16le -y " + aa,
                              &stA, 60);
        });
        std::thread pb([&] { outB = RunCommand(Script("gst_play.py") + " " + b->url + " udp " + vb + " " + ab + " pcma", &stB, 60); });
        const bool aPlays = WaitPlays(a, playsA + 1);
        const bool bPlays = aPlays && WaitPlays(b, playsB + 1);
        if (!bPlays) {
            // Stopping the server ends the players, so their output can be shown.
            SHUB_Stop();
            pa.join();
            pb.join();
            FAIL() << "round " << r << (aPlays ? ": b never played\n" : ": a never played\n") << outA << "\n" << outB;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        std::thread fa([&] { Feed(a); });
        Feed(b);
        fa.join();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        // The server going away ends the players; it starts again for the
        // next round with the publishes as they are.
        ASSERT_EQ(0, SHUB_Stop());
        pa.join();
        pb.join();
        EXPECT_EQ(0, stA) << outA;
        EXPECT_EQ(0, stB) << outB;
        EXPECT_TRUE(VideoIsTheSource(va)) << "round " << r << "\n" << outA;
        EXPECT_TRUE(VideoIsTheSource(vb)) << "round " << r << "\n" << outB;
        EXPECT_TRUE(SoundIsFrom(aa, "u")) << "round " << r << "\n" << outA;
        EXPECT_TRUE(SoundIsFrom(ab, "al")) << "round " << r << "\n" << outB;
        if (HasFailure())
            break;
        ASSERT_EQ(0, SHUB_Start(4));
        SHUB_StartPublish(a->index); // stopping the server stopped them
        SHUB_StartPublish(b->index);
    }
}

} // namespace

namespace {

// Players left alone for longer than the server's 60 s idle time-out: over
// UDP their RTSP connection is quiet but for their keep-alives, which must
// keep it (and the stream) alive. rtspsrc over TCP sends its RTCP on the
// interleaved channel, which the server must skip, not answer.
TEST_F(RtspSlowTest, PlayersOutliveTheIdleTimeOutOnKeepAlives)
{
    const double seconds = 75;
    struct Player {
        Publish* p;
        const char* audio;
        std::string cmd;
        std::string out;
        int status = -1;
        int videoPasses = 0, audioPasses = 0;
    };
    std::string dir = ::testing::TempDir();
    std::string gst = "env GST_PLAY_SECONDS=" + std::to_string(static_cast<int>(seconds) + 30) + " " + Script("gst_play.py");
    Player players[3] = {{AddPublish("ka", "u", 0x7110), "u", ""},
                         {AddPublish("kb", "al", 0x7111), "al", ""},
                         {AddPublish("kc", "u", 0x7110), "u", ""}};
    players[0].cmd = "ffmpeg -nostdin -hide_banner -loglevel error -rtsp_transport udp -i " + players[0].p->url +
                     " -map 0:v -c copy -f h264 -y " + dir + "/ka.264 -map 0:a -c:a pcm_s16le -f s16le -y " + dir +
                     "/ka.pcm";
    players[1].cmd = gst + " " + players[1].p->url + " udp " + dir + "/kb.264 " + dir + "/kb.pcm pcma";
    players[2].cmd = gst + " " + players[2].p->url + " tcp " + dir + "/kc.264 " + dir + "/kc.pcm pcmu";
    for (const char* n : {"ka", "kb", "kc"})
        for (const char* ext : {".264", ".pcm"})
            unlink((dir + "/" + n + ext).c_str());
    for (Player& pl : players)
        pl.videoPasses = LoopFor(pl.p, seconds, &pl.audioPasses);
    std::vector<std::thread> runs;
    for (Player& pl : players)
        runs.emplace_back([&pl, seconds] { pl.out = RunCommand(pl.cmd, &pl.status, static_cast<int>(seconds) + 60); });
    for (Player& pl : players)
        ASSERT_TRUE(WaitPlays(pl.p, 1)) << pl.out;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::vector<std::thread> feeds;
    for (Player& pl : players)
        feeds.emplace_back([&pl] { Feed(pl.p); });
    for (std::thread& t : feeds)
        t.join();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    SHUB_Stop();
    for (std::thread& t : runs)
        t.join();

    std::vector<Bytes> source = PictureNals(NalUnits(FileBytes(FixtureDir() + "v.264")));
    ASSERT_FALSE(source.empty());
    const char* names[3] = {"ka", "kb", "kc"};
    for (int i = 0; i < 3; ++i) {
        Player& pl = players[i];
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(0, pl.status) << pl.out;
        // Every picture of every pass, in order: the stream ran to the end.
        std::vector<Bytes> got = PictureNals(NalUnits(FileBytes(dir + "/" + names[i] + ".264")));
        EXPECT_EQ(Repeated(source, pl.videoPasses).size(), got.size());
        EXPECT_TRUE(Repeated(source, pl.videoPasses) == got);
        Bytes ref = Repeated(FileBytes(FixtureDir() + pl.audio + ".pcm"), pl.audioPasses);
        Bytes pcm = FileBytes(dir + "/" + names[i] + ".pcm");
        EXPECT_GE(pcm.size(), ref.size() * 9 / 10);
        EXPECT_LE(pcm.size(), ref.size());
        EXPECT_TRUE(!pcm.empty() && std::search(ref.begin(), ref.end(), pcm.begin(), pcm.end()) != ref.end());
        // Nothing but the requests a player makes was answered.
        std::lock_guard<std::mutex> g(pl.p->textsLock);
        for (size_t t = 0; t < pl.p->texts.size(); t += 2)
            EXPECT_TRUE(pl.p->texts[t] == "OPTIONS" || pl.p->texts[t] == "DESCRIBLE" || pl.p->texts[t] == "SETUP" ||
                        pl.p->texts[t] == "PLAY" || pl.p->texts[t] == "PAUSE" || pl.p->texts[t] == "TEARDOWN")
                << pl.p->texts[t];
    }
    // ffmpeg's keep-alive is an OPTIONS after its first.
    EXPECT_GE(Count(players[0].p, "OPTIONS"), 2);
}

} // namespace
