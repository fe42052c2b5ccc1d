// Code tables of the level-20 macroblock syntax and the run-level reader.
#include "orv264/Orv264Level20Tables.h"

#include "h264/H264Bitstream.h"

const uint8_t kOrvModePair[36][2] = {
    {0, 0}, {1, 0}, {0, 1}, {0, 2}, {1, 1}, {2, 0}, {3, 0}, {2, 1}, {1, 2}, {0, 3}, {0, 4}, {1, 3},
    {2, 2}, {3, 1}, {4, 0}, {5, 0}, {4, 1}, {3, 2}, {2, 3}, {1, 4}, {0, 5}, {1, 5}, {2, 4}, {3, 3},
    {4, 2}, {5, 1}, {5, 2}, {4, 3}, {3, 4}, {2, 5}, {3, 5}, {4, 4}, {5, 3}, {5, 4}, {4, 5}, {5, 5}};

// The first index is the top value plus one, so that -1 lands on row 0.
const uint8_t kOrvModeContext[7][7][6] = {
    // top -1
    {{0, 0, 0, 0, 0, 0}, {0, 4, 5, 0, 0, 0}, {0, 4, 5, 0, 0, 0}, {0, 4, 5, 0, 0, 0},
     {0, 4, 5, 0, 0, 0}, {4, 0, 5, 0, 0, 0}, {5, 0, 4, 0, 0, 0}},
    // top 0
    {{0, 2, 1, 0, 0, 0}, {0, 4, 1, 3, 5, 2}, {0, 1, 4, 3, 2, 5}, {0, 1, 2, 3, 4, 5},
     {3, 0, 4, 1, 5, 2}, {4, 0, 3, 5, 1, 2}, {5, 4, 0, 3, 1, 2}},
    // top 1
    {{1, 0, 2, 0, 0, 0}, {1, 0, 4, 3, 2, 5}, {1, 0, 2, 4, 3, 5}, {1, 0, 2, 3, 4, 5},
     {3, 1, 0, 4, 2, 5}, {4, 0, 1, 5, 3, 2}, {0, 1, 5, 4, 3, 2}},
    // top 2
    {{2, 0, 1, 0, 0, 0}, {2, 3, 0, 4, 1, 5}, {2, 0, 3, 1, 4, 5}, {2, 1, 0, 3, 4, 5},
     {2, 3, 1, 0, 5, 4}, {2, 4, 0, 3, 5, 1}, {2, 0, 1, 4, 5, 3}},
    // top 3
    {{0, 1, 2, 0, 0, 0}, {3, 0, 4, 2, 1, 5}, {0, 3, 2, 1, 4, 5}, {3, 0, 2, 1, 4, 5},
     {3, 0, 4, 2, 1, 5}, {4, 3, 0, 5, 1, 2}, {5, 3, 0, 4, 1, 2}},
    // top 4
    {{0, 1, 2, 0, 0, 0}, {0, 4, 3, 1, 5, 2}, {0, 4, 1, 3, 2, 5}, {0, 4, 2, 1, 3, 5},
     {4, 0, 3, 5, 1, 2}, {4, 0, 3, 5, 1, 2}, {4, 5, 0, 3, 1, 2}},
    // top 5
    {{0, 1, 2, 0, 0, 0}, {0, 4, 3, 5, 1, 2}, {0, 1, 4, 3, 5, 2}, {0, 1, 3, 2, 4, 5},
     {3, 0, 5, 4, 1, 2}, {4, 0, 5, 3, 1, 2}, {5, 0, 4, 1, 3, 2}},
};

// Indexed by the prefix length L and then by info >> 1. Row L uses 2^(L-1) entries, and row 0 is
// empty because L = 0 ends the block before any lookup.
const OrvRunLevel kOrvInterShort[5][8] = {
    {},
    {{0, 1}},
    {{1, 1}, {2, 1}},
    {{0, 2}, {3, 1}, {4, 1}, {5, 1}},
    {{0, 3}, {1, 2}, {2, 2}, {6, 1}, {7, 1}, {8, 1}, {9, 1}, {0, 4}},
};
const OrvRunLevel kOrvIntraShort[5][8] = {
    {},
    {{0, 1}},
    {{1, 1}, {0, 2}},
    {{2, 1}, {0, 3}, {0, 4}, {0, 5}},
    {{3, 1}, {4, 1}, {1, 2}, {1, 3}, {0, 6}, {0, 7}, {0, 8}, {0, 9}},
};
const OrvRunLevel kOrvChromaDcShort[3][2] = {{}, {{0, 1}}, {{0, 2}, {1, 1}}};
// For each run, the highest level the matching short table holds, so that long codes carry on just
// above it. Run 0 reaches level 4 in kOrvInterShort, and its first long code gives 5. A change to
// a short table must be matched here.
const uint8_t kOrvR1[16] = {4, 2, 2, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0};
const uint8_t kOrvR2[8] = {9, 3, 1, 1, 1, 0, 0, 0};
const uint8_t kOrvR3[4] = {2, 1, 0, 0};

const uint8_t kOrvZigzag4x4[16] = {0, 4, 1, 2, 5, 8, 12, 9, 6, 3, 7, 10, 13, 14, 11, 15};
const uint8_t kOrvDoubleScan[2][8] = {{0, 4, 8, 9, 10, 12, 13, 14}, {1, 2, 5, 6, 3, 7, 11, 15}};
// The eight lists together name each of the 64 positions exactly once, as do the four lists of
// kOrvInter8x8Runs. An edit must keep this, or one position is lost and another is written twice.
const uint8_t kOrvIntra8x8Groups[4][2][8] = {
    {{0, 17, 40, 41, 42, 50, 44, 53}, {1, 3, 12, 20, 14, 29, 31, 39}},
    {{8, 18, 33, 48, 35, 57, 52, 54}, {2, 4, 5, 27, 7, 37, 38, 47}},
    {{16, 25, 26, 56, 36, 58, 59, 61}, {9, 11, 6, 28, 15, 30, 45, 55}},
    {{24, 32, 34, 49, 43, 51, 60, 62}, {10, 19, 13, 21, 22, 23, 46, 63}},
};
const uint8_t kOrvInter8x8Runs[4][16] = {
    {0, 9, 10, 18, 33, 5, 27, 56, 28, 15, 43, 51, 23, 52, 46, 61},
    {8, 16, 3, 25, 26, 6, 34, 49, 21, 22, 50, 44, 31, 59, 39, 62},
    {1, 24, 4, 32, 19, 13, 41, 42, 14, 29, 57, 37, 38, 60, 47, 55},
    {2, 17, 11, 40, 12, 20, 48, 35, 7, 36, 58, 30, 45, 53, 54, 63},
};

// A code is L zeros, a one and L info bits, the lowest of which is the sign. Returns 0 at the end
// of the block and then leaves *run and *level untouched.
int ORV264_ReadRunLevel(H264DEC_BITSTREAM* bs, OrvRunLevelCode code, int* run, int* level)
{
    const uint32_t w = H264DEC_PeekBits(bs, 32);
    // A prefix beyond 16 zeros is no code of a well-formed stream; it ends the block.
    const int L = w ? __builtin_clz(w) : 32;
    // __builtin_clz is undefined for 0, so an all-zero window counts as 32, and the skip is capped
    // at the 32 bits peeked.
    if (L > 16) {
        H264DEC_SkipBits(bs, L > 31 ? 32 : L + 1);
        return 0;
    }
    H264DEC_SkipBits(bs, L + 1);
    // A lone 1 bit is the end-of-block code.
    if (L == 0)
        return 0;
    const uint32_t info = H264DEC_ReadBits(bs, L);
    const int negative = int(info & 1);
    int r, m;
    switch (code) {
    case ORV_CODE_INTER:
        if (L <= 4) {
            r = kOrvInterShort[L][info >> 1].run;
            m = kOrvInterShort[L][info >> 1].level;
        } else {
            r = int((info >> 1) & 15);
            // L = 6 with info 100011 in binary: run 1, level 2 + 2 + 1 = 5, and the set low bit
            // makes it -5.
            m = (1 << (L - 5)) + kOrvR1[r] + int(info >> 5);
        }
        break;
    case ORV_CODE_INTRA:
        if (L <= 4) {
            r = kOrvIntraShort[L][info >> 1].run;
            m = kOrvIntraShort[L][info >> 1].level;
        } else {
            r = int((info >> 1) & 7);
            // Three run bits leave one more bit for the level than in the inter case. L = 5 with
            // info 10010 in binary gives run 1 and level 2 + 3 + 1 - 1 = 5.
            m = (1 << (L - 4)) + kOrvR2[r] + int(info >> 4) - 1;
        }
        break;
    default:
        if (L <= 2) {
            r = kOrvChromaDcShort[L][info >> 1].run;
            m = kOrvChromaDcShort[L][info >> 1].level;
        } else {
            r = int((info >> 1) & 3);
            // L = 3 with info 010 in binary gives run 1 and level 1 + 1 + 0 = 2, one above the
            // short table's level for that run.
            m = (1 << (L - 3)) + kOrvR3[r] + int(info >> 3);
        }
        break;
    }
    *run = r;
    *level = negative ? -m : m;
    return 1;
}
