// The speech codec exports against peers no one here wrote: Python's audioop
// for G.711 on every 16-bit value, spandsp's G.726 at 16 kbit/s word for word,
// and FFmpeg's decoder for the wideband codec; then the handles' rules.
#include <algorithm>
#include <cmath>
#include <fstream>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}
#include <spandsp.h>

#include "ExportTestSupport.h"
#include "FlkSpeechCodec.h"

using namespace exporttest;

namespace {

using Bytes = std::vector<uint8_t>;
using Pcm = std::vector<int16_t>;

// Loads a fixture as raw 16-bit samples in host byte order. A file that can't be opened gives an
// empty vector, which the callers' size assertions catch.
Pcm ReadPcm(const std::string& name)
{
    const char* dir = std::getenv("SUITE_FIXTURE_DIR");
    std::ifstream in(std::string(dir ? dir : "") + "/speechcodec/" + name, std::ios::binary);
    Bytes b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Pcm p(b.size() / 2);
    std::memcpy(p.data(), b.data(), p.size() * 2);
    return p;
}

// Stops before an unpaired last character. This lets the script's last line keep its newline:
// 131072 digits and the newline give 65536 bytes.
Bytes Unhex(const std::string& hex)
{
    Bytes out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    }
    return out;
}

// The mu-law arithmetic of the ITU-T G.191 reference module, in Python: a
// negative sample's 14-bit magnitude is its ones' complement shifted right by
// two, biased by 33 and clamped at 8191.
const char kG191Ulaw[] =
    "def g191_ulaw(x):\n"
    "    a = ((~x) >> 2) + 33 if x < 0 else (x >> 2) + 33\n"
    "    a = min(a, 0x1FFF)\n"
    "    seg = max(a >> 6, 0).bit_length() + 1\n"
    "    code = ((8 - seg) << 4) | (0x0F - ((a >> seg) & 0x0F))\n"
    "    return code | 0x80 if x >= 0 else code\n"
    "print(bytes(g191_ulaw(x) for x in range(-32768, 32768)).hex())\n";

// Python's answer for a G.711 law: the sweep coded, then every code decoded,
// then for mu-law the sweep coded by the reference arithmetic.
void PythonG711(const char* law, Bytes* coded, Pcm* decoded, Bytes* reference)
{
    // The law's name is spliced into audioop's function names, giving lin2alaw and alaw2lin for
    // "alaw". The script prints three lines of hex: the coded sweep, the 256 decoded codes and the
    // reference coding, which is printed for both laws but compared only for mu-law.
    const std::string script = std::string("import audioop, struct, sys\n"
                                           "sweep = struct.pack('<65536h', *range(-32768, 32768))\n"
                                           "print(audioop.lin2") + law + "(sweep, 2).hex())\n"
                                           "print(audioop." + law + "2lin(bytes(range(256)), 2).hex())\n" +
                               kG191Ulaw;
    int status = -1;
    std::string out = RunCapture("python3 -W ignore -", script, &status);
    // A failed assertion here returns from this helper only. The caller goes on, and its own size
    // assertions on the three results stop the test.
    ASSERT_EQ(0, status) << out;
    const size_t nl = out.find('\n');
    ASSERT_NE(std::string::npos, nl);
    *coded = Unhex(out.substr(0, nl));
    const size_t nl2 = out.find('\n', nl + 1);
    ASSERT_NE(std::string::npos, nl2);
    // The length leaves out the newlines on both sides of the middle line.
    Bytes pcm = Unhex(out.substr(nl + 1, nl2 - nl - 1));
    *reference = Unhex(out.substr(nl2 + 1));
    decoded->resize(pcm.size() / 2);
    std::memcpy(decoded->data(), pcm.data(), pcm.size());
}

class SpeechCodecExport : public Started {};

TEST_F(SpeechCodecExport, G711EqualsAudioopOnEverySixteenBitValue)
{
    // Index i holds sample i - 32768, the same order as the script's range, so results can be
    // compared index by index.
    Pcm sweep(65536);
    for (size_t i = 0; i < sweep.size(); ++i) {
        sweep[i] = static_cast<int16_t>(int32_t(i) - 32768);
    }
    const struct {
        const char* law;
        uint32_t type;
    } laws[] = {{"alaw", 1}, {"ulaw", 0}};
    for (const auto& l : laws) {
        SCOPED_TRACE(l.law);
        Bytes expectCoded, reference;
        Pcm expectDecoded;
        PythonG711(l.law, &expectCoded, &expectDecoded, &reference);
        ASSERT_EQ(65536u, reference.size());
        ASSERT_EQ(65536u, expectCoded.size());
        ASSERT_EQ(256u, expectDecoded.size());
        Bytes coded(65536);
        for (size_t at = 0; at < sweep.size(); at += 160) {
            uint8_t in[320], out[160];
            // 65536 samples make 409 full frames of 160 and one of 96. That last frame is padded
            // with zeros, and only its 96 real codes are kept.
            const size_t n = std::min<size_t>(160, sweep.size() - at);
            std::memset(in, 0, sizeof in);
            std::memcpy(in, &sweep[at], n * 2);
            ASSERT_EQ(TRUE, FLK_EncodeG711Frame(l.type, in, out));
            std::memcpy(&coded[at], out, n);
        }
        // mu-law takes a negative sample's 14-bit ones' complement, as the
        // standard's reference code does; audioop and spandsp negate the
        // sample, and so code 508 negative samples one step further from zero.
        size_t differ = 0, oneStep = 0;
        for (size_t i = 0; i < coded.size(); ++i) {
            // Each law has its own exact peer: spandsp for A-law, the reference arithmetic for
            // mu-law. The audioop comparison further down is a second check that allows the known
            // mu-law difference.
            if (l.type != 0) {
                EXPECT_EQ(linear_to_alaw(sweep[i]), coded[i]) << sweep[i];
            } else {
                EXPECT_EQ(reference[i], coded[i]) << sweep[i];
            }
            if (coded[i] == expectCoded[i]) {
                continue;
            }
            // Sample -4 shows the step. Its complement 3 shifts to 0, is biased to 33 and codes as
            // 0x7F; negating first gives magnitude 1, biased to 34, which codes as 0x7E. The code
            // here is thus one above audioop's.
            if (l.type == 0 && sweep[i] < 0 && coded[i] == expectCoded[i] + 1) {
                ++oneStep;
            } else {
                ++differ;
            }
        }
        // Any mismatch other than that one step counts as a failure. The exact number of steps is
        // checked too, so that a change in rounding can't hide among them.
        EXPECT_EQ(0u, differ);
        EXPECT_EQ(oneStep, l.type == 0 ? 508u : 0u);
        Pcm decoded;
        // Two frames cover the 256 codes. In the second, codes wrap to 0 after 255, from i = 96
        // on, and the inner loop's bound drops those 64 extra samples.
        for (int first = 0; first < 256; first += 160) {
            uint8_t in[160], out[320];
            for (int i = 0; i < 160; ++i) {
                in[i] = static_cast<uint8_t>(first + i);
            }
            ASSERT_EQ(TRUE, FLK_DecodeG711Frame(l.type, in, out));
            EXPECT_EQ(0u, FLK_GetLastError());
            for (int i = 0; i < 160 && first + i < 256; ++i) {
                int16_t s;
                std::memcpy(&s, out + 2 * i, 2);
                decoded.push_back(s);
            }
        }
        EXPECT_EQ(expectDecoded, decoded);
    }
    uint8_t buf[320];
    EXPECT_EQ(FALSE, FLK_EncodeG711Frame(1, nullptr, buf));
    EXPECT_EQ(17u, FLK_GetLastError());
    EXPECT_EQ(FALSE, FLK_DecodeG711Frame(1, buf, nullptr));
    EXPECT_EQ(17u, FLK_GetLastError());
}

TEST_F(SpeechCodecExport, G726At16kEqualsSpandspWordForWord)
{
    Pcm speech = ReadPcm("speech8k.pcm");
    ASSERT_GT(speech.size(), 8000u);
    // Whole frames only, so that the 640-byte copy never reads past the end and spandsp codes
    // exactly the same samples.
    speech.resize(speech.size() / 320 * 320);
    void* enc = nullptr;
    void* dec = nullptr;
    // Initialisation yields two values: the handle stored through the pointer goes to the frame
    // calls, while the returned block goes to the release call.
    intptr_t encBlock = FLK_InitG726Encoder(&enc);
    ASSERT_NE(-1, encBlock);
    EXPECT_EQ(0u, FLK_GetLastError());
    intptr_t decBlock = FLK_InitG726Decoder(&dec);
    ASSERT_NE(-1, decBlock);
    Bytes ours;
    Pcm decoded;
    for (size_t at = 0; at < speech.size(); at += 320) {
        // At 8000 samples a second, 16 kbit/s leaves 2 bits a sample, so 320 samples (640 bytes)
        // become 80 code bytes.
        uint8_t in[640], code[80], out[640];
        std::memcpy(in, &speech[at], sizeof in);
        // The reset flag is the low byte of the argument: 0x101 restarts, 0x100 does not.
        const uint8_t reset = at == 0 ? 1 : 0;
        // Only the first frame resets. Later ones must carry the adaptive state on, because
        // spandsp codes the whole signal below in one run with one state.
        ASSERT_EQ(TRUE, FLK_EncodeG726Frame(enc, in, code, reset));
        ASSERT_EQ(TRUE, FLK_DecodeG726Frame(dec, code, out, reset));
        ours.insert(ours.end(), code, code + 80);
        for (int i = 0; i < 320; ++i) {
            int16_t s;
            std::memcpy(&s, out + 2 * i, 2);
            decoded.push_back(s);
        }
    }
    g726_state_t* s = g726_init(nullptr, 16000, G726_ENCODING_LINEAR, G726_PACKING_LEFT);
    // Four 2-bit codes fit in a byte; the spare byte is cut off again by the resize to the length
    // spandsp returns.
    Bytes theirs(speech.size() / 4 + 1);
    theirs.resize(size_t(g726_encode(s, theirs.data(), speech.data(), int(speech.size()))));
    g726_free(s);
    EXPECT_EQ(theirs, ours);
    // The decoder needs a fresh state of its own. It is fed our codes, so both decoders work from
    // identical input.
    s = g726_init(nullptr, 16000, G726_ENCODING_LINEAR, G726_PACKING_LEFT);
    Pcm theirPcm(ours.size() * 4 + 8);
    theirPcm.resize(size_t(g726_decode(s, theirPcm.data(), ours.data(), int(ours.size()))));
    g726_free(s);
    ASSERT_EQ(theirPcm.size(), decoded.size());
    // spandsp gives its samples at twice this codec's scale.
    size_t differ = 0;
    for (size_t i = 0; i < decoded.size(); ++i) {
        // Doubling goes through uint16_t so that it wraps modulo 65536: 20000 becomes 40000, read
        // back as -25536.
        differ += static_cast<int16_t>(static_cast<uint16_t>(decoded[i]) << 1) != theirPcm[i];
    }
    EXPECT_EQ(0u, differ);
    FLK_ReleaseG726Encoder(encBlock);
    FLK_ReleaseG726Decoder(decBlock);
}

// Averages the signal-to-noise ratio in dB over whole segments, ignoring a partial one at the end.
// If every segment is too quiet to count, the result is 0, which fails the caller's bound.
double SegmentalSnr(const std::vector<float>& ref, const std::vector<float>& test, size_t segment)
{
    // Energy of a segment whose RMS is 50 dB below full scale, about 103.6. For 320 samples that
    // is roughly 3.44 million; quieter segments are skipped, since small errors there would swing
    // the ratio.
    const double quiet = segment * std::pow(32768.0 * std::pow(10.0, -50.0 / 20.0), 2);
    double total = 0;
    int counted = 0;
    for (size_t at = 0; at + segment <= std::min(ref.size(), test.size()); at += segment) {
        double sig = 0, err = 0;
        for (size_t i = at; i < at + segment; ++i) {
            sig += double(ref[i]) * ref[i];
            err += (double(test[i]) - ref[i]) * (double(test[i]) - ref[i]);
        }
        if (sig >= quiet) {
            // The floor on err avoids dividing by zero when both signals agree exactly. The clamp
            // then keeps a perfect or a very bad segment from dominating the mean: a signal energy
            // of 1e8 with an error of 1e3 is 50 dB but counts as 40.
            total += std::clamp(10 * std::log10(sig / std::max(err, 1e-3)), -10.0, 40.0);
            ++counted;
        }
    }
    return counted ? total / counted : 0;
}

std::vector<float> SirenDecode(const Bytes& coded)
{
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_SIREN);
    EXPECT_NE(nullptr, codec);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    // Rate and channel layout must be set before avcodec_open2, since raw frames have no container
    // to supply them.
    ctx->sample_rate = 16000;
    av_channel_layout_default(&ctx->ch_layout, 1);
    EXPECT_EQ(0, avcodec_open2(ctx, codec, nullptr));
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    std::vector<float> out;
    // 40-byte frames; the code words are 16-bit host order, FFmpeg reads them big-endian.
    for (size_t at = 0; at + 40 <= coded.size(); at += 40) {
        av_new_packet(pkt, 40);
        for (size_t i = 0; i < 40; ++i) {
            // i ^ 1 swaps the bytes of each pair: packet byte 0 comes from coded byte 1, and byte
            // 1 from coded byte 0.
            pkt->data[i] = coded[at + (i ^ 1)];
        }
        avcodec_send_packet(ctx, pkt);
        // The packet can be released once sent, because the decoder keeps its own reference to
        // data it still needs; the same AVPacket is then refilled for the next frame.
        av_packet_unref(pkt);
        // Takes all frames ready after each packet. No flush follows the last one, so the caller's
        // comparison of sizes is what shows that no samples were held back.
        while (avcodec_receive_frame(ctx, frame) == 0) {
            const float* f = reinterpret_cast<const float*>(frame->data[0]);
            for (int i = 0; i < frame->nb_samples; ++i) {
                // FFmpeg's floats have a nominal range of -1 to 1; this brings them to the 16-bit
                // scale of our decoder's output.
                out.push_back(f[i] * 32768.0f);
            }
        }
    }
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    return out;
}

TEST_F(SpeechCodecExport, TheWidebandFramesDecodeAsFfmpegDecodesThem)
{
    Pcm speech = ReadPcm("speech16k.pcm");
    ASSERT_GT(speech.size(), 16000u);
    // One call takes 640 samples and gives 80 code bytes, which SirenDecode splits into two
    // 40-byte frames. The cut to whole calls keeps the copy in bounds and the sample totals equal.
    speech.resize(speech.size() / 640 * 640);
    intptr_t enc = FLK_InitG722Encoder();
    ASSERT_NE(-1, enc);
    intptr_t dec = FLK_InitG722Decoder(16000);
    ASSERT_NE(-1, dec);
    Bytes coded;
    std::vector<float> ours;
    for (size_t at = 0; at < speech.size(); at += 640) {
        uint8_t in[1280], code[80], out[1280];
        std::memcpy(in, &speech[at], sizeof in);
        ASSERT_EQ(TRUE, FLK_EncodeG722Frame(enc, in, code));
        ASSERT_EQ(TRUE, FLK_DecodeG722Frame(dec, code, out));
        EXPECT_EQ(0u, FLK_GetLastError());
        coded.insert(coded.end(), code, code + 80);
        for (int i = 0; i < 640; ++i) {
            int16_t s;
            std::memcpy(&s, out + 2 * i, 2);
            ours.push_back(s);
        }
    }
    const std::vector<float> ref = SirenDecode(coded);
    ASSERT_EQ(ref.size(), ours.size());
    double sig = 0;
    for (float r : ref) {
        sig += double(r) * r;
    }
    // Guards against a reference that is almost silent: the mean square must exceed 1e4, an RMS of
    // 100, or the comparison would say little.
    ASSERT_GT(sig / double(ours.size()), 1e4);
    // Speech fills quiet bands with noise of random signs, which the two
    // decoders draw differently: the bound is the codec's own against FFmpeg
    // on speech, segment by segment.
    EXPECT_GT(SegmentalSnr(ref, ours, 320), 28.0);
    FLK_ReleaseG722Encoder(enc);
    FLK_ReleaseG722Decoder(dec);
}

TEST_F(SpeechCodecExport, TheHandlesRules)
{
    // The decoder takes a sample rate and refuses 8000 with error 41, while the test above opens
    // it with 16000.
    EXPECT_EQ(-1, FLK_InitG722Decoder(8000));
    EXPECT_EQ(41u, FLK_GetLastError());
    EXPECT_EQ(-1, FLK_InitG726Encoder(nullptr));
    EXPECT_EQ(17u, FLK_GetLastError());
    EXPECT_EQ(-1, FLK_InitG726Decoder(nullptr));
    EXPECT_EQ(17u, FLK_GetLastError());
    // A release of none does nothing; neither does a release of 0.
    FLK_ReleaseG722Decoder(-1);
    FLK_ReleaseG722Encoder(-1);
    FLK_ReleaseG726Decoder(-1);
    FLK_ReleaseG726Encoder(-1);
    FLK_ReleaseG726Encoder(0);
    uint8_t code[80] = {0}, pcm[1280] = {0};
    // -1 is what a failed initialisation returns, so passing it on to a frame call must fail
    // cleanly with error 17. The G.726 calls take a pointer instead, and there null is the handle
    // to refuse.
    EXPECT_EQ(FALSE, FLK_DecodeG722Frame(-1, code, pcm));
    EXPECT_EQ(17u, FLK_GetLastError());
    EXPECT_EQ(FALSE, FLK_EncodeG726Frame(nullptr, pcm, code, 1));
    EXPECT_EQ(17u, FLK_GetLastError());
    EXPECT_EQ(FALSE, FLK_DecodeG726Frame(nullptr, code, pcm, 1));
    EXPECT_EQ(17u, FLK_GetLastError());
}

}  // namespace
