#pragma once
// RTSP messages: requests as the decoder builds them (with the raw copy the
// publish session reads), responses as the session fills them.
#include "ShubMessageCore.h"

#include <cstring>
#include <memory>

class SHUB_RtspMessage : public SHUB_MessageCore {
protected:
    explicit SHUB_RtspMessage(int32_t kind) : SHUB_MessageCore(kind, "RTSP/1.0") {}
};

class SHUB_RtspRequest : public SHUB_RequestOf<SHUB_RtspMessage> {
public:
    static constexpr size_t kRawSize = 4096;

    // This request's own bytes, from its start line to the end of its body;
    // a longer request keeps its first 4095 bytes. Always NUL-terminated.
    const char* RawText() const { return raw_ ? raw_.get() : ""; }
    int32_t RawTextLength() const { return static_cast<int32_t>(rawLength_); }
    void SetRawText(int32_t length, const void* bytes)
    {
        rawLength_ = 0;
        AppendRawText(bytes, length > 0 ? static_cast<size_t>(length) : 0);
    }
    void AppendRawText(const void* bytes, size_t n)
    {
        if (!bytes)
            return;
        if (!raw_)
            raw_.reset(new char[kRawSize]());
        size_t room = kRawSize - 1 - rawLength_;
        if (n > room)
            n = room;
        memcpy(raw_.get() + rawLength_, bytes, n);
        rawLength_ += n;
        raw_[rawLength_] = 0;
    }

private:
    std::unique_ptr<char[]> raw_;
    size_t rawLength_ = 0;
};

class SHUB_RtspResponse : public SHUB_ResponseOf<SHUB_RtspMessage> {
public:
    // The connection that carries the request (slot in the low 16 bits, its
    // generation in the high 16).
    uint32_t ConnectionId() const { return connectionId_; }
    void SetConnectionId(uint32_t id) { connectionId_ = id; }
    // The local address of that connection, as dotted text.
    const char* LocalAddress() const { return local_; }
    void SetLocalAddress(const char* text) { SHUB_RequestOf<SHUB_RtspMessage>::CopyCut(local_, sizeof local_, text); }

private:
    uint32_t connectionId_ = 0;
    char local_[32] = {};
};
