// Writes a plain program stream of an H.264 stream and ADTS AAC frames with
// the engine's own packer: the HLS and DASH tests' recording with AAC, which
// FFmpeg's program-stream writer does not take.
//   make_ps_aac VIDEO.h264 AUDIO.adts OUT.mpg
#include "GroupStreamWriter.h"
#include "PsRecordingWriter.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 4) {
        fprintf(stderr, "usage: %s VIDEO.h264 AUDIO.adts OUT.mpg\n", argv[0]);
        return 2;
    }
    gs::Bytes video = gs::ReadFile(argv[1]), audio = gs::ReadFile(argv[2]);
    std::vector<gs::AccessUnit> aus = gs::SplitAccessUnits(video);
    gs::PsRecordingOptions o;
    o.mark = false;
    o.width = 160;
    o.height = 120;
    o.audioType = 0x0F; // AAC with ADTS headers
    o.audioCodec = 0x2001;
    o.sampleRate = 32000;
    o.bitRate = 48000;
    o.audioFrameMs = 32; // 1,024 samples at 32 kHz
    // Each ADTS frame's length from its own header.
    for (size_t at = 0; at + 7 <= audio.size();) {
        if (audio[at] != 0xFF || (audio[at + 1] & 0xF0) != 0xF0) {
            fprintf(stderr, "no ADTS frame at %zu\n", at);
            return 1;
        }
        uint32_t len = (uint32_t)(audio[at + 3] & 3) << 11 | (uint32_t)audio[at + 4] << 3 | audio[at + 5] >> 5;
        if (len < 7 || at + len > audio.size())
            break;
        o.audioFrameSizes.push_back(len);
        at += len;
    }
    if (aus.empty() || o.audioFrameSizes.empty()) {
        fprintf(stderr, "no pictures or no audio frames\n");
        return 1;
    }
    gs::Bytes ps = gs::BuildPsRecording(aus, &audio, o);
    FILE* f = ps.empty() ? nullptr : fopen(argv[3], "wb");
    if (!f || fwrite(ps.data(), 1, ps.size(), f) != ps.size() || fclose(f) != 0) {
        fprintf(stderr, "cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
