// Test-only CABAC encoder written from the encoding process of the standard
// (clause 9.3.4: EncodeDecision, EncodeBypass, EncodeTerminate, EncodeFlush
// with PutBit's outstanding bits), and the binarizations of the syntax
// elements written out as bin strings, so the decoder's readers are checked
// against an independent statement of the same tables.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "h264/H264Cabac.h"

class H264CabacWriter {
public:
    H264CabacWriter() : state_(2 * kH264CabacContexts, 0) {}

    void InitContexts(int sliceType, int qp, int idc) { H264DEC_InitCabacContexts(state_.data(), sliceType, qp, idc); }
    uint8_t* State() { return state_.data(); }

    void Decision(int ctxIdx, int bin)
    {
        uint8_t* s = &state_[2 * ctxIdx];
        const uint32_t q = (range_ >> 6) & 3;
        const uint32_t lps = kH264RangeTabLps[s[0] * 8 + 4 + q];
        range_ -= lps;
        if (bin != s[1]) {
            low_ += range_;
            range_ = lps;
            if (s[0] == 0)
                s[1] = uint8_t(1 - s[1]);
            s[0] = kH264TransIdxLps[s[0]];
        } else if (s[0] < 62) {
            s[0] = uint8_t(s[0] + 1);
        }
        RenormE();
    }

    void Bypass(int bin)
    {
        low_ <<= 1;
        if (bin)
            low_ += range_;
        if (low_ >= 1024) {
            PutBit(1);
            low_ -= 1024;
        } else if (low_ < 512) {
            PutBit(0);
        } else {
            low_ -= 512;
            ++outstanding_;
        }
    }

    void Terminate(int bin)
    {
        range_ -= 2;
        if (bin) {
            low_ += range_;
            Flush();
        } else {
            RenormE();
        }
    }

    // Raw bits after a flush (pcm_alignment_zero_bit and samples), then the
    // engine starts again as at a slice start.
    void RawBits(int n, uint32_t v)
    {
        for (int i = n - 1; i >= 0; --i)
            bits_.push_back(uint8_t((v >> i) & 1));
    }
    void AlignZero()
    {
        while (bits_.size() % 8)
            bits_.push_back(0);
    }
    void Restart()
    {
        low_ = 0;
        range_ = 510;
        outstanding_ = 0;
        first_ = true;
    }

    size_t BitCount() const { return bits_.size(); }
    std::vector<uint8_t> Bytes() const
    {
        std::vector<uint8_t> out((bits_.size() + 7) / 8 + 8, 0);
        for (size_t i = 0; i < bits_.size(); ++i)
            out[i / 8] |= uint8_t(bits_[i] << (7 - i % 8));
        return out;
    }

    // A bin string such as "1101" with the contexts of its bins.
    void Bins(const std::string& s, const std::vector<int>& ctx)
    {
        for (size_t i = 0; i < s.size(); ++i)
            Decision(ctx[i < ctx.size() ? i : ctx.size() - 1], s[i] == '1');
    }

private:
    void PutBit(int b)
    {
        if (first_)
            first_ = false;
        else
            bits_.push_back(uint8_t(b));
        for (; outstanding_ > 0; --outstanding_)
            bits_.push_back(uint8_t(1 - b));
    }
    void RenormE()
    {
        while (range_ < 256) {
            if (low_ < 256) {
                PutBit(0);
            } else if (low_ >= 512) {
                low_ -= 512;
                PutBit(1);
            } else {
                low_ -= 256;
                ++outstanding_;
            }
            range_ <<= 1;
            low_ <<= 1;
        }
    }
    void Flush()
    {
        range_ = 2;
        RenormE();
        PutBit((low_ >> 9) & 1);
        RawBits(2, ((low_ >> 7) & 3) | 1);
    }

    std::vector<uint8_t> state_;
    std::vector<uint8_t> bits_;
    uint32_t low_ = 0;
    uint32_t range_ = 510;
    int outstanding_ = 0;
    bool first_ = true;
};

// ---- binarizations as the tables state them ------------------------------

inline const char* const kBMbType[23] = {"0",       "100",     "101",     "110000",  "110001",  "110010",
                                  "110011",  "110100",  "110101",  "110110",  "110111",  "111110",
                                  "1110000", "1110001", "1110010", "1110011", "1110100", "1110101",
                                  "1110110", "1110111", "1111000", "1111001", "111111"};
inline const char* const kBIntraPrefix = "111101";
inline const char* const kPMbType[4] = {"000", "011", "010", "001"};
inline const char* const kBSubType[13] = {"0",      "100",    "101",    "11000",  "11001", "11010", "11011",
                                   "111000", "111001", "111010", "111011", "11110", "11111"};
inline const char* const kPSubType[4] = {"1", "00", "011", "010"};

// Context of bin binIdx of a B mb_type string (offset 27).
inline int BMbTypeCtx(const std::string& s, size_t binIdx, int inc)
{
    if (binIdx == 0)
        return 27 + inc;
    if (binIdx == 1)
        return 27 + 3;
    if (binIdx == 2)
        return 27 + (s[1] != '0' ? 4 : 5);
    return 27 + 5;
}

inline void WriteString(H264CabacWriter& w, const std::string& s, const std::function<int(size_t)>& ctx)
{
    for (size_t i = 0; i < s.size(); ++i)
        w.Decision(ctx(i), s[i] == '1');
}

// Intra mb_type suffix bins after the I_NxN bin, for type 1..25 with the
// given context offsets: I slices use the prefix offset 3, P 17, B 32.
inline void WriteIntraTail(H264CabacWriter& w, int type, bool islice, int offset)
{
    if (type == 25) {
        // I_PCM: the engine is flushed, samples would follow, and it starts again.
        w.Terminate(1);
        w.AlignZero();
        w.RawBits(8, 0xA5);
        w.Restart();
        return;
    }
    w.Terminate(0);
    const int t = type - 1;
    const int mode = t % 4, chroma = (t / 4) % 3, luma = t >= 12;
    // binIdx 2.. of the whole string: luma, chroma != 0, [chroma == 2], mode bits.
    std::string bins;
    bins += luma ? '1' : '0';
    bins += chroma ? '1' : '0';
    if (chroma)
        bins += chroma == 2 ? '1' : '0';
    bins += (mode & 2) ? '1' : '0';
    bins += (mode & 1) ? '1' : '0';
    const bool b3 = chroma != 0;
    for (size_t k = 0; k < bins.size(); ++k) {
        const size_t binIdx = k + 2;
        int inc;
        if (islice) {
            static const int fixed[] = {0, 0, 3, 4};
            if (binIdx < 4)
                inc = fixed[binIdx];
            else if (binIdx == 4)
                inc = b3 ? 5 : 6;
            else if (binIdx == 5)
                inc = b3 ? 6 : 7;
            else
                inc = 7;
        } else {
            if (binIdx == 2)
                inc = 1;
            else if (binIdx == 3)
                inc = 2;
            else if (binIdx == 4)
                inc = b3 ? 2 : 3;
            else
                inc = 3;
        }
        w.Decision(offset + inc, bins[k] == '1');
    }
}

inline void WriteUnaryRef(H264CabacWriter& w, int v, int inc)
{
    for (int i = 0; i <= v; ++i) {
        const int ctx = i == 0 ? 54 + inc : i == 1 ? 58 : 59;
        w.Decision(ctx, i < v);
    }
}

inline void WriteMvd(H264CabacWriter& w, int base, int absSum, int v)
{
    const int inc0 = absSum < 3 ? 0 : absSum <= 32 ? 1 : 2;
    const int a = std::abs(v);
    const int prefix = std::min(a, 9);
    for (int i = 0; i < 9; ++i) {
        const int ctx = base + (i == 0 ? inc0 : std::min(i + 2, 6));
        if (i < prefix) {
            w.Decision(ctx, 1);
        } else {
            w.Decision(ctx, 0);
            break;
        }
    }
    if (a >= 9) {
        int suf = a - 9, k = 3;
        while (suf >= (1 << k)) {
            w.Bypass(1);
            suf -= 1 << k;
            ++k;
        }
        w.Bypass(0);
        while (k--)
            w.Bypass((suf >> k) & 1);
    }
    if (a)
        w.Bypass(v < 0);
}

inline void WriteQpDelta(H264CabacWriter& w, int v, int prevNonZero)
{
    const int k = v > 0 ? 2 * v - 1 : -2 * v;
    for (int i = 0; i <= k; ++i)
        w.Decision(i == 0 ? 60 + prevNonZero : i == 1 ? 62 : 63, i < k);
}

// Residual block by the syntax of clause 7.3.5.3.3 and the context rules of
// 9.3.3.1.3 (with the counters numDecodAbsLevelGt1 and Eq1 as stated there).
inline void WriteCoeffs(H264CabacWriter& w, int cat, bool field, const std::vector<int>& c)
{
    static const int catSig[5] = {0, 15, 29, 44, 47};
    static const int catLevel[5] = {0, 10, 20, 30, 39};
    const int n = int(c.size());
    int last = -1;
    for (int i = 0; i < n; ++i)
        if (c[i])
            last = i;
    for (int i = 0; i < n - 1; ++i) {
        int sig, lst;
        if (cat == 5) {
            sig = (field ? 436 : 402) + (field ? kH264Sig8x8Field[i] : kH264Sig8x8Frame[i]);
            lst = (field ? 451 : 417) + kH264Last8x8[i];
        } else {
            const int inc = cat == 3 ? std::min(i, 2) : i;
            sig = (field ? 277 : 105) + catSig[cat] + inc;
            lst = (field ? 338 : 166) + catSig[cat] + inc;
        }
        w.Decision(sig, c[i] != 0);
        if (c[i]) {
            w.Decision(lst, i == last);
            if (i == last)
                break;
        }
    }
    const int levelBase = cat == 5 ? 426 : 227 + catLevel[cat];
    int gt1 = 0, eq1 = 0;
    for (int i = last; i >= 0; --i) {
        if (!c[i])
            continue;
        const int a = std::abs(c[i]) - 1;
        w.Decision(levelBase + (gt1 ? 0 : std::min(4, 1 + eq1)), a > 0);
        if (a > 0) {
            const int later = levelBase + 5 + std::min(4 - (cat == 3 ? 1 : 0), gt1);
            const int prefix = std::min(a, 14);
            for (int k = 1; k < 14; ++k) {
                if (k < prefix) {
                    w.Decision(later, 1);
                } else {
                    w.Decision(later, prefix == 14);
                    break;
                }
            }
            if (a >= 14) {
                int suf = a - 14, k = 0;
                while (suf >= (1 << k)) {
                    w.Bypass(1);
                    suf -= 1 << k;
                    ++k;
                }
                w.Bypass(0);
                while (k--)
                    w.Bypass((suf >> k) & 1);
            }
        }
        w.Bypass(c[i] < 0);
        if (a == 0)
            ++eq1;
        else
            ++gt1;
    }
}

