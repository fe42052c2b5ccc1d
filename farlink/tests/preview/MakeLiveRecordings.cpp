// Fixture: the live-view recording the simulated device streams. x264 at
// 704 x 576, 25 fps, 2 Mbit/s, a key picture every 50, no B pictures; packed
// as the maker's group stream (40-byte media header, then the groups), with
// FFmpeg's framemd5 of the elementary stream.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

#include "GroupStreamWriter.h"

int main()
{
    const char* fixtures = std::getenv("SUITE_FIXTURE_DIR");
    if (fixtures == nullptr) {
        return 1;
    }
    std::string out = std::string(fixtures) + "/farlink_live";
    mkdir(fixtures, 0755);
    mkdir(out.c_str(), 0755);
    const std::string es = out + "/nob.264";
    std::string make = "ffmpeg -nostdin -v error -f lavfi -i testsrc=size=704x576:rate=25 -frames:v 75 "
                       "-pix_fmt yuv420p -f yuv4mpegpipe - | x264 --quiet --threads 1 --bitrate 2000 "
                       "--keyint 50 --min-keyint 50 --no-scenecut --bframes 0 --demuxer y4m -o '" + es + "' - 2>/dev/null";
    if (std::system(make.c_str()) != 0) {
        return 1;
    }
    gs::BuildOptions opt;
    opt.width = 704;
    opt.height = 576;
    gs::BuiltStream s = gs::BuildH264GroupStream(gs::SplitAccessUnits(gs::ReadFile(es)), opt);
    if (s.stream.size() <= 40 || !gs::WriteFileBytes(out + "/nob.rec", s.stream)) {
        return 1;
    }
    std::string sums = "ffmpeg -nostdin -v error -threads 1 -i '" + es + "' -f framemd5 -y '" + out + "/nob.md5'";
    return std::system(sums.c_str()) == 0 ? 0 : 1;
}
