#pragma once
// What a protocol handler receives and fills per call.
#include "ShubArrayList.h"
#include "ShubByteBuffer.h"

#include <cstdint>

class SHUB_MsgDecoder;

// A piece of output sent after a message's byte buffer without being copied
// into it; owned by its message.
class SHUB_MsgBlock {
public:
    virtual ~SHUB_MsgBlock() = default;
    virtual const void* Data() = 0;
    virtual int32_t Length() = 0;
};

// Connection ids are kept in the id lists as pointer-sized items.
inline void* SHUB_IdItem(uint32_t id) { return reinterpret_cast<void*>(static_cast<uintptr_t>(id)); }
inline uint32_t SHUB_ItemId(void* item) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(item)); }

class SHUB_OutMessage {
public:
    SHUB_OutMessage() = default;
    ~SHUB_OutMessage();
    SHUB_OutMessage(const SHUB_OutMessage&) = delete;
    SHUB_OutMessage& operator=(const SHUB_OutMessage&) = delete;

    SHUB_ByteBuffer* Buffer(); // made on first use
    SHUB_ByteBuffer* BufferIfAny() const { return buffer_; }
    int32_t AddBlock(SHUB_MsgBlock* block);
    SHUB_ArrayList* Blocks() const { return blocks_; }

    int32_t AddDestination(uint32_t id);
    SHUB_ArrayList* Destinations() const { return dests_; }
    SHUB_ArrayList* Delivered() const { return delivered_; }
    SHUB_ArrayList* Failed() const { return failed_; }
    int32_t DestinationCount() const { return dests_ ? dests_->Count() : 0; }
    // Moves id (whole 32 bits) from the destinations to the delivered or
    // failed ids. False when it was not a destination.
    bool MarkDelivered(uint32_t id) { return MoveId(id, &delivered_); }
    bool MarkFailed(uint32_t id) { return MoveId(id, &failed_); }

    // Byte buffer plus blocks.
    int64_t Length() const;

    // Set by the engine on output queued from outside the handlers.
    bool foreign = false;

private:
    bool MoveId(uint32_t id, SHUB_ArrayList** to);

    SHUB_ByteBuffer* buffer_ = nullptr;
    SHUB_ArrayList* blocks_ = nullptr;
    SHUB_ArrayList* dests_ = nullptr;
    SHUB_ArrayList* delivered_ = nullptr;
    SHUB_ArrayList* failed_ = nullptr;
};

class SHUB_OutputRecord {
public:
    explicit SHUB_OutputRecord(uint32_t fromId) : fromId_(fromId) {}
    ~SHUB_OutputRecord(); // deletes the messages it still holds
    SHUB_OutputRecord(const SHUB_OutputRecord&) = delete;
    SHUB_OutputRecord& operator=(const SHUB_OutputRecord&) = delete;

    uint32_t FromId() const { return fromId_; }
    // Made on first use, addressed to the from id and appended to the list.
    SHUB_OutMessage* Reply();
    int32_t AddMessage(SHUB_OutMessage* msg) { return messages_.Append(msg); }
    SHUB_ArrayList* Messages() { return &messages_; }
    int32_t AddClose(uint32_t id);
    SHUB_ArrayList* CloseList() const { return closeList_; }

    // Set by the engine: made outside the handlers; made by a start or
    // handle task (which hands the busy flag back); the handler's result
    // asks for the close.
    bool foreign = false;
    bool fromTask = false;
    bool closeFrom = false;

private:
    uint32_t fromId_;
    SHUB_OutMessage* reply_ = nullptr;
    SHUB_ArrayList messages_;
    SHUB_ArrayList* closeList_ = nullptr;
};

class SHUB_ConnContext {
public:
    SHUB_ConnContext();
    ~SHUB_ConnContext();
    SHUB_ConnContext(const SHUB_ConnContext&) = delete;
    SHUB_ConnContext& operator=(const SHUB_ConnContext&) = delete;

    SHUB_MsgDecoder* Decoder() const { return decoder_; }
    // Installs a decoder; the previous one is destroyed.
    void SetDecoder(SHUB_MsgDecoder* decoder);

    char peerAddress[32] = {};
    int32_t peerPort = 0;
    char localAddress[32] = {};

private:
    SHUB_MsgDecoder* decoder_;
};
