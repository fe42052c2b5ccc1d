/*
 * Checks an MPEG audio decoder, driven through its C-style calls, against libmad run directly,
 * against PCM made by FFmpeg, and against numbers worked out by hand. A small owner class supplies
 * the memory block, creates the decoder in it and loops the decode call over a buffer, collecting
 * samples and the byte counts of each call. Several tests use those counts in turn to cut a stream
 * into single frames. Decoder state lives in the handle, so tests that need an untouched start
 * create another owner.
 */
#include "audiodec/mpa/MpaDec.h"

#include "FixtureFiles.h"

#include <gtest/gtest.h>
#include <mad.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

struct Decoded {
    std::vector<int16_t> pcm;
    // One entry per successful call, both in bytes; channels and rate below keep the values of the
    // last such call.
    std::vector<uint32_t> consumed, produced;
    uint32_t channels = 0, rate = 0;
};

class Mpa {
public:
    // 30208 is the required 30112 bytes rounded up to a multiple of 128 (236 * 128), as
    // aligned_alloc takes a size that is a multiple of the alignment.
    Mpa() : m_block(static_cast<uint8_t*>(std::aligned_alloc(128, 30208)))
    {
        AUDIODEC_PARAM p{};
        AUDIODEC_MEMTAB mt{};
        EXPECT_EQ(MPADEC_GetMemSize(&p, &mt), AUDIODEC_OK);
        EXPECT_EQ(mt.nSize, 30112u);
        EXPECT_EQ(mt.nAlignment, 128u);
        mt.pBase = m_block.get();
        EXPECT_EQ(MPADEC_Create(&p, &mt, &m_handle), AUDIODEC_OK);
        // The handle is the block itself, so it is valid only while this object lives.
        EXPECT_EQ(m_handle, m_block.get());
    }
    // Feeds `in` as one audio frame of the adapter, call after call.
    Decoded DecodeAll(const uint8_t* in, size_t len, uint32_t* lastResult = nullptr)
    {
        Decoded d;
        // Room for the largest frame: 1152 samples in two channels, 4608 bytes.
        std::vector<int16_t> buf(1152 * 2);
        size_t at = 0;
        uint32_t rc = AUDIODEC_OK;
        while (at < len) {
            AUDIODEC_IO io{};
            io.pInput = in + at;
            io.nInputLen = static_cast<uint32_t>(len - at);
            io.pOutput = buf.data();
            rc = MPADEC_Decode(m_handle, &io);
            // A failed call ends the loop but keeps what was decoded before it; the caller sees
            // the code through lastResult. Empty input makes no call and reports AUDIODEC_OK.
            if (rc != AUDIODEC_OK)
                break;
            EXPECT_GT(io.nConsumed, 0u);
            at += io.nConsumed;
            d.consumed.push_back(io.nConsumed);
            d.produced.push_back(io.nProduced);
            d.channels = io.nChannels;
            d.rate = io.nSampleRate;
            // nProduced counts bytes, so half of it is the number of 16-bit samples.
            d.pcm.insert(d.pcm.end(), buf.begin(), buf.begin() + io.nProduced / 2);
        }
        if (lastResult)
            *lastResult = rc;
        return d;
    }
    void* Handle() const { return m_handle; }

private:
    struct Free {
        // Memory from aligned_alloc must go back through free; the default delete would not match
        // it.
        void operator()(uint8_t* p) const { std::free(p); }
    };
    std::unique_ptr<uint8_t, Free> m_block;
    void* m_handle = nullptr;
};

// Test-side oracle: libmad over the whole file, each frame converted with the
// dither restarting at the seed, as one call per frame does.
std::vector<int16_t> LibmadOracle(const std::vector<uint8_t>& file)
{
    std::vector<uint8_t> buf(file);
    // libmad decodes a frame only with MAD_BUFFER_GUARD bytes behind it; without these zeros the
    // last frame of the file would be missing.
    buf.resize(buf.size() + MAD_BUFFER_GUARD, 0);
    mad_stream st;
    mad_frame fr;
    mad_synth sy;
    mad_stream_init(&st);
    mad_frame_init(&fr);
    mad_synth_init(&sy);
    mad_stream_buffer(&st, buf.data(), buf.size());
    std::vector<int16_t> out;
    for (;;) {
        if (mad_frame_decode(&fr, &st) != 0) {
            // A recoverable error only skips ahead to the next frame; running out of data is not
            // recoverable and ends the loop.
            if (MAD_RECOVERABLE(st.error))
                continue;
            break;
        }
        mad_synth_frame(&sy, &fr);
        // One generator serves both channels, so samples must be converted in output order, left
        // then right, or the dither would fall on the wrong ones.
        uint32_t r = 0xA8B9FF7E;
        auto conv = [&](mad_fixed_t s) -> int16_t {
            const uint32_t old = r;
            r = r * 1664525u + 1013904223u;
            // The dither is the new low 13 bits minus the previous ones, from -8191 to 8191, and
            // 4096 rounds to nearest for the shift by 13. The sum is made in 64 bits because a
            // negative sample added to an unsigned 32-bit value would wrap.
            const long long v = static_cast<long long>(s) + (r & 0x1FFF) - (old & 0x1FFF) + 4096;
            // Full scale is 1 << 28, which shifted by 13 would be 32768, one more than int16_t
            // holds.
            if (v >= (1ll << 28))
                return 32767;
            if (v < -(1ll << 28))
                return -32768;
            return static_cast<int16_t>(v >> 13);
        };
        for (unsigned i = 0; i < sy.pcm.length; ++i) {
            out.push_back(conv(sy.pcm.samples[0][i]));
            if (fr.header.mode != MAD_MODE_SINGLE_CHANNEL)
                out.push_back(conv(sy.pcm.samples[1][i]));
        }
    }
    mad_synth_finish(&sy);
    mad_frame_finish(&fr);
    mad_stream_finish(&st);
    return out;
}

struct FileCase {
    const char* name;
    // Samples * channels * 2 bytes. Layer III at 16 and 8 kHz has 576 samples a frame, so stereo
    // gives 576 * 2 * 2 = 2304; the other files have 1152.
    uint32_t channels, rate, bytesPerFrame;
};
const FileCase kFiles[] = {
    {"l3_44k_stereo.mp3", 2, 44100, 4608},
    {"l3_16k_stereo.mp3", 2, 16000, 2304},
    {"l3_8k_mono.mp3", 1, 8000, 1152},
    {"l2_48k_mono.mp2", 1, 48000, 2304},
    {"l2_44k_stereo.mp2", 2, 44100, 4608},
};

} // namespace

TEST(MpaDec, EqualsLibmadOracleAndFfmpeg)
{
    for (const FileCase& c : kFiles) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> file = ReadBytes(c.name);
        ASSERT_FALSE(file.empty());
        Mpa dec;
        uint32_t last = 0;
        const Decoded d = dec.DecodeAll(file.data(), file.size(), &last);
        EXPECT_EQ(last, AUDIODEC_OK) << "the last frame ends the input and still decodes";
        EXPECT_EQ(d.channels, c.channels);
        EXPECT_EQ(d.rate, c.rate);
        for (uint32_t p : d.produced)
            ASSERT_EQ(p, c.bytesPerFrame);
        const std::vector<int16_t> oracle = LibmadOracle(file);
        EXPECT_EQ(d.pcm, oracle);

        // FFmpeg decodes in floating point: close, not equal.
        const std::vector<int16_t> ff = ReadPcm(std::string(c.name) + ".ffmpeg.pcm");
        ASSERT_EQ(ff.size(), d.pcm.size());
        double err = 0, sig = 0;
        int maxDiff = 0;
        for (size_t i = 0; i < ff.size(); ++i) {
            const int diff = std::abs(d.pcm[i] - ff[i]);
            maxDiff = std::max(maxDiff, diff);
            err += double(diff) * diff;
            sig += double(ff[i]) * ff[i];
        }
        EXPECT_LE(maxDiff, 8);
        // Signal to error power above 60 dB, an error below a millionth of the signal. The floor
        // of 1.0 avoids dividing by zero when both decodes are equal.
        EXPECT_GT(10 * std::log10(sig / std::max(err, 1.0)), 60.0);
    }
}

TEST(MpaDec, OneFramePerCall)
{
    const std::vector<uint8_t> file = ReadBytes("l3_44k_stereo.mp3");
    Mpa dec;
    std::vector<int16_t> out(2304);
    AUDIODEC_IO io{};
    io.pInput = file.data();
    io.nInputLen = static_cast<uint32_t>(file.size());
    io.pOutput = out.data();
    ASSERT_EQ(MPADEC_Decode(dec.Handle(), &io), AUDIODEC_OK);
    EXPECT_EQ(io.nProduced, 4608u);
    EXPECT_EQ(io.nChannels, 2u);
    EXPECT_EQ(io.nSampleRate, 44100u);
    const uint32_t first = io.nConsumed;
    // The sizes of a 128 kbit/s Layer III frame at 44.1 kHz: 144 * 128000 / 44100 = 417.96, cut to
    // 417, or 418 with the padding byte.
    EXPECT_TRUE(first == 417 || first == 418) << first;

    // Exactly the first frame, no guard bytes after it: decodes in one call.
    Mpa fresh;
    AUDIODEC_IO one{};
    one.pInput = file.data();
    one.nInputLen = first;
    one.pOutput = out.data();
    EXPECT_EQ(MPADEC_Decode(fresh.Handle(), &one), AUDIODEC_OK);
    EXPECT_EQ(one.nConsumed, first);
    EXPECT_EQ(one.nProduced, 4608u);

    // Half a frame is not enough.
    Mpa half;
    AUDIODEC_IO h{};
    h.pInput = file.data();
    h.nInputLen = first / 2;
    h.pOutput = out.data();
    EXPECT_EQ(MPADEC_Decode(half.Handle(), &h), AUDIODEC_NEED_MORE);
}

TEST(MpaDec, FindsTheFrameAfterGarbage)
{
    const std::vector<uint8_t> file = ReadBytes("l2_48k_mono.mp2");
    std::vector<uint8_t> in;
    // The remainder stays below 250, so this filler holds no 0xFF byte and cannot form a sync word
    // by itself.
    for (int i = 0; i < 100; ++i)
        in.push_back(static_cast<uint8_t>((i * 37 + 11) % 250));
    // A header-like word inside the garbage that no frame follows.
    const uint8_t fake[4] = {0xFF, 0xFD, 0x84, 0xC4};
    std::memcpy(in.data() + 40, fake, 4);
    // One whole frame (mono Layer II, 64 kbit/s at 48 kHz: 192 bytes).
    in.insert(in.end(), file.begin(), file.begin() + 192);
    Mpa dec;
    std::vector<int16_t> out(2304);
    AUDIODEC_IO io{};
    io.pInput = in.data();
    io.nInputLen = static_cast<uint32_t>(in.size());
    io.pOutput = out.data();
    ASSERT_EQ(MPADEC_Decode(dec.Handle(), &io), AUDIODEC_OK);
    // Skipped bytes count as consumed: 100 of garbage and the 192 of the frame.
    EXPECT_EQ(io.nConsumed, 292u);
    EXPECT_EQ(io.nProduced, 2304u);

    Mpa ref;
    std::vector<int16_t> refOut(2304);
    AUDIODEC_IO r{};
    r.pInput = file.data();
    r.nInputLen = 192;
    r.pOutput = refOut.data();
    ASSERT_EQ(MPADEC_Decode(ref.Handle(), &r), AUDIODEC_OK);
    // The mono frame fills 1152 of the 2304 samples; the rest are compared too and should still be
    // the zeros both vectors began with.
    EXPECT_EQ(out, refOut);
}

TEST(MpaDec, DitherRestartsOnEveryCall)
{
    const std::vector<uint8_t> file = ReadBytes("l3_8k_mono.mp3");
    Mpa a, b;
    // The runs would differ if the two handles shared the generator's state.
    EXPECT_EQ(a.DecodeAll(file.data(), file.size()).pcm, b.DecodeAll(file.data(), file.size()).pcm);

    uint32_t r = kMpaDitherSeed;
    EXPECT_EQ(MPADEC_ConvertSample(1 << 28, &r), 32767);
    EXPECT_EQ(MPADEC_ConvertSample(0x7fffffff, &r), 32767);
    // The extra 8192 outweighs the largest dither: -(1 << 28) - 8192 + 8191 + 4096 still shifts to
    // -32768, where -(1 << 28) alone could give -32767.
    EXPECT_EQ(MPADEC_ConvertSample(-(1 << 28) - 8192, &r), -32768);
    for (int i = 0; i < 1000; ++i) {
        // For silence the sum before the shift runs from -4095 to 12287, which gives -1, 0 or 1.
        const int16_t z = MPADEC_ConvertSample(0, &r);
        ASSERT_GE(z, -1);
        ASSERT_LE(z, 1);
    }
    // The seed's first step, worked by hand.
    r = kMpaDitherSeed;
    const uint32_t next = kMpaDitherSeed * 1664525u + 1013904223u;
    const int expect = static_cast<int>((static_cast<int64_t>(8192 * 100) + (next & 0x1FFF) - (kMpaDitherSeed & 0x1FFF) + 4096) >> 13);
    EXPECT_EQ(MPADEC_ConvertSample(8192 * 100, &r), expect);
    EXPECT_EQ(r, next);
}

TEST(MpaDec, ArgumentChecks)
{
    AUDIODEC_PARAM p{};
    AUDIODEC_MEMTAB mt{};
    EXPECT_EQ(MPADEC_GetMemSize(&p, nullptr), AUDIODEC_E_NULL);
    void* h = nullptr;
    // The block is both null and of size zero here; the null pointer is what must be reported.
    EXPECT_EQ(MPADEC_Create(&p, &mt, &h), AUDIODEC_E_NULL);
    std::vector<uint8_t> small(30111);
    mt.pBase = small.data();
    // One byte less than MPADEC_GetMemSize asks for.
    mt.nSize = 30111;
    EXPECT_EQ(MPADEC_Create(&p, &mt, &h), AUDIODEC_E_BLOCK_SMALL);
    EXPECT_EQ(MPADEC_Create(nullptr, &mt, &h), AUDIODEC_E_NULL);
    AUDIODEC_IO io{};
    EXPECT_EQ(MPADEC_Decode(nullptr, &io), AUDIODEC_E_HANDLE);
    Mpa dec;
    EXPECT_EQ(MPADEC_Decode(dec.Handle(), nullptr), AUDIODEC_E_NULL);
    EXPECT_EQ(MPADEC_Decode(dec.Handle(), &io), AUDIODEC_E_NULL);
}

// Each call given one frame and nothing behind it, as a splitter hands them
// over: Layer III still finds the reservoir bytes of the frames before.
TEST(MpaDec, LoneFramesDecodeAsTheWholeStream)
{
    for (const char* name : {"l3_44k_stereo.mp3", "l3_16k_stereo.mp3", "l3_8k_mono.mp3", "l2_44k_stereo.mp2"}) {
        const std::vector<uint8_t> file = ReadBytes(name);
        Mpa whole;
        const Decoded ref = whole.DecodeAll(file.data(), file.size());
        ASSERT_GT(ref.consumed.size(), 10u) << name;
        // One decoder takes all the frames in order, since the reservoir bytes can only come from
        // its own earlier calls.
        Mpa lone;
        std::vector<int16_t> pcm;
        size_t at = 0;
        for (uint32_t len : ref.consumed) {
            // A separate copy, so the next frame's bytes do not lie behind this one for the
            // decoder to read.
            std::vector<uint8_t> frame(file.begin() + long(at), file.begin() + long(at + len));
            const Decoded d = lone.DecodeAll(frame.data(), frame.size());
            ASSERT_EQ(d.consumed.size(), 1u) << name << " at " << at;
            pcm.insert(pcm.end(), d.pcm.begin(), d.pcm.end());
            at += len;
        }
        EXPECT_EQ(pcm, ref.pcm) << name;
    }
}
