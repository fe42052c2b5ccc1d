#include "Crc32.h"

namespace simdev {

namespace {
// Eight tables for slicing by eight: eight bytes a step instead of one, the
// same result as the one-table form (v[0] is that table). The benchmarks keep
// this CRC over every byte of hundreds of streams on both sides of the link.
struct Tables {
    uint32_t v[8][256];
    Tables()
    {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            v[0][i] = c;
        }
        for (uint32_t i = 0; i < 256; ++i)
            for (int t = 1; t < 8; ++t)
                v[t][i] = (v[t - 1][i] >> 8) ^ v[0][v[t - 1][i] & 0xFF];
    }
};
const Tables kTables;

uint32_t Le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
} // namespace

uint32_t Crc32Update(uint32_t crc, const uint8_t* p, size_t n)
{
    const auto& t = kTables.v;
    crc = ~crc;
    while (n >= 8) {
        const uint32_t a = Le32(p) ^ crc;
        const uint32_t b = Le32(p + 4);
        crc = t[7][a & 0xFF] ^ t[6][(a >> 8) & 0xFF] ^ t[5][(a >> 16) & 0xFF] ^ t[4][a >> 24] ^
              t[3][b & 0xFF] ^ t[2][(b >> 8) & 0xFF] ^ t[1][(b >> 16) & 0xFF] ^ t[0][b >> 24];
        p += 8;
        n -= 8;
    }
    while (n-- > 0)
        crc = t[0][(crc ^ *p++) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

} // namespace simdev
