#pragma once
// The HTTP message layer between the connection engine and the server's
// inner HTTP handler: an adapter per connection turns each decoded request
// into a call of the inner handler and its response into the reply.
#include "ShubHandler.h"
#include "ShubHttpMessage.h"
#include "ShubRecords.h"

#include <cstdint>

// The inner handler interface that a server's HTTP handler implements.
class SHUB_HttpHandler {
public:
    virtual ~SHUB_HttpHandler() = default;
    // Fills the response's status, headers and body.
    virtual int32_t Handle(SHUB_HttpRequest* request, SHUB_HttpResponse* response) = 0;
    virtual void OnError(SHUB_OutputRecord* out) { (void)out; }
    virtual void OnTimeout(SHUB_OutputRecord* out) { (void)out; }
};

class SHUB_HttpHandlerFactory {
public:
    virtual ~SHUB_HttpHandlerFactory() = default;
    virtual SHUB_HttpHandler* CreateHandler() = 0;
};

// Owns one response; sent after the reply's byte buffer without a copy.
class SHUB_HttpResponseMsgBlock : public SHUB_MsgBlock {
public:
    explicit SHUB_HttpResponseMsgBlock(SHUB_HttpResponse* r) : response_(r) {}
    ~SHUB_HttpResponseMsgBlock() override { delete response_; }
    SHUB_HttpResponseMsgBlock(const SHUB_HttpResponseMsgBlock&) = delete;
    SHUB_HttpResponseMsgBlock& operator=(const SHUB_HttpResponseMsgBlock&) = delete;
    const void* Data() override { return response_->Body(); }
    int32_t Length() override { return response_->BodyLength(); }

private:
    SHUB_HttpResponse* response_;
};

class SHUB_HttpHandlerAdapter : public SHUB_Handler {
public:
    // Owns the inner handler.
    explicit SHUB_HttpHandlerAdapter(SHUB_HttpHandler* inner) : inner_(inner) {}
    ~SHUB_HttpHandlerAdapter() override { delete inner_; }
    SHUB_HttpHandlerAdapter(const SHUB_HttpHandlerAdapter&) = delete;
    SHUB_HttpHandlerAdapter& operator=(const SHUB_HttpHandlerAdapter&) = delete;

    // A fresh request decoder in the slot; 0, or -1 without memory.
    int32_t CreateDecoder(SHUB_ConnContext* ctx, SHUB_OutputRecord* out) override;
    // 0 keeps the connection after the reply, -1 closes it.
    int32_t HandleMessage(SHUB_ConnContext* ctx, SHUB_OutputRecord* out) override;
    void OnError(SHUB_OutputRecord* out) override { inner_->OnError(out); }
    void OnTimeout(SHUB_OutputRecord* out) override { inner_->OnTimeout(out); }
    void OnClose() override {}

private:
    SHUB_HttpHandler* inner_;
};

class SHUB_HttpHandlerAdapterFactory : public SHUB_HandlerFactory {
public:
    // Owns the wrapped factory.
    explicit SHUB_HttpHandlerAdapterFactory(SHUB_HttpHandlerFactory* inner) : inner_(inner) {}
    ~SHUB_HttpHandlerAdapterFactory() override { delete inner_; }
    SHUB_HttpHandlerAdapterFactory(const SHUB_HttpHandlerAdapterFactory&) = delete;
    SHUB_HttpHandlerAdapterFactory& operator=(const SHUB_HttpHandlerAdapterFactory&) = delete;

    // Null when no inner handler or no memory can be had.
    SHUB_Handler* CreateHandler() override;

private:
    SHUB_HttpHandlerFactory* inner_;
};

// The current UTC time as "%a, %d %b %Y %H:%M:%S GMT", whatever the locale.
void SHUB_HttpDate(char* out, size_t size);
