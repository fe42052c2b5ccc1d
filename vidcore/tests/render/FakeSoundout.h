// A recording stand-in of the SOUT_ functions: this test program's own
// definitions take the place of the library's.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct FakeSoundout {
    std::vector<std::string> log;
    // Results the fake gives for the calls that can be made to fail.
    int32_t failSetParam = 0;
    int32_t failInput = 0;
    int32_t failStop = 0;
    uint16_t volume = 0;
    std::vector<std::vector<uint8_t>> played;
    static FakeSoundout& Get();
    void Clear() { *this = FakeSoundout(); }
};
