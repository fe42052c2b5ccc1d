// Bit reader of the motion-JPEG decoder: most significant bit first, position
// counted in bits from the start of the segment. For an entropy-coded segment
// it drops the zero byte behind every stuffed 0xFF as it reads, so the
// caller's buffer is never changed. Bytes past the readable end read as zero.
#pragma once
#include <cstdint>

namespace mjpeg {

class BitReader {
public:
    // start..end: the bytes that may be read. bitCount: bits from start to the
    // end of the picture's data, for the end checks of the scan decoder.
    void Init(const uint8_t* start, const uint8_t* end, uint32_t bitCount, bool unstuff)
    {
        next_ = start;
        end_ = end;
        unstuff_ = unstuff;
        buf_ = 0;
        bits_ = 0;
        pos_ = 0;
        count_ = bitCount;
    }

    // n from 1 to 25.
    uint32_t Peek(int n)
    {
        if (bits_ < n)
            Fill();
        return static_cast<uint32_t>(buf_ >> (64 - n));
    }

    void Skip(int n)
    {
        while (n > 32) {
            Skip(32);
            n -= 32;
        }
        if (bits_ < n)
            Fill();
        buf_ <<= n;
        bits_ -= n;
        pos_ += static_cast<uint32_t>(n);
    }

    uint32_t Read(int n)
    {
        const uint32_t v = Peek(n);
        Skip(n);
        return v;
    }

    uint32_t Position() const { return pos_; }
    uint32_t BitCount() const { return count_; }
    bool PastEnd() const { return pos_ > count_; }

    void AlignToByte()
    {
        const int rest = static_cast<int>((8 - (pos_ & 7)) & 7);
        if (rest)
            Skip(rest);
    }

private:
    void Fill()
    {
        while (bits_ <= 56) {
            uint32_t b = 0;
            if (next_ < end_) {
                b = *next_++;
                if (unstuff_ && b == 0xFF && next_ < end_ && *next_ == 0x00)
                    ++next_;
            }
            buf_ |= static_cast<uint64_t>(b) << (56 - bits_);
            bits_ += 8;
        }
    }

    const uint8_t* next_ = nullptr;
    const uint8_t* end_ = nullptr;
    bool unstuff_ = false;
    uint64_t buf_ = 0;
    int bits_ = 0;
    uint32_t pos_ = 0;
    uint32_t count_ = 0;
};

}  // namespace mjpeg
