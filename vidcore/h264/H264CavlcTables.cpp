#include "h264/H264CavlcTables.h"

#include <cstring>

#include "h264/H264Bitstream.h"

// Table 9-5, columns 0 <= nC < 2, 2 <= nC < 4, 4 <= nC < 8 and nC = -1.
const char* const kH264CoeffTokenCodes[4][17][4] = {
    {
        {"1", "", "", ""},
        {"000101", "01", "", ""},
        {"00000111", "000100", "001", ""},
        {"000000111", "00000110", "0000101", "00011"},
        {"0000000111", "000000110", "00000101", "000011"},
        {"00000000111", "0000000110", "000000101", "0000100"},
        {"0000000001111", "00000000110", "0000000101", "00000100"},
        {"0000000001011", "0000000001110", "00000000101", "000000100"},
        {"0000000001000", "0000000001010", "0000000001101", "0000000100"},
        {"00000000001111", "00000000001110", "0000000001001", "00000000100"},
        {"00000000001011", "00000000001010", "00000000001101", "0000000001100"},
        {"000000000001111", "000000000001110", "00000000001001", "00000000001100"},
        {"000000000001011", "000000000001010", "000000000001101", "00000000001000"},
        {"0000000000001111", "000000000000001", "000000000001001", "000000000001100"},
        {"0000000000001011", "0000000000001110", "0000000000001101", "000000000001000"},
        {"0000000000000111", "0000000000001010", "0000000000001001", "0000000000001100"},
        {"0000000000000100", "0000000000000110", "0000000000000101", "0000000000001000"},
    },
    {
        {"11", "", "", ""},
        {"001011", "10", "", ""},
        {"000111", "00111", "011", ""},
        {"0000111", "001010", "001001", "0101"},
        {"00000111", "000110", "000101", "0100"},
        {"00000100", "0000110", "0000101", "00110"},
        {"000000111", "00000110", "00000101", "001000"},
        {"00000001111", "000000110", "000000101", "000100"},
        {"00000001011", "00000001110", "00000001101", "0000100"},
        {"000000001111", "00000001010", "00000001001", "000000100"},
        {"000000001011", "000000001110", "000000001101", "00000001100"},
        {"000000001000", "000000001010", "000000001001", "00000001000"},
        {"0000000001111", "0000000001110", "0000000001101", "000000001100"},
        {"0000000001011", "0000000001010", "0000000001001", "0000000001100"},
        {"0000000000111", "00000000001011", "0000000000110", "0000000001000"},
        {"00000000001001", "00000000001000", "00000000001010", "0000000000001"},
        {"00000000000111", "00000000000110", "00000000000101", "00000000000100"},
    },
    {
        {"1111", "", "", ""},
        {"001111", "1110", "", ""},
        {"001011", "01111", "1101", ""},
        {"001000", "01100", "01110", "1100"},
        {"0001111", "01010", "01011", "1011"},
        {"0001011", "01000", "01001", "1010"},
        {"0001001", "001110", "001101", "1001"},
        {"0001000", "001010", "001001", "1000"},
        {"00001111", "0001110", "0001101", "01101"},
        {"00001011", "00001110", "0001010", "001100"},
        {"000001111", "00001010", "00001101", "0001100"},
        {"000001011", "000001110", "00001001", "00001100"},
        {"000001000", "000001010", "000001101", "00001000"},
        {"0000001101", "000000111", "000001001", "000001100"},
        {"0000001001", "0000001100", "0000001011", "0000001010"},
        {"0000000101", "0000001000", "0000000111", "0000000110"},
        {"0000000001", "0000000100", "0000000011", "0000000010"},
    },
    {
        {"01", "", "", ""},
        {"000111", "1", "", ""},
        {"000100", "000110", "001", ""},
        {"000011", "0000011", "0000010", "000101"},
        {"000010", "00000011", "00000010", "0000000"},
    },
};

// Tables 9-7 and 9-8.
const char* const kH264TotalZerosCodes[15][16] = {
    {"1", "011", "010", "0011", "0010", "00011", "00010", "000011", "000010", "0000011", "0000010", "00000011",
     "00000010", "000000011", "000000010", "000000001"},
    {"111", "110", "101", "100", "011", "0101", "0100", "0011", "0010", "00011", "00010", "000011", "000010",
     "000001", "000000"},
    {"0101", "111", "110", "101", "0100", "0011", "100", "011", "0010", "00011", "00010", "000001", "00001",
     "000000"},
    {"00011", "111", "0101", "0100", "110", "101", "100", "0011", "011", "0010", "00010", "00001", "00000"},
    {"0101", "0100", "0011", "111", "110", "101", "100", "011", "0010", "00001", "0001", "00000"},
    {"000001", "00001", "111", "110", "101", "100", "011", "010", "0001", "001", "000000"},
    {"000001", "00001", "101", "100", "011", "11", "010", "0001", "001", "000000"},
    {"000001", "0001", "00001", "011", "11", "10", "010", "001", "000000"},
    {"000001", "000000", "0001", "11", "10", "001", "01", "00001"},
    {"00001", "00000", "001", "11", "10", "01", "0001"},
    {"0000", "0001", "001", "010", "1", "011"},
    {"0000", "0001", "01", "1", "001"},
    {"000", "001", "1", "01"},
    {"00", "01", "1"},
    {"0", "1"},
};

// Table 9-9 (a), chroma DC of 4:2:0.
const char* const kH264ChromaDcTotalZerosCodes[3][4] = {
    {"1", "01", "001", "000"},
    {"1", "01", "00"},
    {"1", "0"},
};

// Table 9-10.
const char* const kH264RunBeforeCodes[7][15] = {
    {"1", "0"},
    {"1", "01", "00"},
    {"11", "10", "01", "00"},
    {"11", "10", "01", "001", "000"},
    {"11", "10", "011", "010", "001", "000"},
    {"11", "000", "001", "011", "010", "101", "100"},
    {"111", "110", "101", "100", "011", "010", "001", "0001", "00001", "000001", "0000001", "00000001",
     "000000001", "0000000001", "00000000001"},
};

namespace {

int CodeLength(const char* c) { return c ? int(std::strlen(c)) : 0; }

uint32_t CodeValue(const char* c)
{
    uint32_t v = 0;
    for (; *c; ++c)
        v = (v << 1) | uint32_t(*c == '1');
    return v;
}

struct Lookups : H264DEC_CAVLC_LOOKUPS {
    Lookups()
    {
        std::memset(static_cast<H264DEC_CAVLC_LOOKUPS*>(this), 0, sizeof(H264DEC_CAVLC_LOOKUPS));
        for (int k = 0; k < 3; ++k)
            for (int tc = 0; tc <= 16; ++tc)
                for (int t1 = 0; t1 < 4; ++t1) {
                    const char* c = kH264CoeffTokenCodes[k][tc][t1];
                    int len = CodeLength(c);
                    if (!len)
                        continue;
                    int zeros = 0;
                    while (c[zeros] == '0')
                        ++zeros;
                    int rest = len - zeros - 1;
                    uint32_t r = CodeValue(c + zeros + 1);
                    for (uint32_t s = r << (3 - rest); s < (r + 1) << (3 - rest); ++s)
                        coeffToken[k][zeros][s] = uint16_t(len << 8 | tc << 2 | t1);
                }
        for (int tc = 0; tc <= 4; ++tc)
            for (int t1 = 0; t1 < 4; ++t1) {
                const char* c = kH264CoeffTokenCodes[3][tc][t1];
                int len = CodeLength(c);
                if (!len)
                    continue;
                Fill(chromaDcToken, 8, c, uint8_t(tc << 2 | t1), chromaDcLength);
            }
        for (int t = 0; t < 15; ++t)
            for (int z = 0; z < 16; ++z)
                if (CodeLength(kH264TotalZerosCodes[t][z]))
                    Fill(totalZeros[t], 9, kH264TotalZerosCodes[t][z], uint8_t(z), nullptr);
        for (int t = 0; t < 3; ++t)
            for (int z = 0; z < 4; ++z)
                if (CodeLength(kH264ChromaDcTotalZerosCodes[t][z]))
                    Fill(chromaDcTotalZeros[t], 3, kH264ChromaDcTotalZerosCodes[t][z], uint8_t(z), nullptr);
        for (int t = 0; t < 6; ++t)
            for (int r = 0; r < 15; ++r)
                if (CodeLength(kH264RunBeforeCodes[t][r]))
                    Fill(runBefore + 8 * (t + 1), 3, kH264RunBeforeCodes[t][r], uint8_t(r), nullptr);
        std::memset(runBefore + 8 * 7, 0xFF, 2048);
        for (int r = 0; r < 15; ++r)
            Fill(runBefore + 8 * 7, 11, kH264RunBeforeCodes[6][r], uint8_t(r), nullptr);
    }

    // Every `bits`-bit pattern starting with the code gets its entry: with
    // `lengths` the value and the length apart, else length << 4 | value.
    static void Fill(uint8_t* table, int bits, const char* code, uint8_t value, uint8_t* lengths)
    {
        int len = CodeLength(code);
        uint32_t v = CodeValue(code);
        for (uint32_t s = v << (bits - len); s < (v + 1) << (bits - len); ++s) {
            if (lengths) {
                table[s] = value;
                lengths[s] = uint8_t(len);
            } else {
                table[s] = uint8_t(len << 4 | value);
            }
        }
    }
};

}  // namespace

const H264DEC_CAVLC_LOOKUPS kH264CavlcTables = Lookups();
const H264DEC_CAVLC_LOOKUPS& kH264CavlcLookups = kH264CavlcTables;

namespace {

const H264DEC_CAVLC_LOOKUPS& kLookups = kH264CavlcTables;

}  // namespace

int H264DEC_ReadCoeffToken(H264DEC_BITSTREAM* bs, int nC, int* totalCoeff, int* trailingOnes)
{
    if (nC < 0)
        return H264DEC_ChromaDcToken(bs, totalCoeff, trailingOnes);
    if (nC >= 8) {
        uint32_t v = H264DEC_ReadBits(bs, 6);
        if (v == 3) {
            *totalCoeff = *trailingOnes = 0;
        } else {
            *totalCoeff = int(v >> 2) + 1;
            *trailingOnes = int(v & 3);
            if (*trailingOnes > *totalCoeff)
                return 0;
        }
        return 1;
    }
    const int k = nC < 2 ? 0 : nC < 4 ? 1 : 2;
    uint32_t w = H264DEC_PeekBits(bs, 32);
    int zeros = w ? __builtin_clz(w) : 32;
    if (zeros > 15)
        return 0;
    uint32_t next = (w << zeros << 1) >> 29;
    uint16_t e = kLookups.coeffToken[k][zeros][next];
    if (!e)
        return 0;
    H264DEC_SkipBits(bs, e >> 8);
    *totalCoeff = (e >> 2) & 63;
    *trailingOnes = e & 3;
    return 1;
}

int H264DEC_ChromaDcToken(H264DEC_BITSTREAM* bs, int* totalCoeff, int* trailingOnes)
{
    uint32_t p = H264DEC_PeekBits(bs, 8);
    int len = kLookups.chromaDcLength[p];
    if (!len)
        return 0;
    H264DEC_SkipBits(bs, len);
    *totalCoeff = kLookups.chromaDcToken[p] >> 2;
    *trailingOnes = kLookups.chromaDcToken[p] & 3;
    return 1;
}

int H264DEC_ReadTotalZeros(H264DEC_BITSTREAM* bs, int totalCoeff)
{
    uint8_t e = kLookups.totalZeros[totalCoeff - 1][H264DEC_PeekBits(bs, 9)];
    if (!e)
        return -1;
    H264DEC_SkipBits(bs, e >> 4);
    return e & 15;
}

int H264DEC_ChromaDcTotalZeros(H264DEC_BITSTREAM* bs, int totalCoeff)
{
    uint8_t e = kLookups.chromaDcTotalZeros[totalCoeff - 1][H264DEC_PeekBits(bs, 3)];
    if (!e)
        return -1;
    H264DEC_SkipBits(bs, e >> 4);
    return e & 15;
}

int H264DEC_ReadRunBefore(H264DEC_BITSTREAM* bs, int zerosLeft)
{
    const uint8_t e = zerosLeft > 6 ? kLookups.runBefore[8 * 7 + H264DEC_PeekBits(bs, 11)]
                                    : kLookups.runBefore[8 * zerosLeft + H264DEC_PeekBits(bs, 3)];
    if (e == 0xFF)
        return -1;
    H264DEC_SkipBits(bs, e >> 4);
    return e & 15;
}
