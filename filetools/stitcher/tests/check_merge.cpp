// Checks a file Stitcher merged against its sources, as the Cliplib tests
// check their merges: check_merge <output> <source>...
// Prints what it found, one line each, and exits 0 only when ffprobe reads
// an MP4 holding the sum of the sources' pictures at times one frame apart,
// and FFmpeg decodes the sources' pictures in a row without an error line.
#include <cmath>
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
        const std::string src = argv[i];
        const bool ts = src.size() > 3 && src.compare(src.size() - 3, 3, ".ts") == 0;
        const std::vector<std::string> m = cl::Decode(src, ts).md5;
        frames += (int)m.size();
        md5.insert(md5.end(), m.begin(), m.end());
    }
    const bool mp4 = cl::FormatName(out).find("mp4") != std::string::npos;
    const std::vector<double> pts = cl::FrameTimes(out);
    bool rising = !pts.empty();
    for (size_t i = 1; i < pts.size(); ++i)
        rising = rising && std::fabs(pts[i] - pts[i - 1] - 0.04) < 0.0015;
    const cl::Decoded d = cl::DecodeFile(out);
    std::printf("sources %d\nmp4 %d\nprobe %zu\nrising %d\ndecoded-equal %d\nerrors [%s]\n", frames, mp4 ? 1 : 0,
                pts.size(), rising ? 1 : 0, d.md5 == md5 ? 1 : 0, d.errors.c_str());
    const bool ok = mp4 && pts.size() == (size_t)frames && rising && d.md5 == md5 && d.errors.empty();
    return ok ? 0 : 1;
}
