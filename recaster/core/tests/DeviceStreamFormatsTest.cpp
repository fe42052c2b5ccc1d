// The live source's device-free parts: the resolution table against one
// written here from its description, the link mode word, the output name.
#include <gtest/gtest.h>

#include <QStringList>
#include <map>
#include <utility>

#include "DeviceStreamFormats.h"

namespace {

// Tries all 256 codes with both known standards and three unknown ones, so the fallbacks and the
// untouched case are covered along with the listed sizes.
TEST(DeviceStreamFormats, ResolutionTableForEveryCodeAndStandard)
{
    // Codes whose size does not depend on the standard.
    const char* fixedText =
        "16 640x480, 17 1600x1200, 18 800x600, 19 1280x720, 20 1280x960, 21 1600x912, 22 1280x1024, "
        "27 1920x1080, 28 2560x1920, 29 1600x304, 30 2048x1536, 31 2448x2048, 32 2448x1200, 33 2448x800, "
        "34 1024x768, 35 1280x1024, 36 960x576, 37 1920x1080, 38 1440x900, 39 1920x1080, 40 1920x540, "
        "41 960x540, 42 2336x1744, 43 1920x1456, 44 2592x2048, 45 3296x2472, 46 1376x768, 47 1366x768, "
        "48 1360x768, 49 1680x1050, 50 720x720, 51 1280x1280, 52 2048x768, 53 2048x2048, 54 2560x2048, "
        "55 3072x2048, 56 2304x1296, 57 1280x800, 58 1600x600, 59 1600x900, 60 2752x2208, 61 384x288, "
        "62 4000x3000, 63 4096x2160, 64 3840x2160, 65 4000x2250, 66 3072x1728, 67 2592x1944";
    std::map<int, std::pair<int, int>> fixed;
    for (const QString& e : QString::fromLatin1(fixedText).split(", ")) {
        // Splits at the space and at the x, so "16 640x480" becomes 16, 640 and 480.
        const QStringList f = e.split(QRegExp("[ x]"));
        fixed[f[0].toInt()] = {f[1].toInt(), f[2].toInt()};
    }
    // Codes 16 to 22 and 27 to 67 make 7 + 41 = 48. A code listed twice would lower the count.
    // Codes 23 to 26 are absent and take the fallback size.
    ASSERT_EQ(fixed.size(), 48u);
    // Codes 0 to 4: {standard 2, standard 1}; every other code 352x288 / 320x240.
    const std::pair<int, int> pal[5] = {{528, 384}, {352, 288}, {176, 144}, {704, 576}, {704, 288}};
    const std::pair<int, int> ntsc[5] = {{480, 320}, {352, 240}, {176, 120}, {704, 480}, {704, 240}};

    for (int code = 0; code < 256; ++code)
        for (int standard : {0, 1, 2, 3, -1}) {
            // Two different negative values show both an output that was left alone and a width
            // and height that were swapped.
            int w = -7, h = -9;  // the caller's values
            MapDeviceResolution(code, standard, &w, &h);
            std::pair<int, int> want{-7, -9};
            // The listed codes come first because they hold for any standard, even -1. Otherwise
            // the standard decides: code 23 gives 352x288 under 2 and 320x240 under 1, while under
            // 0 the caller's values stay.
            if (fixed.count(code))
                want = fixed[code];
            else if (standard == 2)
                want = code < 5 ? pal[code] : std::make_pair(352, 288);
            else if (standard == 1)
                want = code < 5 ? ntsc[code] : std::make_pair(320, 240);
            EXPECT_EQ(std::make_pair(w, h), want) << "code " << code << " standard " << standard;
        }
    int w = 0, h = 0;
    MapDeviceResolution(3, 2, &w, &h);
    // Packs both sizes into one number, here 7040576, which is unambiguous while heights stay
    // below 10000.
    EXPECT_EQ(w * 10000 + h, 704 * 10000 + 576);
    MapDeviceResolution(3, 1, &w, &h);
    EXPECT_EQ(w * 10000 + h, 704 * 10000 + 480);
    for (int standard : {1, 2}) {
        MapDeviceResolution(19, standard, &w, &h);
        EXPECT_EQ(w * 10000 + h, 1280 * 10000 + 720);
    }
}

TEST(DeviceStreamFormats, LinkModeCarriesTheStreamChoiceInBit31)
{
    EXPECT_EQ(LiveLinkMode(0), 0u);  // main stream, transport 0: as before
    // Stream 1 moves to the top bit and the low bits stay 0.
    EXPECT_EQ(LiveLinkMode(1), 0x80000000u);  // the sub-stream, not transport 1
}

TEST(DeviceStreamFormats, OutputNameTakesTheStartTimeAndTheContainersExtension)
{
    // Hour, minute and second have one digit each, so the expected 070509 also checks the zero
    // padding.
    const QDateTime start(QDate(2026, 12, 16), QTime(7, 5, 9));
    // Only the text from the last point on is replaced, so the points inside the address stay.
    EXPECT_EQ(LiveOutputName("/rec/10.1.1.2.mp4", start, ".mp4"), "/rec/10.1.1.2_20261216070509.mp4");
    EXPECT_EQ(LiveOutputName("/rec/10.1.1.2.mp4", start, ".ts"), "/rec/10.1.1.2_20261216070509.ts");
    // The last point of "/rec.d/cam" is in the folder name, so the cut leaves "/rec" and "cam" is
    // lost from the name.
    EXPECT_EQ(LiveOutputName("/rec.d/cam", start, ".mkv"), "/rec_20261216070509.mkv");  // the folder's point counts
}

}  // namespace
