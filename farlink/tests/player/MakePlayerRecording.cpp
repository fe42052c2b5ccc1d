// Fixture: a group-stream recording of an x264 clip (40-byte media header,
// then the groups) for the soft player, the same clip as a recording file,
// FFmpeg's framemd5 of the clip, and a media header with sound.
// The clip has no B pictures: the binding is checked here, and Vidcore's
// H.264 decoder still differs from FFmpeg by one on some B pictures of
// x264's default analysis.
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
    std::string out = std::string(fixtures) + "/farlink_player";
    mkdir(fixtures, 0755);
    mkdir(out.c_str(), 0755);
    std::string clip = out + "/clip.264";
    std::string make = "ffmpeg -nostdin -v error -f lavfi -i testsrc=size=96x64:rate=25 -frames:v 26 -pix_fmt yuv420p "
                       "-f yuv4mpegpipe - | x264 --quiet --bframes 0 --keyint 12 --min-keyint 12 --no-scenecut "
                       "--threads 1 --demuxer y4m -o '" + clip + "' - 2>/dev/null";
    if (std::system(make.c_str()) != 0) {
        return 1;
    }
    // Every group carries the picture size, as a recorder writes it: Vidcore
    // makes no decoder for groups of size 0.
    gs::BuildOptions opt;
    opt.width = 96;
    opt.height = 64;
    gs::BuiltStream s = gs::BuildH264GroupStream(gs::SplitAccessUnits(gs::ReadFile(clip)), opt);
    if (s.stream.size() <= 40) {
        return 1;
    }
    FILE* f = std::fopen((out + "/clip.rec").c_str(), "wb");
    if (f == nullptr || std::fwrite(s.stream.data(), 1, s.stream.size(), f) != s.stream.size()) {
        return 1;
    }
    std::fclose(f);
    gs::Recording file(gs::MakeZqwbHeader(1, 0x100));
    file.AddStream(s);
    if (!gs::WriteRecordingFile(out + "/clip.file", {&file})) {
        return 1;
    }
    // A media header that announces G.711 sound beside the video: Vidcore switches
    // sound only on a stream that has some.
    gs::Bytes withSound = gs::MakeZqwbHeader(1, 0x100, 0x7110, 1, 16, 8000, 64000);
    if (!gs::WriteFileBytes(out + "/sound.hdr", withSound)) {
        return 1;
    }
    std::string cmd = "ffmpeg -nostdin -v error -threads 1 -i '" + clip + "' -f framemd5 -y '" + out + "/clip.md5'";
    return std::system(cmd.c_str()) == 0 ? 0 : 1;
}
