// Checks a program stream Stitcher merged against its sources, as the
// Cliplib tests check their merges: check_merge <output> <source>...
// Prints what it found, one line each, and exits 0 only when the engine reads
// the sum of the sources' pictures, ffprobe sees as many with rising times,
// and FFmpeg decodes the sources' pictures in a row without an error line.
#include <cstdio>
#include <string>
#include <vector>

#include "CliplibTestSupport.h"

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    const std::string out = argv[1];
    int frames = 0;
    std::vector<std::string> md5;
    for (int i = 2; i < argc; ++i) {
        frames += cl::ReadWithEngine(argv[i]).video;
        const std::vector<std::string> m = cl::Decode(argv[i]).md5;
        md5.insert(md5.end(), m.begin(), m.end());
    }
    const cl::FileFrames merged = cl::ReadWithEngine(out);
    const std::vector<double> pts = cl::ProbeVideoTimes(out);
    bool rising = !pts.empty();
    for (size_t i = 1; i < pts.size(); ++i)
        rising = rising && pts[i] > pts[i - 1];
    const cl::Decoded d = cl::Decode(out);
    std::printf("sources %d\nengine %d\nprobe %zu\nrising %d\ndecoded-equal %d\nerrors [%s]\n", frames,
                merged.video, pts.size(), rising ? 1 : 0, d.md5 == md5 ? 1 : 0, d.errors.c_str());
    const bool ok = merged.opened && merged.video == frames && pts.size() == (size_t)frames && rising &&
                    d.md5 == md5 && md5.size() == (size_t)frames && d.errors.empty();
    return ok ? 0 : 1;
}
