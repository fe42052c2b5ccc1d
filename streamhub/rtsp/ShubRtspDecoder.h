#pragma once
// The RTSP request decoder: one per request, over the shared framing, with
// the raw copy of each request and the client's interleaved frames skipped.
#include "ShubMessageFraming.h"
#include "ShubRtspMessage.h"

struct SHUB_RtspFramingTraits {
    using Message = SHUB_RtspMessage;
    using Request = SHUB_RtspRequest;
    using Response = SHUB_RtspResponse;
    static constexpr const char* kResponseWord = "RTSP";
    // Method, URL and the version word; only what follows that is taken as
    // the version.
    static constexpr int kStartSplits = 3;
    static constexpr bool kRawText = true;
    // Clients send their RTCP reports as "$" frames on the connection.
    static constexpr bool kInterleaved = true;
};

using SHUB_RtspParseState = SHUB_ParseStateOf<SHUB_RtspFramingTraits>;

class SHUB_RtspRequestDecoder : public SHUB_MsgDecoder {
public:
    int32_t Decode(SHUB_ByteBuffer* input) override { return SHUB_DecodeFraming(&state_, input); }
    SHUB_RtspParseState* State() { return &state_; }
    SHUB_RtspMessage* Message() const { return state_.message; }
    int32_t Fault() const { return state_.fault; }

private:
    SHUB_RtspParseState state_;
};
