// AVI (RIFF) with H.264 video and G.711 or no audio into access units: a
// reader of our own that walks the chunks as the bytes arrive, takes the
// streams from the header list and the frames from the movie list.
#pragma once
#include <vector>

#include "input/AudioUnits.h"
#include "input/H264AccessUnits.h"
#include "input/IUnitSource.h"

namespace rmx {

class AviUnitSource : public IUnitSource {
public:
    AviUnitSource(const StreamHeader& header, IUnitSink* sink);
    bool Input(const uint8_t* data, uint32_t length) override;
    bool Restart() override;

private:
    struct AviStream {
        bool video = false;
        uint32_t codec = 0;   // video: CODEC_H264; audio: CODEC_PCMU or CODEC_PCMA, 0 left out
        uint32_t rate = 25, scale = 1;
        uint64_t frames = 0;  // video frames or audio bytes so far
    };
    bool Walk();
    void ReadHeaderList(const uint8_t* p, uint32_t n);
    bool Chunk(uint32_t id, const uint8_t* p, uint32_t n);

    StreamHeader m_header;
    IUnitSink* m_sink;
    Bytes m_buf;
    uint64_t m_skip = 0;     // bytes of a chunk passed over that are still to come
    bool m_riff = false;
    std::vector<AviStream> m_streams;
    H264AccessUnits m_video;
    AudioUnits m_audio;
    bool m_stopped = false;
};

} // namespace rmx
