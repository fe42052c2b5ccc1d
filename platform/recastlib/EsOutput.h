#pragma once
// The targets written by our own writers (transport and program streams):
// the elementary data FFmpeg's packets carry made whole for them (H.264 and
// MPEG-4 with their parameter sets in band, AAC behind ADTS headers), times
// in 90 kHz counts from a common lead, and the file with its write errors.
extern "C" {
#include <libavformat/avformat.h>
}
#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "StreamFilter.h"

namespace rcl {

class EsOutput {
public:
    EsOutput() = default;
    virtual ~EsOutput();
    EsOutput(const EsOutput&) = delete;
    EsOutput& operator=(const EsOutput&) = delete;

    // The output streams (video first, audio may be null) with their target
    // codes; copy tells a stream whose packets come straight from the source.
    // 0 or an RCL_ERR_ result.
    int32_t Open(const std::string& path, AVStream* video, int32_t videoCode, bool videoCopy, AVStream* audio,
                 int32_t audioCode, bool audioCopy);
    // A packet of one of the streams, times in tb. Negative on a write error.
    int Write(AVPacket* pkt, AVRational tb, AVStream* st);
    // Writes what the writer holds, then closes the file: 0, or negative when
    // a write failed.
    int Finish();
    // Closes the file as it stands: 0, or negative when a write failed.
    int Close();
    // Bytes written so far.
    uint64_t Bytes() const;

protected:
    // Where the output's times begin, in 90 kHz counts: room for the PCR's
    // lead and for decode times before the first presentation.
    static constexpr int64_t kTimeBase90k = 126000;

    // The writer's tracks made from the stream types; 0 or an RCL_ERR_ result.
    virtual int32_t Begin(uint32_t videoType, uint32_t audioType, std::vector<uint8_t>& out) = 0;
    // One access unit; video tells the track.
    virtual int32_t Pack(bool video, const uint8_t* data, size_t size, int64_t pts, int64_t dts, bool key,
                         std::vector<uint8_t>& out) = 0;
    // What the writer still holds, at the end of a complete output.
    virtual int32_t End(std::vector<uint8_t>&) { return 0; }

    AVStream* m_pVideo = nullptr;
    AVStream* m_pAudio = nullptr;
    int32_t m_nVideoCode = 0, m_nAudioCode = 0;
    // The streams are interleaved by presentation rather than decode time.
    bool m_bByShownTime = false;

private:
    // A packet held until the other stream has caught up with it.
    struct Held {
        AVPacket* pkt;
        AVRational tb;
        int64_t at; // decode time in 90 kHz counts
    };
    int Hold(AVStream* st, const AVPacket* pkt, AVRational tb);
    // Writes the held packets in decode-time order while both streams have
    // one (all of them when all is set).
    int Release(bool all);
    int Put(AVStream* st, AVPacket* pkt, AVRational tb);
    bool AddAdts(const AVStream* st, const AVPacket* pkt, std::vector<uint8_t>& out) const;
    int Flush();
    // Marks the output failed by the last write: AVERROR(ENOSPC) when the
    // disk is full, else AVERROR(EIO).
    int WriteError();
    // G.726 held in whole frames of its own, times in tb; last holds what
    // is left as a short frame.
    int HoldG726(const AVPacket* pkt, AVRational tb, bool last);

    FILE* m_pFile = nullptr;
    std::unique_ptr<StreamFilter> m_pVideoFilter;
    bool m_bAudioRaw = false; // AAC without ADTS headers
    bool m_bError = false;
    int m_nError = 0; // the first write failure
    std::vector<uint8_t> m_buf, m_payload;
    std::vector<uint8_t> m_g726Rest; // G.726 bytes short of a frame
    int64_t m_nG726RestPts = 0; // 90 kHz, the first byte's
    std::deque<Held> m_videoHeld, m_audioHeld;
};

} // namespace rcl
