#pragma once
// The transport-stream target: the shared TS writer with the stream types of
// the pre-record repackagers, fed with the elementary data FFmpeg's packets
// carry (H.264 and MPEG-4 with their parameter sets in band, AAC behind ADTS
// headers), times in 90 kHz counts.
extern "C" {
#include <libavcodec/bsf.h>
#include <libavformat/avformat.h>
}
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "writers/TsWriter.h"

namespace rcl {

class TsOutput {
public:
    TsOutput() = default;
    ~TsOutput();
    TsOutput(const TsOutput&) = delete;
    TsOutput& operator=(const TsOutput&) = delete;

    // The output streams (video first, audio may be null) with their target
    // codes; copy tells a stream whose packets come straight from the source.
    // 0 or an RCL_ERR_ result.
    int32_t Open(const std::string& path, AVStream* video, int32_t videoCode, bool videoCopy, AVStream* audio,
                 int32_t audioCode, bool audioCopy);
    // A packet of one of the streams, times in tb. Negative on a write error.
    int Write(AVPacket* pkt, AVRational tb, AVStream* st);
    // Flushes and closes the file: 0, or negative when a write failed.
    int Close();
    // Bytes written so far.
    uint64_t Bytes() const;

private:
    int Put(size_t track, AVStream* st, AVPacket* pkt, AVRational tb);
    bool AddAdts(const AVStream* st, const AVPacket* pkt, std::vector<uint8_t>& out) const;

    FILE* m_pFile = nullptr;
    std::unique_ptr<rmxw::TsWriter> m_pWriter;
    AVStream* m_pVideo = nullptr;
    AVStream* m_pAudio = nullptr;
    size_t m_nAudioTrack = 1;
    AVBSFContext* m_pVideoBsf = nullptr;
    bool m_bAudioRaw = false;   // AAC without ADTS headers
    bool m_bError = false;
    int64_t m_nPacketsSinceTables = 0;
    std::vector<uint8_t> m_buf, m_payload;
};

} // namespace rcl
