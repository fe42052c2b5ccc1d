#include <gtest/gtest.h>

#include <algorithm>

#include "TestWorkers.h"
#include "decoder/OrvIntelDec.h"
#include "decoder/ZQADecoder.h"
#include "decoder/ZQVDecoder.h"

TEST(DecoderModule, DecodeTypesChangeTheFlagsWord)
{
    struct Case { std::vector<uint32_t> types; uint32_t flags; } cases[] = {
        {{}, 0x23},          {{6, 2}, 0x23},      {{0}, 0x23},        {{1}, 0x20},
        {{3}, 0x22},         {{5}, 0x21},         {{5, 4}, 0x23},     {{6}, 0x27},
        {{7}, 0x2B},         {{8}, 0x3B},         {{8, 7}, 0x2B},     {{8, 2}, 0x23},
        {{10}, 0x03},        {{10, 9}, 0x23},     {{11}, 0xA3},       {{11, 12}, 0x23},
        {{13}, 0x63},        {{13, 14}, 0x23},    {{1, 0}, 0x23},     {{6, 3}, 0x22},
    };
    for (const Case& c : cases) {
        Log log;
        TestOwner owner;
        TestDecoderModule dec(&owner, &log);
        for (uint32_t t : c.types)
            ASSERT_EQ(dec.SetDecodeType(t, 0), QD_OK);
        EXPECT_EQ(dec.GetFlags(0), c.flags) << c.types.size();
    }
    Log log;
    TestOwner owner;
    TestDecoderModule dec(&owner, &log);
    EXPECT_EQ(dec.SetDecodeType(15, 0), QD_ERR_PARAM);
    EXPECT_EQ(dec.SetDecodeType(0, 8), QD_ERR_PARAM);
    EXPECT_EQ(dec.GetFlags(0), 0x23u);
}

TEST(DecoderModule, AdaptersFollowTheCodecTable)
{
    Log log;
    TestOwner owner;
    TestDecoderModule dec(&owner, &log);
    for (uint32_t code : {1u, 2u, 3u, 4u, 0x100u}) {
        log.clear();
        ASSERT_NE(dec.GetDecoder(code, 0), nullptr) << code;
        EXPECT_EQ(log.back(), "SetDecodeType(35)");
        EXPECT_NE(std::find(log.begin(), log.end(), Fmt("NewVideoAdapter", 0, code)), log.end());
    }
    for (uint32_t code : {0x2000u, 0x2001u, 0x3000u, 0x7110u, 0x7111u, 0x7221u, 0x7231u, 0x7260u, 0x7261u, 0x7262u, 0x7290u}) {
        log.clear();
        ASSERT_NE(dec.GetDecoder(code, 1), nullptr) << code;
        EXPECT_NE(std::find(log.begin(), log.end(), Fmt("NewAudioAdapter", 1, code)), log.end());
    }
    log.clear();
    ASSERT_NE(dec.GetDecoder(0xBDBF, 2), nullptr);
    EXPECT_EQ(log, (Log{"NewPrivateAdapter(2)"})); // only the code is kept

    // Another code drops the old adapter and makes none.
    log.clear();
    EXPECT_EQ(dec.GetDecoder(0x1000, 0), nullptr);
    EXPECT_EQ(log, (Log{"~Adapter(256)"}));
    EXPECT_EQ(dec.GetAdapter(0), nullptr);
    EXPECT_EQ(dec.GetDecoder(0x100, 8), nullptr);

    // A frame on a pin without a codec it knows is refused.
    uint16_t unknown = 0x1000;
    dec.GetInput(4)->SetMediaType(&unknown);
    uint8_t b = 0;
    EXPECT_EQ(dec.GetInput(4)->InputData(&b, 1, nullptr), QD_ERR_STATE);

    // The module's own adapters: video, audio and the analysis-data decoder.
    CDecoder plain(&owner, 0);
    EXPECT_NE(dynamic_cast<CZQVDecoder*>(plain.GetDecoder(0x100, 0)), nullptr);
    EXPECT_NE(dynamic_cast<CZQADecoder*>(plain.GetDecoder(0x7111, 1)), nullptr);
    EXPECT_NE(dynamic_cast<COrvIntelDec*>(plain.GetDecoder(0xBDBF, 2)), nullptr);
}

TEST(DecoderModule, SettingsBeforeTheFirstFrameReachTheAdapter)
{
    Log log;
    TestOwner owner;
    TestDecoderModule dec(&owner, &log);
    static int user;
    QD_DECODE_CB cb = [](void*, QD_FRAME_INFO*, void*, int32_t) {};
    EXPECT_EQ(dec.RegisterDecodeCB(cb, &user, 1), QD_OK);
    EXPECT_EQ(dec.SetDecodeType(5, 1), QD_OK);
    EXPECT_EQ(dec.SetPostProcess(0, 4, 1), QD_OK);
    EXPECT_EQ(dec.SetPostProcess(2, 4, 1), QD_ERR_PARAM);
    uint32_t v = 0;
    EXPECT_EQ(dec.GetPostProcess(0, &v, 1), QD_OK);
    EXPECT_EQ(v, 4u);
    EXPECT_EQ(dec.GetPostProcess(1, &v, 1), QD_OK);
    EXPECT_EQ(v, 0u);
    EXPECT_EQ(dec.GetPostProcess(3, &v, 1), QD_ERR_PARAM);
    EXPECT_EQ(dec.GetPostProcess(0, nullptr, 1), QD_ERR_PARAM);
    EXPECT_TRUE(log.empty());

    // Audio adapters get the callback and the flags word, not the options.
    ASSERT_NE(dec.GetDecoder(0x7111, 1), nullptr);
    const std::string cbLine = Fmt("RegisterDecodeCB", (long long)(intptr_t)&user);
    EXPECT_EQ(log, (Log{"NewAudioAdapter(1,28945)", cbLine, "SetDecodeType(33)"}));

    // A video adapter on the same pin gets the options too.
    log.clear();
    ASSERT_NE(dec.GetDecoder(0x100, 1), nullptr);
    EXPECT_EQ(log, (Log{"~Adapter(28945)", "NewVideoAdapter(1,256)", cbLine, "SetDecodeType(33)", "SetPostProcess(0,4)"}));
    EXPECT_EQ(dec.GetPostProcess(0, &v, 1), QD_OK);
    EXPECT_EQ(v, 555u); // the adapter answers now

    // Later settings go straight to the adapter.
    log.clear();
    EXPECT_EQ(dec.SetDecodeType(6, 1), QD_OK);
    EXPECT_EQ(dec.RegisterDecodeCB(nullptr, nullptr, 1), QD_OK);
    EXPECT_EQ(log, (Log{"SetDecodeType(37)", "RegisterDecodeCB(0)"}));

    // Close keeps the adapter, with video and audio only.
    log.clear();
    EXPECT_EQ(dec.Close(1), QD_OK);
    EXPECT_EQ(dec.GetFlags(1), 3u);
    EXPECT_EQ(log, (Log{"Close"}));
    EXPECT_NE(dec.GetAdapter(1), nullptr);

    // Release forgets everything.
    EXPECT_EQ(dec.ReleaseDecoders(), QD_OK);
    EXPECT_EQ(dec.GetFlags(1), 0x23u);
    EXPECT_EQ(dec.GetAdapter(1), nullptr);
    EXPECT_EQ(dec.GetPostProcess(0, &v, 1), QD_OK);
    EXPECT_EQ(v, 0u);
}

TEST(DecoderModule, OperationsWithoutAnAdapter)
{
    Log log;
    TestOwner owner;
    TestDecoderModule dec(&owner, &log);
    DECODE_INPUT in{};
    DECODE_OUTPUT out{};
    PRIVATE_OUTPUT po{};
    EXPECT_EQ(dec.Resume(0), QD_ERR_NO_OBJECT);
    EXPECT_EQ(dec.Resume(8), QD_ERR_NO_OBJECT);
    EXPECT_EQ(dec.ResetBuffer(0), QD_ERR_STATE);
    EXPECT_EQ(dec.DecodeFrame(&in, &out, 0), QD_ERR_PARAM);
    EXPECT_EQ(dec.ParsePrivateData(&in, 0), QD_ERR_PARAM);
    EXPECT_EQ(dec.GetPrivateData(&po, 0), QD_ERR_PARAM);
    EXPECT_EQ(dec.Close(0), QD_ERR_PARAM);
    EXPECT_EQ(dec.GetFlags(0), 0x23u);
    EXPECT_EQ(dec.SetOutputLimit(0, 0, 0, 0), QD_ERR_PARAM);
    EXPECT_EQ(dec.RegisterDecodeCB(nullptr, nullptr, 8), QD_ERR_PARAM);

    // With one: resume passes three nulls; unsupported slots answer so.
    ASSERT_NE(dec.GetDecoder(0x7110, 1), nullptr);
    log.clear();
    EXPECT_EQ(dec.Resume(1), QD_OK);
    EXPECT_EQ(log, (Log{"Resume"}));
    EXPECT_EQ(dec.DecodeFrame(&in, &out, 1), QD_ERR_NOT_SUPPORTED);
    EXPECT_EQ(dec.DecodeFrame(nullptr, &out, 1), QD_ERR_PARAM);
}
