#pragma once
// The HTTP request decoder: one per request, over the shared framing.
#include "ShubHttpMessage.h"
#include "ShubMessageFraming.h"

struct SHUB_HttpFramingTraits {
    using Message = SHUB_HttpMessage;
    using Request = SHUB_HttpRequest;
    using Response = SHUB_HttpResponse;
    static constexpr const char* kResponseWord = "HTTP";
    // Method, URL, and the rest of the line is the version.
    static constexpr int kStartSplits = 2;
    static constexpr bool kRawText = false;
    static constexpr bool kInterleaved = false;
};

using SHUB_HttpParseState = SHUB_ParseStateOf<SHUB_HttpFramingTraits>;

class SHUB_HttpRequestDecoder : public SHUB_MsgDecoder {
public:
    int32_t Decode(SHUB_ByteBuffer* input) override { return SHUB_DecodeFraming(&state_, input); }
    SHUB_HttpParseState* State() { return &state_; }
    // The message being built or complete; null before its start line.
    SHUB_HttpMessage* Message() const { return state_.message; }
    // 0, or the status of the error reply for a request that broke a bound.
    int32_t Fault() const { return state_.fault; }

private:
    SHUB_HttpParseState state_;
};
