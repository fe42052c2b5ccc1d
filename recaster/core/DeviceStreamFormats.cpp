/*
 * Turns device codes into picture sizes and builds the link mode word and the output name of a
 * live conversion. A resolution code is looked up among the fixed sizes first, and only if that
 * gives nothing does the video standard decide.
 */
#include "DeviceStreamFormats.h"

#include "ConvertHelpers.h"

namespace {

struct Size {
    int width;
    int height;
};

// Codes 0 to 4 by standard: [code][0] for standard 2, [code][1] for standard 1.
const Size kByStandard[5][2] = {
    {{528, 384}, {480, 320}}, {{352, 288}, {352, 240}}, {{176, 144}, {176, 120}},
    {{704, 576}, {704, 480}}, {{704, 288}, {704, 240}},
};

// Codes 16 to 67 whatever the standard; 0 x 0 where the code has no fixed size.
const Size kFixed[] = {
    {640, 480},   {1600, 1200}, {800, 600},   {1280, 720},  {1280, 960},  {1600, 912},  {1280, 1024}, // 16-22
    {0, 0},       {0, 0},       {0, 0},       {0, 0},                                               // 23-26
    {1920, 1080}, {2560, 1920}, {1600, 304},  {2048, 1536}, {2448, 2048}, {2448, 1200}, {2448, 800}, // 27-33
    {1024, 768},  {1280, 1024}, {960, 576},   {1920, 1080}, {1440, 900},  {1920, 1080}, {1920, 540}, // 34-40
    {960, 540},   {2336, 1744}, {1920, 1456}, {2592, 2048}, {3296, 2472}, {1376, 768},  {1366, 768}, // 41-47
    {1360, 768},  {1680, 1050}, {720, 720},   {1280, 1280}, {2048, 768},  {2048, 2048}, {2560, 2048}, // 48-54
    {3072, 2048}, {2304, 1296}, {1280, 800},  {1600, 600},  {1600, 900},  {2752, 2208}, {384, 288},  // 55-61
    {4000, 3000}, {4096, 2160}, {3840, 2160}, {4000, 2250}, {3072, 1728}, {2592, 1944},              // 62-67
};
// Code 19 is entry 3, 1280 x 720.
constexpr int kFirstFixed = 16;
constexpr int kFixedCount = static_cast<int>(sizeof kFixed / sizeof kFixed[0]);
// A row added or lost in the table would shift the codes after it; a changed count stops the build
// here (16 + 52 - 1 = 67).
static_assert(kFirstFixed + kFixedCount - 1 == 67, "fixed sizes run to code 67");

}  // namespace

void MapDeviceResolution(int code, int standard, int* width, int* height)
{
    const int i = code - kFirstFixed;
    // Codes 23 to 26 have 0 x 0 entries and go on to the lookup by standard.
    if (i >= 0 && i < kFixedCount && kFixed[i].width != 0) {
        *width = kFixed[i].width;
        *height = kFixed[i].height;
        return;
    }
    if (standard != 1 && standard != 2)
        return;
    // The size for codes in neither table: code 70 gives 352 x 288 under standard 2 and 320 x 240
    // under standard 1.
    Size s = standard == 2 ? Size{352, 288} : Size{320, 240};
    if (code >= 0 && code < 5)
        s = kByStandard[code][standard == 2 ? 0 : 1];
    *width = s.width;
    *height = s.height;
}

// The cast comes before the shift so that bit 31 is reached in unsigned arithmetic: 1 gives
// 0x80000000, 0 gives 0.
uint32_t LiveLinkMode(int nStreamType) { return static_cast<uint32_t>(nStreamType) << 31; }

QString LiveOutputName(const QString& dstPath, const QDateTime& start, const QString& ext)
{
    // The hour is in 24-hour form, so a start at 14:07:09 ends the stamp in 140709. Two starts
    // within the same second get the same name.
    return StripExtension(dstPath) + start.toString(QStringLiteral("_yyyyMMddhhmmss")) + ext;
}
