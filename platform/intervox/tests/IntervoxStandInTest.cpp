// The Intervox stand-in for every type: captured from a file source (16 kHz
// espeak-ng speech), the blocks have the sizes of the device wire frames and
// decode with FFmpeg (spandsp for G.726, siren for G.722.1) to audio that
// follows the source; fed to a play port, the same frames come out of the
// sound output as those decodes; unknown types are refused; a stop leaves no
// callback behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}
#include <spandsp.h>

#include "Intervox.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Pcm = std::vector<int16_t>;
using Frames = std::vector<Bytes>;

// The capture and playback tests loop over this list. A type added here also needs entries in the
// floors and counts maps, whose at() throws for a missing key.
const int32_t kTypes[] = {INTERVOX_TYPE_ALAW, INTERVOX_TYPE_ULAW, INTERVOX_TYPE_G7221, INTERVOX_TYPE_G726,
                          INTERVOX_TYPE_MP2,  INTERVOX_TYPE_AAC32K, INTERVOX_TYPE_AAC16K};

// The sound layers read these when they open, the tee once per process.
const std::string g_dir = [] {
    // mkdtemp writes the final name over the X characters, so the template has to be a writable
    // array.
    char tmpl[] = "/tmp/intervoxtestXXXXXX";
    return std::string(mkdtemp(tmpl));
}();
// Globals of one source file are initialised from top to bottom, so g_dir must stay above this
// line and g_env below it.
const std::string g_tee = g_dir + "/tee.pcm";
// Exists for its side effects: the environment is set before main runs, and so before a test can
// open a port.
const bool g_env = [] {
    setenv("SUITE_SOUND_DEVICE", "null", 1);
    setenv("SUITE_SOUND_TEE", g_tee.c_str(), 1);
    // Registered after g_dir was built, so at exit it runs before that string is destroyed and can
    // still read the path.
    std::atexit([] { std::system(("rm -rf '" + g_dir + "'").c_str()); });
    return true;
}();

// A file that cannot be opened gives an empty result, not an error; callers notice it through
// their size or content checks.
Bytes ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Copies the bytes into samples in the machine's own byte order; an odd last byte is dropped.
Pcm AsPcm(const Bytes& b)
{
    Pcm p(b.size() / 2);
    std::memcpy(p.data(), b.data(), p.size() * 2);
    return p;
}

// 2 s of the fixture's speech as the capture source.
const Pcm& Source()
{
    // Runs once, on the first call. It also publishes the source file to the sound layer, so it
    // has to be called before a capture port is started.
    static const Pcm source = [] {
        const char* dir = std::getenv("SUITE_FIXTURE_DIR");
        Bytes all = ReadFile(std::string(dir ? dir : "") + "/speechcodec/speech16k.pcm");
        // 64000 bytes are 32000 samples, or 2 s at 16 kHz. EXPECT is used because gtest's ASSERT
        // macros need a function that returns void.
        EXPECT_GE(all.size(), 64000u);
        all.resize(std::min<size_t>(all.size(), 64000));
        WriteFile(g_dir + "/source.pcm", all);
        setenv("SUITE_SOUND_SOURCE", (g_dir + "/source.pcm").c_str(), 1);
        return AsPcm(all);
    }();
    return source;
}

// What one capture port delivers.
struct Capture {
    // Guards both lists, which the callbacks fill while the test thread waits on the condition
    // variable.
    std::mutex lock;
    std::condition_variable more;
    Frames frames;
    std::vector<size_t> pcmBlocks;
    // Copies the bytes out of the callback's buffer, so the frames can be examined long after the
    // callback has returned.
    static void OnFrame(INTERVOX_DATA* d, void* user)
    {
        auto* c = static_cast<Capture*>(user);
        std::lock_guard<std::mutex> g(c->lock);
        const auto* p = static_cast<const uint8_t*>(d->pData);
        c->frames.emplace_back(p, p + d->nLength);
        c->more.notify_all();
    }
    // Keeps just the length of each PCM block: the count tells the waiting thread how much has
    // been captured, and the lengths are checked afterwards.
    static void OnPcm(INTERVOX_DATA* d, void* user)
    {
        auto* c = static_cast<Capture*>(user);
        std::lock_guard<std::mutex> g(c->lock);
        c->pcmBlocks.push_back(d->nLength);
        c->more.notify_all();
    }
};

// Cards are numbered from 1. The info block filled for card 1 is what names the device when the
// handle is created. The caller has to release the returned port; it stays -1 if creation did not
// set it.
int32_t CapturePort()
{
    uint32_t cards = 0;
    uint8_t info[INTERVOX_CARD_INFO_SIZE] = {};
    EXPECT_EQ(1, INTERVOX_GetSoundCardNum(&cards));
    EXPECT_EQ(1u, cards);
    EXPECT_EQ(1, INTERVOX_GetOneSoundCardInfo(1, info));
    int32_t port = -1;
    EXPECT_EQ(1, INTERVOX_CreateCaptureHandle(&port, info));
    return port;
}

int32_t PlayPort()
{
    uint8_t info[INTERVOX_CARD_INFO_SIZE] = {};
    EXPECT_EQ(1, INTERVOX_GetOneSoundCardInfo(1, info));
    int32_t port = -1;
    EXPECT_EQ(1, INTERVOX_CreatePlayHandle(&port, info));
    return port;
}

// Every type captured at once from the same source: each port reads it anew.
const std::map<int32_t, Frames>& Captured()
{
    // The capture takes over 2 s of real time, so it runs once and all tests share the result.
    static const std::map<int32_t, Frames> all = [] {
        Source();
        // Elements of a std::map do not move when others are added, so the address of caps[t] can
        // be handed to a port while the map is still growing.
        std::map<int32_t, Capture> caps;
        std::map<int32_t, int32_t> ports;
        for (int32_t t : kTypes) {
            ports[t] = CapturePort();
            EXPECT_EQ(1, INTERVOX_RegisterOutputDataCallBack(ports[t], t, &Capture::OnFrame, &caps[t]));
            EXPECT_EQ(1, INTERVOX_RegisterCaptureDataCallBack(ports[t], &Capture::OnPcm, &caps[t]));
        }
        // Started after all callbacks are registered, so no port runs while another is still being
        // set up.
        for (int32_t t : kTypes) {
            EXPECT_EQ(1, INTERVOX_StartCapture(ports[t])) << t;
        }
        // The source's 2 s and a little silence after it.
        for (int32_t t : kTypes) {
            Capture& c = caps[t];
            std::unique_lock<std::mutex> g(c.lock);
            // 56 blocks of 40 ms are 2.24 s, against 50 blocks for the source itself. The lock is
            // dropped at the end of each turn, which lets callbacks finish before the ports are
            // stopped below.
            EXPECT_TRUE(c.more.wait_for(g, std::chrono::seconds(30), [&] { return c.pcmBlocks.size() >= 56; })) << t;
        }
        std::map<int32_t, Frames> out;
        for (int32_t t : kTypes) {
            // From here caps is read without its lock, which relies on no callback arriving once
            // the stop has returned.
            EXPECT_EQ(1, INTERVOX_StopCapture(ports[t]));
            EXPECT_EQ(1, INTERVOX_ReleaseCaptureHandle(ports[t]));
            for (size_t n : caps[t].pcmBlocks) {
                EXPECT_EQ(1280u, n) << t;
            }
            // Each block gives two 20 ms G.711 frames and one 40 ms frame of the other speech codecs.
            const size_t blocks = caps[t].pcmBlocks.size();
            // MP2 and AAC have no check here because their frames hold 1152 and 1024 samples and
            // so do not line up with the 640-sample blocks.
            if (t == INTERVOX_TYPE_ALAW || t == INTERVOX_TYPE_ULAW) {
                EXPECT_EQ(2 * blocks, caps[t].frames.size()) << t;
            } else if (t == INTERVOX_TYPE_G7221 || t == INTERVOX_TYPE_G726) {
                EXPECT_EQ(blocks, caps[t].frames.size()) << t;
            }
            // Copied because caps, and the frames in it, end with this function.
            out[t] = caps[t].frames;
        }
        return out;
    }();
    return all;
}

Bytes Joined(const Frames& frames)
{
    Bytes all;
    for (const Bytes& f : frames) {
        all.insert(all.end(), f.begin(), f.end());
    }
    return all;
}

// Reads the first plane alone, which for mono holds every sample, packed or planar. Any format
// other than 16-bit is taken to be float.
Pcm FloatOrShort(const AVFrame* frame)
{
    Pcm out;
    const int n = frame->nb_samples;
    if (frame->format == AV_SAMPLE_FMT_S16 || frame->format == AV_SAMPLE_FMT_S16P) {
        const auto* s = reinterpret_cast<const int16_t*>(frame->data[0]);
        out.assign(s, s + n);
    } else {
        const auto* f = reinterpret_cast<const float*>(frame->data[0]);
        for (int i = 0; i < n; ++i) {
            // Clamped before the conversion: a float sample of 1.0 scales to 32768, which does not
            // fit and becomes 32767.
            out.push_back(static_cast<int16_t>(std::lround(std::clamp(f[i] * 32768.0f, -32768.0f, 32767.0f))));
        }
    }
    return out;
}

// FFmpeg's decode of the frames, one packet a frame.
Pcm FfmpegDecode(int32_t type, const Frames& frames)
{
    // Both AAC types share the default case, so a type missing from this switch would be decoded
    // as AAC.
    AVCodecID id = AV_CODEC_ID_NONE;
    switch (type) {
    case INTERVOX_TYPE_ALAW: id = AV_CODEC_ID_PCM_ALAW; break;
    case INTERVOX_TYPE_ULAW: id = AV_CODEC_ID_PCM_MULAW; break;
    case INTERVOX_TYPE_G7221: id = AV_CODEC_ID_SIREN; break;
    case INTERVOX_TYPE_MP2: id = AV_CODEC_ID_MP2; break;
    default: id = AV_CODEC_ID_AAC; break;
    }
    const AVCodec* codec = avcodec_find_decoder(id);
    EXPECT_NE(nullptr, codec);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    // The raw G.711 streams have no header, so their decoders depend on the rate and channel count
    // set here. AAC at 32 kHz also gets 16000, but its ADTS headers carry the real rate.
    ctx->sample_rate = type == INTERVOX_TYPE_ALAW || type == INTERVOX_TYPE_ULAW ? 8000 : 16000;
    av_channel_layout_default(&ctx->ch_layout, 1);
    EXPECT_EQ(0, avcodec_open2(ctx, codec, nullptr));
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    Pcm out;
    for (const Bytes& f : frames) {
        // siren takes 40-byte frames with the bits in byte order.
        const size_t step = type == INTERVOX_TYPE_G7221 ? 40 : f.size();
        // An 80-byte G.722.1 wire frame becomes two packets of 40 bytes; for the other types the
        // step is the frame size and the loop runs once.
        for (size_t at = 0; at + step <= f.size(); at += step) {
            av_new_packet(pkt, static_cast<int>(step));
            for (size_t i = 0; i < step; ++i) {
                // For G.722.1, i ^ 1 swaps the two bytes of each 16-bit word: packet byte 0 comes
                // from wire byte 1 and byte 1 from wire byte 0.
                pkt->data[i] = type == INTERVOX_TYPE_G7221 ? f[at + (i ^ 1)] : f[at + i];
            }
            EXPECT_EQ(0, avcodec_send_packet(ctx, pkt));
            av_packet_unref(pkt);
            // A packet may yield no frame yet or more than one, so the decoder is emptied until it
            // has nothing ready. No final flush is sent, so samples it still holds back are not in
            // the result.
            while (avcodec_receive_frame(ctx, frame) == 0) {
                const Pcm p = FloatOrShort(frame);
                out.insert(out.end(), p.begin(), p.end());
            }
        }
    }
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    return out;
}

// spandsp's G.726 at 16 kbit/s (it writes 4R; the stand-in plays 2R as the
// codec gives it).
Pcm SpandspG726(const Frames& frames)
{
    const Bytes all = Joined(frames);
    g726_state_t* s = g726_init(nullptr, 16000, G726_ENCODING_LINEAR, G726_PACKING_LEFT);
    // At 2 bits a sample each byte gives four samples, so 80 bytes become 320. The buffer has 8 to
    // spare and is then cut to the count the decoder returns.
    Pcm out(all.size() * 4 + 8);
    out.resize(static_cast<size_t>(g726_decode(s, out.data(), all.data(), static_cast<int>(all.size()))));
    g726_free(s);
    for (int16_t& v : out) {
        v = static_cast<int16_t>(v >> 1);
    }
    return out;
}

Pcm PeerDecode(int32_t type, const Frames& frames)
{
    // G.726 must be sent to spandsp here, as FfmpegDecode has no case for it.
    return type == INTERVOX_TYPE_G726 ? SpandspG726(frames) : FfmpegDecode(type, frames);
}

// The source at the rate of the type's PCM.
Pcm SourceAt(uint32_t rate)
{
    // Averages pairs to halve the rate and inserts midpoints to double it: samples 100 and 200
    // give 150 at 8 kHz, and 100, 150, 200, 200 at 32 kHz when they end the source. This is
    // coarse, but the result is used for correlation and not for exact comparison.
    const Pcm& s = Source();
    Pcm out;
    if (rate == 8000) {
        for (size_t i = 0; i + 1 < s.size(); i += 2) {
            out.push_back(static_cast<int16_t>((s[i] + s[i + 1]) / 2));
        }
    } else if (rate == 32000) {
        for (size_t i = 0; i < s.size(); ++i) {
            out.push_back(s[i]);
            out.push_back(static_cast<int16_t>((s[i] + s[std::min(i + 1, s.size() - 1)]) / 2));
        }
    } else {
        out = s;
    }
    return out;
}

uint32_t RateOf(int32_t type)
{
    switch (type) {
    case INTERVOX_TYPE_ALAW:
    case INTERVOX_TYPE_ULAW:
    case INTERVOX_TYPE_G726: return 8000;
    case INTERVOX_TYPE_AAC32K: return 32000;
    default: return 16000;
    }
}

// The best normalised correlation of the decode with the source over the
// delays a codec and its framing add.
double BestCorrelation(const Pcm& source, const Pcm& decoded, size_t maxDelay)
{
    // Tries each delay d by setting source sample i against decoded sample i + d, so it finds a
    // decode that lags the source, not one that leads it. The energies are summed over the same
    // overlap, which makes the result independent of gain. At 32 kHz this is 64000 samples times
    // 3201 delays, so a larger maxDelay costs time.
    double best = -1;
    const size_t n = source.size();
    for (size_t d = 0; d <= maxDelay && d < decoded.size(); ++d) {
        double xy = 0, xx = 0, yy = 0;
        for (size_t i = 0; i < n && i + d < decoded.size(); ++i) {
            const double x = source[i], y = decoded[i + d];
            xy += x * y;
            xx += x * x;
            yy += y * y;
        }
        // An overlap that is silent on either side would divide by zero, so it is skipped; if no
        // delay qualifies, the result stays -1.
        if (xx > 0 && yy > 0) {
            best = std::max(best, xy / std::sqrt(xx * yy));
        }
    }
    return best;
}

// Opened at the end, so the position is the file size; a tee that does not exist yet counts as 0.
size_t TeeSize()
{
    std::ifstream in(g_tee, std::ios::binary | std::ios::ate);
    return in ? static_cast<size_t>(in.tellg()) : 0;
}

}  // namespace

TEST(IntervoxStandIn, BlocksHaveTheWireFrameSizes)
{
    for (const auto& [type, frames] : Captured()) {
        SCOPED_TRACE(type);
        // MP2 gives the fewest frames: 56 blocks are 35840 samples, or about 31 frames of 1152,
        // which leaves room for codec delay.
        ASSERT_GE(frames.size(), 20u);
        for (const Bytes& f : frames) {
            switch (type) {
            case INTERVOX_TYPE_ALAW:
            case INTERVOX_TYPE_ULAW: ASSERT_EQ(160u, f.size()); break;
            case INTERVOX_TYPE_G7221:
            case INTERVOX_TYPE_G726: ASSERT_EQ(80u, f.size()); break;
            case INTERVOX_TYPE_MP2:
                // 1152 samples at 16 kHz last 72 ms, which at 64 kbit/s is 576 bytes. The 0xFF
                // below is the start of the sync word.
                ASSERT_EQ(576u, f.size());
                ASSERT_EQ(0xFF, f[0]);
                break;
            default: {
                ASSERT_LE(f.size(), 1020u);
                // Seven bytes is an ADTS header without a checksum.
                ASSERT_GE(f.size(), 7u);
                ASSERT_EQ(0xFF, f[0]);
                // The mask drops the MPEG version bit, so 0xF1 and 0xF9 both pass. The remaining
                // bits are the end of the sync word, the layer and the flag for a header without a
                // checksum.
                ASSERT_EQ(0xF1, f[1] & 0xF7);
                // The 13-bit frame length is spread over three bytes as 2, 8 and 3 bits. With 0 in
                // the low bits of f[3], 0x20 in f[4] and 0x60 in f[5] it is 256 + 3 = 259.
                const size_t length = ((f[3] & 3u) << 11) | (f[4] << 3) | (f[5] >> 5);
                ASSERT_EQ(f.size(), length) << "one ADTS frame a block";
            }
            }
        }
    }
    // 2 s and more of 40 ms blocks, each 20 ms G.711 frame one of two.
    EXPECT_GE(Captured().at(INTERVOX_TYPE_ALAW).size(), 100u);
}

// Written to files, FFmpeg's prober names each stream as the type says: one
// ffmpeg run that opens all five files and reports them.
TEST(IntervoxStandIn, FfmpegRecognisesTheStreams)
{
    // G.722.1 and G.726 are left out. The G.711 files are headerless, so the command states their
    // format and rate, while the other three are left to the prober.
    const std::map<int32_t, std::string> names = {{INTERVOX_TYPE_ALAW, "a.alaw"},  {INTERVOX_TYPE_ULAW, "u.mulaw"},
                                                  {INTERVOX_TYPE_MP2, "m.mp2"},    {INTERVOX_TYPE_AAC32K, "a32.aac"},
                                                  {INTERVOX_TYPE_AAC16K, "a16.aac"}};
    for (const auto& [type, name] : names) {
        WriteFile(g_dir + "/" + name, Joined(Captured().at(type)));
    }
    const std::string report = g_dir + "/probe.txt";
    const std::string cmd = "cd '" + g_dir +
                            "' && ffmpeg -hide_banner -f alaw -ar 8000 -ac 1 -i a.alaw -f mulaw -ar 8000 -ac 1 -i u.mulaw"
                            " -i m.mp2 -i a32.aac -i a16.aac > '" + report + "' 2>&1";
    // With no output file given, ffmpeg lists its inputs and then exits with an error, so the exit
    // status says nothing and the report text is checked instead.
    std::system(cmd.c_str());
    const Bytes text = ReadFile(report);
    const std::string s(text.begin(), text.end());
    // The input numbers follow the order of the -i options in the command. FFmpeg's mp3 demuxer
    // also reads Layer II, hence mp3 as the container name and mp2 as the codec.
    for (const char* expected : {"Input #0, alaw", "pcm_alaw, 8000 Hz, mono", "Input #1, mulaw", "pcm_mulaw, 8000 Hz, mono",
                                 "Input #2, mp3", "mp2, 16000 Hz, mono", "64 kb/s", "Input #3, aac", "aac (LC), 32000 Hz, mono",
                                 "Input #4, aac", "aac (LC), 16000 Hz, mono"}) {
        EXPECT_NE(std::string::npos, s.find(expected)) << expected << "\n" << s;
    }
}

// Decoded by a peer, each type follows the source: at least 0.9 for G.711
// and G.726; for the transform codecs floors below the first measurement
// (G.722.1 0.982, MP2 0.994, AAC 0.990 at 32 kHz and 0.987 at 16 kHz).
TEST(IntervoxStandIn, DecodesFollowTheSource)
{
    const std::map<int32_t, double> floors = {{INTERVOX_TYPE_ALAW, 0.9},   {INTERVOX_TYPE_ULAW, 0.9},
                                              {INTERVOX_TYPE_G726, 0.9},   {INTERVOX_TYPE_G7221, 0.95},
                                              {INTERVOX_TYPE_MP2, 0.97},   {INTERVOX_TYPE_AAC32K, 0.96},
                                              {INTERVOX_TYPE_AAC16K, 0.96}};
    for (const auto& [type, frames] : Captured()) {
        SCOPED_TRACE(type);
        const Pcm decoded = PeerDecode(type, frames);
        // The delay search below goes up to a tenth of a second: 800 samples at 8 kHz, 3200 at 32
        // kHz.
        const uint32_t rate = RateOf(type);
        // Capture starts with the source; codecs add up to a few frames.
        const double c = BestCorrelation(SourceAt(rate), decoded, rate / 10);
        std::printf("type %d: correlation %.3f\n", type, c);
        EXPECT_GE(c, floors.at(type));
    }
}

// The same frames fed to a play port come out of the sound output as the
// peer's decode: exactly for G.711 and G.726, closely for the others.
TEST(IntervoxStandIn, PlayPortsPlayWhatPeersDecode)
{
    for (int32_t type : kTypes) {
        SCOPED_TRACE(type);
        // About half a second of each keeps the real-time play short.
        const std::map<int32_t, size_t> counts = {{INTERVOX_TYPE_ALAW, 25}, {INTERVOX_TYPE_ULAW, 25},
                                                  {INTERVOX_TYPE_G7221, 13}, {INTERVOX_TYPE_G726, 13},
                                                  {INTERVOX_TYPE_MP2, 7},    {INTERVOX_TYPE_AAC32K, 16},
                                                  {INTERVOX_TYPE_AAC16K, 8}};
        // The counts follow each type's frame length: 25 frames of 20 ms, 13 of 40 ms, 7 of 72 ms,
        // and for AAC 16 of 32 ms or 8 of 64 ms, each 500 to 520 ms.
        Frames frames = Captured().at(type);
        frames.resize(std::min(frames.size(), counts.at(type)));
        // The peer decodes the shortened list from a fresh state, just as the new play port does,
        // so the two can be compared from the first sample.
        const Pcm expected = PeerDecode(type, frames);
        ASSERT_FALSE(expected.empty());

        const int32_t port = PlayPort();
        // Atomic because the decode callback may add to it from another thread while this one
        // polls.
        std::atomic<size_t> decodedBytes{0};
        auto onDecoded = [](INTERVOX_DATA* d, void* user) { *static_cast<std::atomic<size_t>*>(user) += d->nLength; };
        ASSERT_EQ(1, INTERVOX_RegisterDecodeDataCallBack(port, onDecoded, &decodedBytes));
        ASSERT_EQ(1, INTERVOX_OpenStream(port, type));
        ASSERT_EQ(1, INTERVOX_StartPlay(port));
        // One tee file serves the whole process and already holds what earlier types played, so
        // the position before the first frame marks where this type's sound begins.
        const size_t before = TeeSize();
        for (const Bytes& f : frames) {
            ASSERT_EQ(1, INTERVOX_InputStreamData(port, f.data(), static_cast<uint32_t>(f.size())));
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // Waits until the tee has grown by the expected PCM, two bytes a sample. A timeout just
        // ends the loop; the size check after the port is released reports it.
        while (TeeSize() - before < expected.size() * 2 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_EQ(1, INTERVOX_StopPlay(port));
        ASSERT_EQ(1, INTERVOX_ReleasePlayHandle(port));
        const Bytes tee = ReadFile(g_tee);
        ASSERT_GE(tee.size(), before + expected.size() * 2);
        // May be longer than expected, as the output can run on until the stop; the loop below
        // compares the expected length alone.
        const Pcm played = AsPcm(Bytes(tee.begin() + static_cast<long>(before), tee.end()));
        // The decode callback must have reported exactly the expected number of bytes, so a frame
        // dropped or decoded twice shows up here.
        EXPECT_EQ(expected.size() * 2, decodedBytes.load());
        size_t differ = 0;
        double err = 0, sig = 0;
        for (size_t i = 0; i < expected.size(); ++i) {
            differ += played[i] != expected[i];
            err += std::pow(static_cast<double>(played[i]) - expected[i], 2);
            sig += static_cast<double>(expected[i]) * expected[i];
        }
        if (type == INTERVOX_TYPE_ALAW || type == INTERVOX_TYPE_ULAW || type == INTERVOX_TYPE_G726) {
            EXPECT_EQ(0u, differ);
        } else {
            // More than 20 dB means the error energy is below a hundredth of the signal's. The
            // floor of 1 keeps an exact match from dividing by zero.
            EXPECT_GT(10 * std::log10(sig / std::max(err, 1.0)), 20.0);
        }
    }
}

TEST(IntervoxStandIn, UnknownTypesAndBadCallsAreRefused)
{
    const int32_t cap = CapturePort();
    const int32_t play = PlayPort();
    auto cb = [](INTERVOX_DATA*, void*) {};
    // Each refusal is read back from the port it happened on. The failed OpenStream calls also
    // leave the play port without a stream, which the StartPlay check below depends on.
    for (int32_t type : {0, 7, 8, 10, -1}) {
        EXPECT_EQ(0, INTERVOX_RegisterOutputDataCallBack(cap, type, cb, nullptr)) << type;
        EXPECT_EQ(INTERVOX_E_TYPE, INTERVOX_GetLastError(cap)) << type;
        EXPECT_EQ(0, INTERVOX_OpenStream(play, type)) << type;
        EXPECT_EQ(INTERVOX_E_TYPE, INTERVOX_GetLastError(play)) << type;
    }
    EXPECT_EQ(0, INTERVOX_StartPlay(play)) << "no stream opened";
    EXPECT_EQ(INTERVOX_E_ORDER, INTERVOX_GetLastError(play));
    // A real pointer and a length of 1 are passed, so the missing start is what this call is meant
    // to be refused for.
    EXPECT_EQ(0, INTERVOX_InputStreamData(play, "x", 1)) << "not started";
    EXPECT_EQ(0, INTERVOX_StartCapture(play)) << "a play port is no capture port";
    EXPECT_EQ(0, INTERVOX_SetVolume(play, 1.5f));
    EXPECT_EQ(INTERVOX_E_PARAM, INTERVOX_GetLastError(play));
    EXPECT_EQ(0, INTERVOX_GetOneSoundCardInfo(2, nullptr));
    uint8_t info[INTERVOX_CARD_INFO_SIZE] = {};
    EXPECT_EQ(0, INTERVOX_GetOneSoundCardInfo(2, info));
    // The card query has no port to keep its error on, so the code is read with -1.
    EXPECT_EQ(INTERVOX_E_NO_DEVICE, INTERVOX_GetLastError(-1));
    EXPECT_EQ(1, INTERVOX_ReleaseCaptureHandle(cap));
    EXPECT_EQ(1, INTERVOX_ReleasePlayHandle(play));
    // The handle number is used again after its release, and must be refused instead of reaching a
    // port.
    EXPECT_EQ(0, INTERVOX_StopCapture(cap)) << "released";
}

// A stop while callbacks run, many times: once the stop returns no callback
// of that port comes any more.
TEST(IntervoxStandIn, NoCallbackAfterAStop)
{
    // Sets the capture source, so that this test also works when it is run on its own.
    Source();
    struct Watch {
        // Atomic because the callbacks write these while the test thread polls them. A call counts
        // as late if it begins after the test has raised stopped, which happens when the stopping
        // call has returned.
        std::atomic<int> calls{0};
        std::atomic<bool> stopped{false};
        std::atomic<int> late{0};
        static void On(INTERVOX_DATA*, void* user)
        {
            auto* w = static_cast<Watch*>(user);
            if (w->stopped.load()) {
                ++w->late;
            }
            ++w->calls;
        }
    };
    Frames frames = Captured().at(INTERVOX_TYPE_ULAW);
    for (int round = 0; round < 100; ++round) {
        // Fresh counters each round, so a call that belongs to one round's ports is not counted in
        // the next.
        Watch cap, play;
        const int32_t c = CapturePort();
        const int32_t p = PlayPort();
        ASSERT_EQ(1, INTERVOX_RegisterOutputDataCallBack(c, INTERVOX_TYPE_ULAW, &Watch::On, &cap));
        ASSERT_EQ(1, INTERVOX_RegisterCaptureDataCallBack(c, &Watch::On, &cap));
        ASSERT_EQ(1, INTERVOX_RegisterDecodeDataCallBack(p, &Watch::On, &play));
        ASSERT_EQ(1, INTERVOX_OpenStream(p, INTERVOX_TYPE_ULAW));
        ASSERT_EQ(1, INTERVOX_StartCapture(c));
        ASSERT_EQ(1, INTERVOX_StartPlay(p));
        // Three frames are 60 ms of sound, enough to give the decode callback something to report.
        for (size_t i = 0; i < 3; ++i) {
            ASSERT_EQ(1, INTERVOX_InputStreamData(p, frames[i].data(), 160));
        }
        // Both ports must have called back at least once, or the stop could come before there was
        // anything to interrupt. The loop has no timeout, so a port that stays silent hangs the
        // test.
        while (cap.calls.load() == 0 || play.calls.load() == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(1, INTERVOX_StopCapture(c));
        cap.stopped = true;
        // The play port is released without a StopPlay, so the release alone has to end its
        // callbacks; the capture port is tested through its explicit stop.
        ASSERT_EQ(1, INTERVOX_ReleasePlayHandle(p));
        play.stopped = true;
        ASSERT_EQ(1, INTERVOX_ReleaseCaptureHandle(c));
        // Read after both ports are released, so calls made during the capture port's release are
        // counted too.
        EXPECT_EQ(0, cap.late.load());
        EXPECT_EQ(0, play.late.load());
    }
}
