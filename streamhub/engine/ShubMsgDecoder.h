#pragma once
// Turns a connection's input into messages.
#include "ShubByteBuffer.h"

#include <cstdint>

class SHUB_MsgDecoder {
public:
    virtual ~SHUB_MsgDecoder() = default;
    // 0 a message is complete (what it used is gone from the input), 1 more
    // bytes are needed, anything else a protocol error.
    virtual int32_t Decode(SHUB_ByteBuffer* input) = 0;
};

// Every read becomes one message.
class SHUB_DefaultMsgDecoder : public SHUB_MsgDecoder {
public:
    int32_t Decode(SHUB_ByteBuffer* input) override;
    SHUB_ByteBuffer* Message() { return &message_; }

private:
    SHUB_ByteBuffer message_;
};
