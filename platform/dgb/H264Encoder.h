#pragma once
// H.264 through libavcodec's libx264, tuned for live pictures: no B pictures, no
// look-ahead, an IDR picture with SPS and PPS in band every two seconds of
// capture time, rate control from the stream parameters.
#include "Dgb.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace dgb {

struct EncodedUnit {
    const uint8_t* data = nullptr;
    size_t length = 0;
    bool key = false;
};

class H264Encoder {
public:
    ~H264Encoder();
    // Returns 0 or DGB_ERR_ENCODER / DGB_ERR_MEMORY.
    int Open(const ENCODED_STREAM_PARA& para);
    // The picture to fill before Encode.
    AVFrame* Picture() { return m_frame; }
    // Encodes the picture taken at timeUs (microseconds); unit is valid until the
    // next call. False on an encoder failure; true with an empty unit when the
    // encoder gave nothing for this picture.
    bool Encode(int64_t timeUs, EncodedUnit& unit);
    void Close();

private:
    AVCodecContext* m_ctx = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
    int64_t m_firstUs = -1, m_lastPts = -1, m_lastKeyUs = 0;
    int64_t m_keyIntervalUs = 2000000;
    uint32_t m_fps = 25;
};

} // namespace dgb
