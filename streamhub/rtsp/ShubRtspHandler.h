#pragma once
// The RTSP message layer between the connection engine and the server's
// inner RTSP handler. The reply is the status line followed by the body the
// session wrote, which holds its own header block.
#include "ShubHandler.h"
#include "ShubRecords.h"
#include "ShubRtspMessage.h"

#include <cstdint>

class SHUB_RtspHandler {
public:
    virtual ~SHUB_RtspHandler() = default;
    // Fills the response; its result is not used.
    virtual int32_t Handle(SHUB_RtspRequest* request, SHUB_RtspResponse* response) = 0;
    // Log "rtsp handler error" and "rtsp handler timeout" at level 6.
    virtual void OnError(SHUB_OutputRecord* out);
    virtual void OnTimeout(SHUB_OutputRecord* out);
    // The connection has closed; the handler is destroyed after it.
    virtual void OnClose() {}
};

class SHUB_RtspHandlerFactory {
public:
    virtual ~SHUB_RtspHandlerFactory() = default;
    virtual SHUB_RtspHandler* CreateHandler() = 0;
};

class SHUB_RtspResponseMsgBlock : public SHUB_MsgBlock {
public:
    explicit SHUB_RtspResponseMsgBlock(SHUB_RtspResponse* r) : response_(r) {}
    ~SHUB_RtspResponseMsgBlock() override { delete response_; }
    SHUB_RtspResponseMsgBlock(const SHUB_RtspResponseMsgBlock&) = delete;
    SHUB_RtspResponseMsgBlock& operator=(const SHUB_RtspResponseMsgBlock&) = delete;
    const void* Data() override { return response_->Body(); }
    int32_t Length() override { return response_->BodyLength(); }

private:
    SHUB_RtspResponse* response_;
};

class SHUB_RtspHandlerAdapter : public SHUB_Handler {
public:
    explicit SHUB_RtspHandlerAdapter(SHUB_RtspHandler* inner) : inner_(inner) {}
    ~SHUB_RtspHandlerAdapter() override { delete inner_; }
    SHUB_RtspHandlerAdapter(const SHUB_RtspHandlerAdapter&) = delete;
    SHUB_RtspHandlerAdapter& operator=(const SHUB_RtspHandlerAdapter&) = delete;

    int32_t CreateDecoder(SHUB_ConnContext* ctx, SHUB_OutputRecord* out) override;
    // 0: the connection stays open after every handled request; -1 for a
    // response, a missing message or a request the framing refused.
    int32_t HandleMessage(SHUB_ConnContext* ctx, SHUB_OutputRecord* out) override;
    void OnError(SHUB_OutputRecord* out) override { inner_->OnError(out); }
    void OnTimeout(SHUB_OutputRecord* out) override { inner_->OnTimeout(out); }
    void OnClose() override { inner_->OnClose(); }

private:
    SHUB_RtspHandler* inner_;
};

class SHUB_RtspHandlerAdapterFactory : public SHUB_HandlerFactory {
public:
    explicit SHUB_RtspHandlerAdapterFactory(SHUB_RtspHandlerFactory* inner) : inner_(inner) {}
    ~SHUB_RtspHandlerAdapterFactory() override { delete inner_; }
    SHUB_RtspHandlerAdapterFactory(const SHUB_RtspHandlerAdapterFactory&) = delete;
    SHUB_RtspHandlerAdapterFactory& operator=(const SHUB_RtspHandlerAdapterFactory&) = delete;

    SHUB_Handler* CreateHandler() override;

private:
    SHUB_RtspHandlerFactory* inner_;
};
