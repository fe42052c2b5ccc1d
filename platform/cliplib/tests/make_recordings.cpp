// Writes the recordings that tests of Cliplib's callers merge: two of the
// maker's stream and two program streams of the maker, cut from the 10 s
// x264 fixture, into the folder given.
#include <cstdio>
#include <string>

#include "CliplibTestSupport.h"

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    const std::string dir = argv[1];
    bool ok = gs::WriteFileBytes(dir + "/maker-a.mp4", cl::MakerBytes(50, 5000, gs::kRecorderClock)) &&
              gs::WriteFileBytes(dir + "/maker-b.mp4", cl::MakerBytes(75, 100, 64000)) &&
              gs::WriteFileBytes(dir + "/ps-a.mpg", cl::PsBytes(60, 1000, 45000, 36000000)) &&
              gs::WriteFileBytes(dir + "/ps-b.mpg", cl::PsBytes(250, 9000, 900000, 36060000));
    if (!ok)
        std::fprintf(stderr, "cannot write the recordings into %s\n", dir.c_str());
    return ok ? 0 : 1;
}
