// The talk's tables: reported codes, the command choice by version, formats
// and frame sizes, the Intervox mapping, and the head of device frames.
#include <gtest/gtest.h>

#include "Intervox.h"
#include "module/voice/VoiceAudioType.h"

TEST(VoiceAudioType, CodesAndCommands)
{
    // Pairs of reported code and resulting type. Codes 1, 2, 5, 6 and 7 keep their value; the
    // others tried, 3, 4, 8 and 255, fall back to 0.
    const uint32_t codes[][2] = {{0, 0}, {1, 1}, {2, 2}, {3, 0}, {4, 0}, {5, 5}, {6, 6}, {7, 7}, {8, 0}, {255, 0}};
    for (const auto& c : codes) {
        EXPECT_EQ(c[1], VoiceAudioTypeFromCode(c[0])) << c[0];
    }
    // The two versions sit on either side of the limit: 0x0300209C is the first to get the newer
    // command. A first argument of 0 leaves the choice to the version.
    EXPECT_EQ(0x30500u, ChooseVoiceCommand(0, 0x0300209B));
    EXPECT_EQ(0x111030u, ChooseVoiceCommand(0, 0x0300209C));
    EXPECT_EQ(0x111030u, ChooseVoiceCommand(0, 0x04000000));
    EXPECT_EQ(0x30500u, ChooseVoiceCommand(0x30500, 0x04000000)) << "the plain and MR forms keep theirs";
}

TEST(VoiceAudioType, FormatsAndIntervoxTypes)
{
    const struct {
        uint32_t type;
        // The sub value matters in the type 7 rows only: 0 and 2 give AAC32K, 1 gives AAC16K, and
        // 3 has no Intervox type and gives 0. Their frame size is 0.
        uint8_t sub;
        uint32_t rate, block, frame;
        int32_t intervox;
    } cases[] = {
        {0, 0, 16000, 1280, 80, INTERVOX_TYPE_G7221},  {1, 0, 8000, 320, 160, INTERVOX_TYPE_ULAW},
        {2, 0, 8000, 320, 160, INTERVOX_TYPE_ALAW},    {5, 0, 16000, 1280, 576, INTERVOX_TYPE_MP2},
        {6, 0, 8000, 640, 80, INTERVOX_TYPE_G726},     {7, 0, 16000, 1280, 0, INTERVOX_TYPE_AAC32K},
        {7, 2, 16000, 1280, 0, INTERVOX_TYPE_AAC32K},  {7, 1, 16000, 1280, 0, INTERVOX_TYPE_AAC16K},
        {7, 3, 16000, 1280, 0, 0},
    };
    for (const auto& c : cases) {
        const VOICE_TYPE_FORMAT f = VoiceTypeFormat(c.type);
        EXPECT_EQ(c.rate, f.sampleRate) << c.type;
        EXPECT_EQ(c.block, f.blockBytes) << c.type;
        EXPECT_EQ(c.frame, f.frameBytes) << c.type;
        EXPECT_EQ(c.intervox, VoiceTalkIntervoxType(c.type, c.sub)) << c.type << "/" << int(c.sub);
    }
}

TEST(VoiceAudioType, DeviceFrameHeads)
{
    // The first word is 20, most significant byte first; the second is 2, least significant byte
    // first. Each payload byte holds its own index.
    uint8_t frame[20] = {0, 0, 0, 20, 2, 0, 0, 0};
    for (int i = 8; i < 20; ++i) {
        frame[i] = static_cast<uint8_t>(i);
    }
    uint32_t n = 0;
    // The result points into the frame itself, so it is usable only as long as the frame is.
    EXPECT_EQ(frame + 4, VoiceDevicePayload(0x30500, frame, 20, &n));
    EXPECT_EQ(16u, n) << "0x30500 strips 4 bytes and keeps a frame whose second word is 2";
    EXPECT_EQ(nullptr, VoiceDevicePayload(0x111030, frame, 20, &n)) << "second word 2: no audio";
    // n held 16 from the call before, so a refusal must write the 0 itself.
    EXPECT_EQ(0u, n);
    frame[4] = 1;
    EXPECT_EQ(frame + 8, VoiceDevicePayload(0x111030, frame, 20, &n));
    EXPECT_EQ(12u, n);
    frame[4] = 2;
    // The bytes 02 00 00 01 now read as 0x01000002. This is no longer 2, so the frame counts as
    // audio: the whole word is compared, not just its first byte.
    frame[7] = 1;
    EXPECT_NE(nullptr, VoiceDevicePayload(0x111030, frame, 20, &n)) << "the word is read least significant byte first";
    // Removing the 4-byte head would leave nothing, which counts as no audio; the 8-byte head
    // below follows the same rule.
    EXPECT_EQ(nullptr, VoiceDevicePayload(0x30500, frame, 4, &n)) << "no longer than the head";
    EXPECT_EQ(nullptr, VoiceDevicePayload(0x111030, frame, 8, &n));
}
