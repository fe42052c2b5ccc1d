// Writes test bitstreams most significant bit first.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace mpeg2test {

struct BitWriter {
    std::vector<uint8_t> bytes;
    int used = 0;  // bits used in the last byte

    void Put(uint32_t value, int n)
    {
        for (int i = n - 1; i >= 0; --i) {
            if (used == 0)
                bytes.push_back(0);
            bytes.back() |= uint8_t(((value >> i) & 1) << (7 - used));
            used = (used + 1) & 7;
        }
    }
    // A code written as the standard prints it, spaces allowed.
    void Code(const std::string& bits)
    {
        for (char c : bits)
            if (c == '0' || c == '1')
                Put(uint32_t(c - '0'), 1);
    }
    void Align()
    {
        used = 0;
    }
    void StartCode(uint8_t code)
    {
        Align();
        bytes.insert(bytes.end(), {0, 0, 1, code});
    }
};

}  // namespace mpeg2test
