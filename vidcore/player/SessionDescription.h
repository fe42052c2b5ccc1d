// A stream opened with its session description (SDP text) instead of a
// media header: the media lines and payload mappings become a 40-byte media
// header of system format 4 (RTP) naming the codecs, the audio parameters
// and the payload types and clocks the RTP splitter is to use.
#pragma once
#include <cstdint>

enum : uint32_t { SDP_MEDIA_AUDIO = 0, SDP_MEDIA_VIDEO = 1, SDP_MAX_MEDIA = 2 };

struct SDP_MEDIA {
    uint32_t nKind;         // 0 audio, 1 video
    uint32_t nCodec;        // codec type code, 0 unknown
    uint32_t nPayloadType;
    uint32_t nClockRate;    // Hz
    uint32_t nChannels;     // 0 when the description gives none
    uint32_t nBitRate;      // bits per second, 0 when not given
};

struct SDP_SESSION {
    SDP_MEDIA stMedia[SDP_MAX_MEDIA];
    uint32_t nCount;        // media lines taken, 0..2
};

// Reads the first two audio or video media lines and their rtpmap and b=AS
// lines into a cleared session. 0x80000008 for a null text or session.
uint32_t ParseSdp(const char* text, uint32_t length, SDP_SESSION* session);

// The media header for a parsed session: "ZQWB", system format 4, the codec
// of each kind (a later medium of a kind replaces an earlier one), for audio
// the channels, 16 bits, sample rate and bit rate, and the RTP payload
// parameters in the reserved bytes.
void BuildHeaderFromSession(const SDP_SESSION& session, uint8_t header[40]);

// Steps 2 to 4 of opening a stream by its description: kind and the record's
// type must be 1 (else 0x80000004), the text present (else 0x80000008); then
// the text is parsed and the header built. length may be 0 or negative for a
// text ended by its zero byte.
uint32_t BuildHeaderFromSessionText(int32_t kind, int32_t infoType, const char* text, int32_t length,
                                    uint8_t header[40]);
