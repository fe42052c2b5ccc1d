// Program and transport streams into access units, over the engine's packet
// parser. A program stream without a stream map (FFmpeg writes none) gets one
// made from the media header before its first PES.
#pragma once
#include <memory>

#include "input/AudioUnits.h"
#include "input/H264AccessUnits.h"
#include "input/IUnitSource.h"
#include "input/Mpeg4Units.h"
#include "input/TimeUnwrap.h"
#include "splitter/PsDemux.h"

namespace rmx {

class PsTsUnitSource : public IUnitSource {
public:
    PsTsUnitSource(const StreamHeader& header, IUnitSink* sink);
    bool Input(const uint8_t* data, uint32_t length) override;
    bool Restart() override;

    static uint32_t CodecOfStreamType(uint32_t streamType);

private:
    bool Create();
    bool Run(const uint8_t* data, uint32_t length, bool keepTail);
    void InjectMap();
    static void OnUnitThunk(PSDMX_UNIT* unit, void* user);
    void OnUnit(const PSDMX_UNIT* unit);

    StreamHeader m_header;
    IUnitSink* m_sink;
    bool m_ts;
    Bytes m_work;
    PSDMX_PARAM m_param{};
    PSDMX_CONTEXT* m_ctx = nullptr;
    Bytes m_pending;          // bytes of an incomplete packet
    bool m_stopped = false;
    H264AccessUnits m_video;
    AudioUnits m_audio;
    Mpeg4Units m_mpeg4;
    TimeUnwrap m_ptsClock, m_dtsClock;
    uint32_t m_lastVideoPts = 0xFFFFFFFF;
    uint32_t m_videoType = 0;
    bool m_injected = false;
};

} // namespace rmx
