// Test-only writer of H.264 syntax: builds NAL units bit by bit, for cases
// an encoder will not produce.
#pragma once
#include <cstdint>
#include <vector>

class H264BitWriter {
public:
    void u(int n, uint64_t v)
    {
        for (int i = n - 1; i >= 0; --i)
            bits_.push_back(uint8_t((v >> i) & 1));
    }
    void ue(uint64_t v)
    {
        uint64_t k = v + 1;
        int len = 0;
        while ((k >> len) > 1)
            ++len;
        u(len, 0);
        u(len + 1, k);
    }
    void se(int64_t v) { ue(v > 0 ? uint64_t(2 * v - 1) : uint64_t(-2 * v)); }
    void trailing()
    {
        u(1, 1);
        while (bits_.size() % 8)
            u(1, 0);
    }
    size_t size() const { return bits_.size(); }

    // Payload bytes as written (no emulation prevention).
    std::vector<uint8_t> bytes() const
    {
        std::vector<uint8_t> out((bits_.size() + 7) / 8, 0);
        for (size_t i = 0; i < bits_.size(); ++i)
            out[i / 8] |= uint8_t(bits_[i] << (7 - i % 8));
        return out;
    }

    // Annex B NAL unit: start code, header byte, payload with emulation
    // prevention inserted.
    std::vector<uint8_t> nal(int refIdc, int type, bool fourByteStart = true) const
    {
        std::vector<uint8_t> out;
        if (fourByteStart)
            out.push_back(0);
        out.insert(out.end(), {0, 0, 1, uint8_t((refIdc << 5) | type)});
        int zeros = 0;
        for (uint8_t b : bytes()) {
            if (zeros >= 2 && b <= 3) {
                out.push_back(3);
                zeros = 0;
            }
            out.push_back(b);
            zeros = b == 0 ? zeros + 1 : 0;
        }
        return out;
    }

private:
    std::vector<uint8_t> bits_;
};
