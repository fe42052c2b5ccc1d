// The speech codec wrappers: G.711 against spandsp over every sample and
// code, the wideband and G.726 wrappers against their engines driven
// directly on the speech-codec fixtures, and the argument and creation faults.
#include "base/codec/CodecWrapper.h"

#include <gtest/gtest.h>

extern "C" {
#include <spandsp.h>
}

#include <cstdlib>
#include <cstring>
#include <vector>

#include "../speechcodec/SpeechFixtures.h"
#include "base/globalcontrol/LastError.h"
#include "speechcodec/G7221Codec.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Pcm = std::vector<int16_t>;

// All 65536 sample values are coded, in frames of 160. The resize rounds up to 65600, so 64 zeros
// fill the last of the 410 frames. The loop counts in int because an int16_t could never pass
// 32767.
TEST(CodecG711, EncodesEverySampleAsSpandsp) {
    Pcm all;
    for (int x = -32768; x <= 32767; ++x) all.push_back(int16_t(x));
    all.resize((all.size() + 159) / 160 * 160, 0);
    for (int law : {0, 1}) {
        SCOPED_TRACE(law ? "A-law" : "mu-law");
        Bytes code(all.size());
        for (size_t at = 0; at < all.size(); at += 160)
            ASSERT_EQ(CodecEncodeG711Frame(law, &all[at], &code[at]), 1);
        for (size_t i = 0; i < all.size(); ++i) {
            const int x = all[i];
            // For a negative mu-law sample, x + 1 has the magnitude of the one's complement. The
            // mask matters for x = -1: x + 1 is 0, which spandsp codes as positive zero 0xFF, and
            // clearing the top bit gives the negative code 0x7F.
            uint8_t want = law ? linear_to_alaw(x) : linear_to_ulaw(x);
            // mu-law below zero follows the ITU reference, which codes the
            // one's complement of the magnitude; spandsp codes the magnitude.
            if (!law && x < 0) want = linear_to_ulaw(x + 1) & 0x7F;
            ASSERT_EQ(code[i], want) << "sample " << x;
        }
    }
}

TEST(CodecG711, DecodesEveryCodeAsSpandsp) {
    Bytes codes(320);
    // Two frames hold 320 codes: 0 to 255 and then 0 to 63 again, so each code occurs at least
    // once.
    for (size_t i = 0; i < codes.size(); ++i) codes[i] = uint8_t(i);
    // Law 7 shows that a nonzero value other than 1 also selects A-law when decoding.
    for (int law : {0, 7}) {
        Pcm pcm(320);
        ASSERT_EQ(CodecDecodeG711Frame(law, &codes[0], &pcm[0]), 1);
        ASSERT_EQ(CodecDecodeG711Frame(law, &codes[160], &pcm[160]), 1);
        for (size_t i = 0; i < codes.size(); ++i)
            ASSERT_EQ(pcm[i], law ? alaw_to_linear(codes[i]) : ulaw_to_linear(codes[i])) << "code " << i;
    }
}

TEST(CodecG711, SilenceCodesAndNullBuffers) {
    Pcm zero(160, 0);
    Bytes code(160);
    ASSERT_EQ(CodecEncodeG711Frame(1, zero.data(), code.data()), 1);
    EXPECT_EQ(code[0], 0xD5);
    ASSERT_EQ(CodecEncodeG711Frame(0, zero.data(), code.data()), 1);
    EXPECT_EQ(code[0], 0xFF);

    Pcm pcm(160);
    struct Case {
        const int16_t* in;
        uint8_t* out;
    } encodes[] = {{nullptr, code.data()}, {zero.data(), nullptr}};
    for (const Case& c : encodes) {
        // Cleared before each call, so that the 17 read afterwards was set by this call and not
        // left by the one before.
        SetLastErrorNumber(0);
        EXPECT_EQ(CodecEncodeG711Frame(1, c.in, c.out), 0);
        EXPECT_EQ(GetLastErrorNumber(), 17u);
    }
    SetLastErrorNumber(0);
    EXPECT_EQ(CodecDecodeG711Frame(0, nullptr, pcm.data()), 0);
    EXPECT_EQ(GetLastErrorNumber(), 17u);
    SetLastErrorNumber(0);
    EXPECT_EQ(CodecDecodeG711Frame(0, code.data(), nullptr), 0);
    EXPECT_EQ(GetLastErrorNumber(), 17u);
}

// The engine in memory of the test's own.
struct DirectG7221 {
    // The order counts: the size query needs the bit rate and fills in nMemSize, and the create
    // call needs pMem to point to a block of that size. The engine lives inside mem, so mem must
    // not be resized afterwards, and no release call is needed. A failed creation leaves handle
    // null for the test to assert on.
    DirectG7221(int32_t rate, bool encoder) {
        param.nBitRate = rate;
        encoder ? G7221_GetEncMemSize(&param) : G7221_GetDecMemSize(&param);
        mem.resize(size_t(param.nMemSize));
        param.pMem = mem.data();
        handle = encoder ? G7221_EncCreate(&param) : G7221_DecCreate(&param);
    }
    G7221_PARAM param{};
    std::vector<uint8_t> mem;
    void* handle = nullptr;
};

TEST(CodecG722, EncodeAndDecodeGiveTheEngineResults) {
    const Bytes pcm = ReadFixture("speech16k.pcm");
    ASSERT_GE(pcm.size(), 1280u * 4);
    // A block is 1280 bytes, 640 samples or 40 ms at 16 kHz, which makes 80 bytes at 16000 bit/s.
    // Bytes beyond the last whole block are left out.
    const size_t frames = pcm.size() / 1280;

    intptr_t enc = CodecInitG722Encoder();
    ASSERT_NE(enc, -1);
    DirectG7221 directEnc(16000, true);
    ASSERT_TRUE(directEnc.handle);
    Bytes code(frames * 80), want(frames * 80);
    // Both encoders carry state from block to block, so they are fed the same blocks in the same
    // order from the start.
    for (size_t f = 0; f < frames; ++f) {
        ASSERT_EQ(CodecEncodeG722Frame(enc, &pcm[f * 1280], &code[f * 80]), 1);
        int32_t len = 0;
        ASSERT_EQ(G7221_Encode(directEnc.handle, &pcm[f * 1280], 1280, &want[f * 80], &len), 1);
        ASSERT_EQ(len, 80);
    }
    EXPECT_EQ(code, want);
    CodecReleaseG722Encoder(enc);

    // Each rate decodes the same 80-byte inputs: two frames at 16000 bit/s,
    // one frame and 20 spare bytes at 24000, one at 32000.
    for (int32_t rate : {16000, 24000, 32000}) {
        SCOPED_TRACE(rate);
        intptr_t dec = CodecInitG722Decoder(rate);
        ASSERT_NE(dec, -1);
        DirectG7221 directDec(rate, false);
        ASSERT_TRUE(directDec.handle);
        // A 20 ms codec frame takes rate / 400 bytes and yields 640 bytes of PCM. At 24000 that is
        // 60 bytes, so 80 / 60 gives one frame and 640 bytes; at 16000 it is 40, giving two frames
        // and 1280 bytes.
        const size_t outBytes = 80 / (rate / 400) * 640;
        for (size_t f = 0; f < frames; ++f) {
            // Both buffers start with the same filler, so bytes the decoder leaves alone compare
            // equal and a write past the decoded frames can be seen. The input was coded at 16000
            // bit/s, so at the higher rates only equality with the engine counts, not the sound.
            Bytes got(1280, 0xEE), ref(1280, 0xEE);
            ASSERT_EQ(CodecDecodeG722Frame(dec, &code[f * 80], got.data()), 1);
            ASSERT_EQ(G7221_Decode(directDec.handle, &code[f * 80], 80, ref.data(), nullptr), 1);
            ASSERT_EQ(got, ref) << "frame " << f;
            if (outBytes < got.size()) ASSERT_EQ(got[outBytes], 0xEE);  // nothing past the whole frames
        }
        CodecReleaseG722Decoder(dec);
    }
}

TEST(CodecG722, ErrorTable) {
    SetLastErrorNumber(0);
    EXPECT_EQ(CodecInitG722Decoder(8000), -1);
    EXPECT_EQ(GetLastErrorNumber(), 41u);

    intptr_t dec = CodecInitG722Decoder(16000);
    intptr_t enc = CodecInitG722Encoder();
    ASSERT_NE(dec, -1);
    ASSERT_NE(enc, -1);
    // One pair of buffers serves both directions, although encoding takes 1280 bytes of input.
    // That works because each row must be refused before a buffer is used; a row with valid
    // arguments would need buffers of its own.
    Bytes code(80), pcm(1280);
    struct Case {
        intptr_t dec, enc;
        const uint8_t* in;
        uint8_t* out;
    } cases[] = {
        {-1, -1, code.data(), pcm.data()},
        {0, 0, code.data(), pcm.data()},
        {dec, enc, nullptr, pcm.data()},
        {dec, enc, code.data(), nullptr},
    };
    for (const Case& c : cases) {
        SetLastErrorNumber(0);
        EXPECT_EQ(CodecDecodeG722Frame(c.dec, c.in, c.out), 0);
        EXPECT_EQ(GetLastErrorNumber(), 17u);
        SetLastErrorNumber(0);
        EXPECT_EQ(CodecEncodeG722Frame(c.enc, c.in, c.out), 0);
        EXPECT_EQ(GetLastErrorNumber(), 17u);
    }
    // Releasing none is nothing (ASan would see a bad free).
    SetLastErrorNumber(5);
    CodecReleaseG722Decoder(-1);
    CodecReleaseG722Decoder(0);
    CodecReleaseG722Encoder(-1);
    CodecReleaseG722Encoder(0);
    EXPECT_EQ(GetLastErrorNumber(), 5u);
    CodecReleaseG722Decoder(dec);
    CodecReleaseG722Encoder(enc);
}

TEST(CodecG726, EncodeAndDecodeGiveTheEngineResults) {
    const Pcm pcm = ReadFixturePcm("speech8k.pcm");
    const size_t frames = pcm.size() / 320;
    ASSERT_GE(frames, 4u);

    void* encHandle = nullptr;
    // Creation gives two values: the block, which is what the release takes, and the handle, which
    // the frame calls take.
    intptr_t encBlock = CodecInitG726Encoder(&encHandle);
    ASSERT_NE(encBlock, -1);
    ASSERT_TRUE(encHandle);

    // The engine on memory of the test's own.
    G726_ENC_PARAM ep{8000, 1, 16000};
    G726_MEMTAB et{};
    ASSERT_EQ(G726_GetEncMemSize(&ep, &et), G726_OK);
    // nAlign extra bytes leave room to move the start up to an aligned address. With an alignment
    // of 16, address 0x1009 becomes 0x1018 after adding 15 and 0x1010 after the mask. The mask
    // works for powers of two.
    std::vector<uint8_t> emem(et.nSize + et.nAlign);
    et.pMem = reinterpret_cast<void*>((uintptr_t(emem.data()) + et.nAlign - 1) & ~uintptr_t(et.nAlign - 1));
    void* directEnc = nullptr;
    ASSERT_EQ(G726_EncCreate(&ep, &et, &directEnc), G726_OK);
    ASSERT_GT(et.nAlign, 0u);
    EXPECT_EQ(uintptr_t(encBlock) % et.nAlign, 0u);

    Bytes code(frames * 80), want(frames * 80);
    for (size_t f = 0; f < frames; ++f) {
        // A block is 320 samples, 40 ms at 8 kHz, and gives 80 bytes at 16000 bit/s. The last
        // field is 1 for the first block only: G.726 adapts to the signal, so later blocks must go
        // on from the state before them.
        G726_ENC_PROC a{&pcm[f * 320], &code[f * 80], 0, f == 0 ? 1u : 0u};
        G726_ENC_PROC b{&pcm[f * 320], &want[f * 80], 0, f == 0 ? 1u : 0u};
        ASSERT_EQ(CodecEncodeG726Frame(encHandle, &a), 1);
        ASSERT_EQ(G726_Encode(directEnc, &b), G726_OK);
        ASSERT_EQ(a.nOutputLen, 80u);
    }
    EXPECT_EQ(code, want);
    CodecReleaseG726Encoder(encBlock);

    void* decHandle = nullptr;
    intptr_t decBlock = CodecInitG726Decoder(&decHandle);
    ASSERT_NE(decBlock, -1);
    int32_t rate = 16000;
    G726_MEMTAB dt{};
    ASSERT_EQ(G726_GetDecMemSize(&rate, &dt), G726_OK);
    std::vector<uint8_t> dmem(dt.nSize + dt.nAlign);
    dt.pMem = reinterpret_cast<void*>((uintptr_t(dmem.data()) + dt.nAlign - 1) & ~uintptr_t(dt.nAlign - 1));
    void* directDec = nullptr;
    ASSERT_EQ(G726_DecCreate(&rate, &dt, &directDec), G726_OK);
    for (size_t f = 0; f < frames; ++f) {
        Pcm got(320), ref(320);
        G726_DEC_PROC a{}, b{};
        a.pInput = b.pInput = &code[f * 80];
        a.pOutput = got.data();
        b.pOutput = ref.data();
        a.nInputLen = b.nInputLen = 80;
        a.nReset = b.nReset = f == 0 ? 1u : 0u;
        ASSERT_EQ(CodecDecodeG726Frame(decHandle, &a), 1);
        ASSERT_EQ(G726_Decode(directDec, &b), G726_OK);
        ASSERT_EQ(got, ref) << "frame " << f;
        // The length is in bytes: 320 samples of two bytes each.
        ASSERT_EQ(a.nOutputLen, 640u);
    }
    CodecReleaseG726Decoder(decBlock);
}

TEST(CodecG726, ErrorTable) {
    void* enc = nullptr;
    void* dec = nullptr;
    intptr_t encBlock = CodecInitG726Encoder(&enc);
    intptr_t decBlock = CodecInitG726Decoder(&dec);
    ASSERT_NE(encBlock, -1);
    ASSERT_NE(decBlock, -1);
    int16_t pcm[320] = {};
    uint8_t code[80] = {};
    // The value the Init functions return on failure, here in the shape of a handle; it must be
    // refused just like null.
    void* none = reinterpret_cast<void*>(intptr_t(-1));
    struct Case {
        void* handle;
        // Each row has a single fault, so the expected 17 can be traced to that one argument.
        bool nullIn, nullOut, nullRecord;
    } cases[] = {
        {nullptr, false, false, false}, {none, false, false, false}, {enc, true, false, false},
        {enc, false, true, false},      {enc, false, false, true},
    };
    for (const Case& c : cases) {
        G726_ENC_PROC e{c.nullIn ? nullptr : pcm, c.nullOut ? nullptr : code, 0, 1};
        SetLastErrorNumber(0);
        EXPECT_EQ(CodecEncodeG726Frame(c.handle, c.nullRecord ? nullptr : &e), 0);
        EXPECT_EQ(GetLastErrorNumber(), 17u);

        G726_DEC_PROC d{};
        d.pInput = c.nullIn ? nullptr : code;
        d.pOutput = c.nullOut ? nullptr : pcm;
        d.nInputLen = 80;
        SetLastErrorNumber(0);
        // The table names the encoder's handle, so the decoder's is put in its place; the null and
        // -1 handles pass through unchanged.
        EXPECT_EQ(CodecDecodeG726Frame(c.handle == enc ? dec : c.handle, c.nullRecord ? nullptr : &d), 0);
        EXPECT_EQ(GetLastErrorNumber(), 17u);
    }
    // An engine that refuses a frame (too short) gives 0 and leaves the last error.
    G726_DEC_PROC shortFrame{};
    shortFrame.pInput = code;
    shortFrame.pOutput = pcm;
    shortFrame.nInputLen = 10;
    // With 5 set beforehand, an engine refusal can be told from an argument fault, which would set
    // 17. The releases of -1 and 0 below must leave the same 5 in place.
    SetLastErrorNumber(5);
    EXPECT_EQ(CodecDecodeG726Frame(dec, &shortFrame), 0);
    EXPECT_EQ(GetLastErrorNumber(), 5u);

    CodecReleaseG726Encoder(-1);
    CodecReleaseG726Encoder(0);
    CodecReleaseG726Decoder(-1);
    CodecReleaseG726Decoder(0);
    EXPECT_EQ(GetLastErrorNumber(), 5u);
    CodecReleaseG726Encoder(encBlock);
    CodecReleaseG726Decoder(decBlock);
}

}  // namespace
