// farlink_speechcodec_bench: real-time factors (seconds of audio coded per
// second of processor time) of the speech codecs beside spandsp (G.726,
// G.711) and FFmpeg's siren decoder (G.722.1 decode), on the same material in
// one run. Goal: at least their speed.
// Usage: farlink_speechcodec_bench [FOLDER with speech16k.pcm and speech8k.pcm]
//        (default: $SUITE_FIXTURE_DIR/speechcodec) [SECONDS per figure, default 1]
#include "speechcodec/G7221Codec.h"
#include "speechcodec/G726Codec.h"

#include "audiodec/g711/G711Dec.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <spandsp.h>
}

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using Pcm = std::vector<int16_t>;

// Least processor time spent on each timed loop, in seconds. main may replace it before the first
// figure is taken.
double g_seconds = 1.0;

// Counts processor time of the whole process, so time spent waiting or given to other processes
// stays out of the figures.
double CpuNow()
{
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

// Copies the samples in the machine's own byte order. A file that cannot be opened gives an empty
// vector, which main answers with exit code 1.
Pcm ReadPcm(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const Bytes b((std::istreambuf_iterator<char>(in)), {});
    Pcm s(b.size() / 2);
    std::memcpy(s.data(), b.data(), s.size() * 2);
    return s;
}

// Runs pass (one pass over audioSeconds of material) until g_seconds of
// processor time are spent; returns audio seconds per processor second.
double RealTimeFactor(double audioSeconds, const std::function<void()>& pass)
{
    // This pass runs before the clock is read, so cold caches and the first touch of the output
    // buffers are not charged to the codec.
    pass();  // warm up
    const double start = CpuNow();
    int passes = 0;
    double spent = 0;
    // At least one pass is timed, even with g_seconds at 0. The limit is tested only between
    // passes, so the last one may run past it and still counts in full.
    do {
        pass();
        ++passes;
        spent = CpuNow() - start;
    } while (spent < g_seconds);
    // For example, 10 s of material passed 50 times in 1.25 s of processor time gives 400x.
    return audioSeconds * passes / spent;
}

// A peer figure of 0 means there is nothing to compare with: the peer columns are left out and the
// ratio is never divided by zero.
void Report(const char* what, double ours, const char* peer, double theirs)
{
    if (theirs > 0)
        std::printf("%-28s ours %8.1fx   %-10s %8.1fx   ratio %.2f\n", what, ours, peer, theirs, ours / theirs);
    else
        std::printf("%-28s ours %8.1fx\n", what, ours);
}

// Keeps the two codec handles together with the memory handed to their create calls, so that the
// memory lasts as long as the handles are used.
struct Wideband {
    std::vector<uint8_t> encMem, decMem;
    void* enc = nullptr;
    void* dec = nullptr;
    explicit Wideband(int rate)
    {
        G7221_PARAM p{};
        p.nBitRate = rate;
        // The size depends on the bit rate and comes back in nMemSize, so this call has to come
        // before the buffer is sized and its address is put into pMem.
        G7221_GetEncMemSize(&p);
        encMem.resize(static_cast<size_t>(p.nMemSize));
        p.pMem = encMem.data();
        enc = G7221_EncCreate(&p);
        G7221_PARAM q{};
        q.nBitRate = rate;
        G7221_GetDecMemSize(&q);
        decMem.resize(static_cast<size_t>(q.nMemSize));
        q.pMem = decMem.data();
        dec = G7221_DecCreate(&q);
    }
};

} // namespace

int main(int argc, char** argv)
{
    const char* env = std::getenv("SUITE_FIXTURE_DIR");
    const std::string folder = argc > 1 ? argv[1] : std::string(env ? env : ".") + "/speechcodec";
    if (argc > 2)
        g_seconds = std::atof(argv[2]);
    Pcm wide = ReadPcm(folder + "/speech16k.pcm");
    Pcm narrow = ReadPcm(folder + "/speech8k.pcm");
    // Only whole calls are kept, 640 samples here and 320 below, so the coding loops meet no
    // partial frame: 1500 samples become 1280. A multiple of 320 also divides into the 160-sample
    // frames of G.711.
    wide.resize(wide.size() / 640 * 640);
    narrow.resize(narrow.size() / 320 * 320);
    if (wide.empty() || narrow.empty()) {
        std::fprintf(stderr, "no material in %s (speech16k.pcm, speech8k.pcm)\n", folder.c_str());
        return 1;
    }
    const double wideSeconds = wide.size() / 16000.0;
    const double narrowSeconds = narrow.size() / 8000.0;
    std::printf("material: %.2f s at 16 kHz, %.2f s at 8 kHz; %.1f s of processor time a figure\n", wideSeconds,
                narrowSeconds, g_seconds);

    // G.722.1 at 16000 bit/s, 40 ms a call as the talk path codes it.
    Wideband w(16000);
    // 16000 bit/s over a 20 ms frame of 320 samples is 40 bytes. One 640-sample call therefore
    // fills 80 bytes, the stride used below.
    Bytes coded(wide.size() / 320 * 40);
    Bytes pcmOut(wide.size() * 2);
    const double encode = RealTimeFactor(wideSeconds, [&] {
        for (size_t f = 0; f < wide.size() / 640; ++f) {
            int32_t len = 0;
            // The input length is in bytes: 640 samples of two bytes make 1280.
            G7221_Encode(w.enc, wide.data() + f * 640, 1280, coded.data() + f * 80, &len);
        }
    });
    Report("G.722.1 16 kbit/s encode", encode, "", 0);
    // Reads what the encoder left in coded, so the encode figure has to be taken first.
    const double decode = RealTimeFactor(wideSeconds, [&] {
        for (size_t f = 0; f < coded.size() / 80; ++f)
            G7221_Decode(w.dec, coded.data() + f * 80, 80, pcmOut.data() + f * 1280, nullptr);
    });
    const AVCodec* sirenCodec = avcodec_find_decoder(AV_CODEC_ID_SIREN);
    AVCodecContext* ctx = avcodec_alloc_context3(sirenCodec);
    ctx->sample_rate = 16000;
    av_channel_layout_default(&ctx->ch_layout, 1);
    avcodec_open2(ctx, sirenCodec, nullptr);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    // The siren decoder is given the same stream with the two bytes of each 16-bit word exchanged.
    // This is done ahead of the timing, so the peer does not pay for it.
    Bytes swapped(coded.size());
    for (size_t i = 0; i + 1 < coded.size(); i += 2) {
        swapped[i] = coded[i + 1];
        swapped[i + 1] = coded[i];
    }
    const double siren = RealTimeFactor(wideSeconds, [&] {
        // One 20 ms frame a packet, where our decoder takes two frames a call; both still go
        // through the same stream in each pass.
        for (size_t at = 0; at + 40 <= swapped.size(); at += 40) {
            av_new_packet(pkt, 40);
            std::memcpy(pkt->data, swapped.data() + at, 40);
            avcodec_send_packet(ctx, pkt);
            av_packet_unref(pkt);
            // Takes out whatever the packet produced before the next one is sent, since a decoder
            // with output pending may refuse new input.
            while (avcodec_receive_frame(ctx, frame) == 0) {
            }
        }
    });
    Report("G.722.1 16 kbit/s decode", decode, "siren", siren);
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);

    // G.726 at 16 kbit/s, 320 samples a call.
    alignas(128) uint8_t encMem[260];
    alignas(128) uint8_t decMem[248];
    // The alignment passed here has to agree with the alignas of the two buffers.
    G726_MEMTAB em{encMem, sizeof encMem, 128}, dm{decMem, sizeof decMem, 128};
    G726_ENC_PARAM ep{8000, 1, 16000};
    const int32_t rate = 16000;
    void* e = nullptr;
    void* d = nullptr;
    G726_EncCreate(&ep, &em, &e);
    G726_DecCreate(&rate, &dm, &d);
    // 16000 bit/s at 8000 samples/s is 2 bits a sample, so four samples share a byte and a
    // 320-sample call gives 80 bytes.
    Bytes adpcm(narrow.size() / 4);
    Pcm narrowOut(narrow.size());
    const double g726enc = RealTimeFactor(narrowSeconds, [&] {
        for (size_t f = 0; f < narrow.size() / 320; ++f) {
            // The last field is set only for the first block of a pass, so the codec starts each
            // pass afresh, as nReset does in the decode loop.
            G726_ENC_PROC proc{narrow.data() + f * 320, adpcm.data() + f * 80, 0, f == 0};
            G726_Encode(e, &proc);
        }
    });
    // One spandsp state serves both the encode and the decode figure, and it runs on from pass to
    // pass without a reset.
    g726_state_t* sp = g726_init(nullptr, 16000, G726_ENCODING_LINEAR, G726_PACKING_LEFT);
    Bytes spAdpcm(adpcm.size());
    const double spEnc = RealTimeFactor(narrowSeconds, [&] {
        for (size_t f = 0; f < narrow.size() / 320; ++f)
            g726_encode(sp, spAdpcm.data() + f * 80, narrow.data() + f * 320, 320);
    });
    Report("G.726 16 kbit/s encode", g726enc, "spandsp", spEnc);
    const double g726dec = RealTimeFactor(narrowSeconds, [&] {
        for (size_t f = 0; f < adpcm.size() / 80; ++f) {
            G726_DEC_PROC proc{};
            proc.pInput = adpcm.data() + f * 80;
            proc.pOutput = narrowOut.data() + f * 320;
            proc.nInputLen = 80;
            proc.nReset = f == 0;
            G726_Decode(d, &proc);
        }
    });
    // Decodes adpcm and not spAdpcm, so both decoders work on the same bytes.
    const double spDec = RealTimeFactor(narrowSeconds, [&] {
        for (size_t f = 0; f < adpcm.size() / 80; ++f)
            g726_decode(sp, narrowOut.data() + f * 320, adpcm.data() + f * 80, 80);
    });
    Report("G.726 16 kbit/s decode", g726dec, "spandsp", spDec);
    g726_free(sp);

    // G.711 A-law, 160 samples a frame.
    Bytes law(narrow.size());
    const double g711enc = RealTimeFactor(narrowSeconds, [&] {
        for (size_t f = 0; f < narrow.size() / 160; ++f) {
            // A law value of 1 goes with the G711_ALAW given to spandsp. G.711 codes each sample
            // by itself, so no state is carried from frame to frame.
            G711ENC_IO io{};
            io.pInput = narrow.data() + f * 160;
            io.pOutput = law.data() + f * 160;
            io.nLaw = 1;
            io.nSamples = 160;
            G711ENC_Encode(nullptr, &io);
        }
    });
    g711_state_t* g711 = g711_init(nullptr, G711_ALAW);
    Bytes spLaw(law.size());
    const double spG711enc = RealTimeFactor(narrowSeconds, [&] {
        for (size_t f = 0; f < narrow.size() / 160; ++f)
            g711_encode(g711, spLaw.data() + f * 160, narrow.data() + f * 160, 160);
    });
    Report("G.711 A-law encode", g711enc, "spandsp", spG711enc);
    const double g711dec = RealTimeFactor(narrowSeconds, [&] {
        for (size_t f = 0; f < law.size() / 160; ++f) {
            AUDIODEC_IO io{};
            io.pInput = law.data() + f * 160;
            io.nInputLen = 160;
            io.pOutput = narrowOut.data() + f * 160;
            io.nLaw = 1;
            G711DEC_Decode(nullptr, &io);
        }
    });
    // Both decoders read the output of our encoder; spLaw only receives the peer's encoding.
    const double spG711dec = RealTimeFactor(narrowSeconds, [&] {
        for (size_t f = 0; f < law.size() / 160; ++f)
            g711_decode(g711, narrowOut.data() + f * 160, law.data() + f * 160, 160);
    });
    Report("G.711 A-law decode", g711dec, "spandsp", spG711dec);
    g711_free(g711);
    return 0;
}
