// Fixture: the live-view recording the simulated device streams. x264 at
// 704 x 576, 25 fps, 2 Mbit/s, a key picture every 50, no B pictures; packed
// as the maker's group stream (40-byte media header, then the groups), with
// FFmpeg's framemd5 of the elementary stream; and the same pictures with
// G.711 mu-law sound as FFmpeg's RTP packets with SSRC 0x55667788, recorded
// as they arrive on loopback (4-byte little-endian length, then the packet).
// Also the group stream encrypted under a stream key (nob-key.rec).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

#include "GroupStreamWriter.h"

int main(int argc, char** argv)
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
    // The same pictures with their video blocks encrypted under the stream key
    // the tests give a user.
    static const uint8_t kStreamKey[16] = {'F', 'a', 'r', 'l', 'i', 'n', 'k', 'L', 'i', 'v', 'e', 'K', 'e', 'y', '1', '6'};
    opt.key = kStreamKey;
    gs::BuiltStream locked = gs::BuildH264GroupStream(gs::SplitAccessUnits(gs::ReadFile(es)), opt);
    if (locked.stream.size() <= 40 || !gs::WriteFileBytes(out + "/nob-key.rec", locked.stream)) {
        return 1;
    }
    std::string sums = "ffmpeg -nostdin -v error -threads 1 -i '" + es + "' -f framemd5 -y '" + out + "/nob.md5'";
    if (std::system(sums.c_str()) != 0 || argc < 2) {
        return 1;
    }
    const std::string ulaw = out + "/nob.ul";
    std::string sound = "ffmpeg -nostdin -v error -y -f lavfi -i sine=frequency=300:sample_rate=8000:duration=3 -ac 1 "
                        "-f mulaw '" + ulaw + "'";
    if (std::system(sound.c_str()) != 0) {
        return 1;
    }
    std::string rtp = std::string("python3 '") + argv[1] + "' '" + out + "/nob.rtp' '" + out + "/nob.sdp' -- -re -framerate 25 -i '" +
                      es + "' -re -f mulaw -ar 8000 -ac 1 -i '" + ulaw + "' -map 0:v -c copy -ssrc 1432778632 -f rtp "
                      "'rtp://127.0.0.1:{port0}' -map 1:a -c:a pcm_mulaw -max_delay 0 -ssrc 1432778632 -f rtp "
                      "'rtp://127.0.0.1:{port1}'";
    return std::system(rtp.c_str()) == 0 ? 0 : 1;
}
