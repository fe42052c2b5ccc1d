// Test-only CABAC encoder written from the encoding process of the standard
// (clause 9.3.4: EncodeDecision, EncodeBypass, EncodeTerminate, EncodeFlush
// with PutBit's outstanding bits), and the binarizations of the syntax
// elements written out as bin strings, so the decoder's readers are checked
// against an independent statement of the same tables.
#pragma once
#include <cstdint>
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
