// RTP into access units, over the engine's RTP reassembler. Two framings:
// one bare packet per call (network tasks) or a recording's 4-byte
// little-endian length-prefixed records in blocks of any size (file tasks),
// told apart from the first data and kept. Without a session description the
// media are told apart by payload type: static ones by number (0 PCMU, 8 PCMA,
// 14 MPA), dynamic ones by the header's codecs and the payload's form.
#pragma once
#include <map>
#include <memory>

#include "input/AudioUnits.h"
#include "input/H264AccessUnits.h"
#include "input/IUnitSource.h"
#include "input/Mpeg4Units.h"
#include "input/TimeUnwrap.h"
#include "splitter/RtpDemux.h"

namespace rmx {

class RtpUnitSource : public IUnitSource {
public:
    RtpUnitSource(const StreamHeader& header, IUnitSink* sink);
    bool Input(const uint8_t* data, uint32_t length) override;
    bool Restart() override;

    enum class Framing { Unknown, Bare, Prefixed };
    // What a payload type carries: a payload name of the reassembler, or 0
    // when its packets are left out.
    uint32_t Classify(const uint8_t* packet, uint32_t length) const;

private:
    struct Stream {
        uint32_t name = 0;
        Bytes work;
        RTPDMX_CONTEXT* ctx = nullptr;
        TimeUnwrap clock{32};
        uint32_t lastTs = 0;
        bool haveTs = false;
        int64_t origin = 0;        // the stream's first time stamp, unwrapped
        RtpUnitSource* owner = nullptr;
    };
    static void OnUnitThunk(const RTPDMX_UNIT* unit, void* user);
    bool Packet(const uint8_t* p, uint32_t n);
    bool Unit(Stream& s, const RTPDMX_UNIT& u);

    StreamHeader m_header;
    IUnitSink* m_sink;
    Framing m_framing = Framing::Unknown;
    Bytes m_pending;           // prefixed framing: an incomplete record
    Bytes m_record;            // one record as the reassembler reads it
    std::map<uint32_t, std::unique_ptr<Stream>> m_streams; // by payload type
    H264AccessUnits m_video;
    Mpeg4Units m_mpeg4;
    AudioUnits m_audio;
    bool m_stopped = false;
};

} // namespace rmx
