// Writes the recordings Stitcher's window tests list and merge, into the
// folder given: three program streams of the maker of different lengths,
// numbers, clocks and times of day, and a recording of the maker's stream
// that holds sound only.
#include <cstdio>
#include <string>

#include "CliplibTestSupport.h"

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    const std::string dir = argv[1];
    gs::Recording audioOnly(gs::MakeZqwbHeader(1, 0x100, 0x7110, 1, 16, 8000, 64000));
    for (uint32_t i = 0; i < 50; ++i)
        audioOnly.AddAudioGroup(gs::kRecorderClock + i * 5, 36000000 + i * 80, 1, 640);
    const bool ok = gs::WriteFileBytes(dir + "/ps-1.mpg", cl::PsBytes(60, 1000, 45000, 36000000)) &&
                    gs::WriteFileBytes(dir + "/ps-2.mpg", cl::PsBytes(90, 70000, 900000, 36060000)) &&
                    gs::WriteFileBytes(dir + "/ps-3.mpg", cl::PsBytes(45, 300, 4500, 40000000)) &&
                    gs::WriteFileBytes(dir + "/audio-only.mp4", audioOnly.bytes());
    if (!ok)
        std::fprintf(stderr, "cannot write the recordings into %s\n", dir.c_str());
    return ok ? 0 : 1;
}
