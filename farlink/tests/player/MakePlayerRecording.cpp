// Fixture: the group-stream recording of the x264 clip (40-byte media header,
// then the groups) for the soft player, and FFmpeg's framemd5 of the clip.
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
    std::string clip = std::string(fixtures) + "/groupstream/clip.264";
    std::string out = std::string(fixtures) + "/farlink_player";
    mkdir(out.c_str(), 0755);
    gs::BuildOptions opt;
    gs::BuiltStream s = gs::BuildH264GroupStream(gs::SplitAccessUnits(gs::ReadFile(clip)), opt);
    if (s.stream.size() <= 40) {
        return 1;
    }
    FILE* f = std::fopen((out + "/clip.rec").c_str(), "wb");
    if (f == nullptr || std::fwrite(s.stream.data(), 1, s.stream.size(), f) != s.stream.size()) {
        return 1;
    }
    std::fclose(f);
    std::string cmd = "ffmpeg -nostdin -v error -threads 1 -i '" + clip + "' -f framemd5 -y '" + out + "/clip.md5'";
    return std::system(cmd.c_str()) == 0 ? 0 : 1;
}
