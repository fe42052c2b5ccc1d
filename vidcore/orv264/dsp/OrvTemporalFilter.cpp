
/*
 * Smooths one 16x16 macroblock towards the previous picture and, separately, builds a picture by
 * averaging neighbouring rows. The filter takes each 4x4 block in turn, measures its mean squared
 * difference, adds the neighbouring map entries and uses the total to pick how far the block is
 * pulled towards the old pixels. The differences then replace the macroblock's map entries, so
 * they steer the next pass.
 */
#include "orv264/dsp/OrvDspForms.h"

namespace {

// Previous-picture weight 2^i - 1, rounding and shift by level i.
const uint8_t kRound[4] = {0, 1, 2, 4};

inline int Level(uint32_t e, const uint16_t* t)
{
    return e <= t[0] ? 3 : e <= t[4] ? 2 : e <= t[8] ? 1 : 0;
}

}  // namespace

void OrvDsp_TemporalFilter_C(uint8_t* cur, const uint8_t* prev, int32_t pitch, uint16_t* mapEntry, int32_t mapPitch,
                             const uint16_t* thresholds)
{
    uint16_t m[16];
    for (int by = 0; by < 4; ++by) {
        for (int bx = 0; bx < 4; ++bx) {
            uint8_t* c = cur + 4 * by * pitch + 4 * bx;
            const uint8_t* p = prev + 4 * by * pitch + 4 * bx;
            uint32_t s = 0;
            for (int r = 0; r < 4; ++r)
                for (int k = 0; k < 4; ++k) {
                    const int d = c[r * pitch + k] - p[r * pitch + k];
                    s += uint32_t(d * d);
                }
            // At most 16 * 65025 >> 4 = 65025, so the mean fits the 16-bit map.
            const uint32_t mm = s >> 4;
            m[4 * by + bx] = uint16_t(mm);
            // The map is rewritten only after the whole macroblock, so the
            // neighbours inside it still show the last pass.
            const uint16_t* e0 = mapEntry + by * mapPitch + bx;
            // Reads one entry beyond the 4x4 group on all four sides, so the map needs a readable
            // border; mapPitch counts entries, not bytes.
            const uint32_t e = uint32_t(e0[-mapPitch]) + e0[mapPitch] + e0[-1] + e0[1] + 4 * mm;
            const int i = Level(e, thresholds);
            if (i == 0)
                continue;
            // For i = 2 the old pixel weighs 3: 100 against 108 gives (100 + 324 + 2) >> 2 = 106.
            const int w = (1 << i) - 1, rnd = kRound[i];
            for (int r = 0; r < 4; ++r)
                for (int k = 0; k < 4; ++k) {
                    uint8_t& v = c[r * pitch + k];
                    v = uint8_t((v + w * p[r * pitch + k] + rnd) >> i);
                }
        }
    }
    for (int by = 0; by < 4; ++by)
        for (int bx = 0; bx < 4; ++bx)
            mapEntry[by * mapPitch + bx] = m[4 * by + bx];
}

void OrvDsp_FieldInterpolate_C(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height)
{
    for (int r = 0; r + 1 < height; ++r) {
        const uint8_t* a = src + r * width;
        const uint8_t* b = a + width;
        uint8_t* d = dst + r * width;
        for (int x = 0; x < width; ++x)
            d[x] = uint8_t((a[x] + b[x] + 1) >> 1);
    }
    // The bottom row has no row below it to average with, so it is copied.
    if (height >= 1) {
        const uint8_t* a = src + (height - 1) * width;
        uint8_t* d = dst + (height - 1) * width;
        for (int x = 0; x < width; ++x)
            d[x] = a[x];
    }
}
