#pragma once
// What a protocol layer gives the engine: a handler per connection, made by
// a factory, and a completion handler per engine run.
#include "ShubRecords.h"

#include <cstdint>

class SHUB_Handler {
public:
    virtual ~SHUB_Handler() = default;
    // Once at the start: installs the decoder; non-zero closes the
    // connection once the record is delivered.
    virtual int32_t CreateDecoder(SHUB_ConnContext* ctx, SHUB_OutputRecord* out) = 0;
    // Once per decoded message; non-zero closes after the reply.
    virtual int32_t HandleMessage(SHUB_ConnContext* ctx, SHUB_OutputRecord* out) = 0;
    virtual void OnError(SHUB_OutputRecord* out) = 0;
    virtual void OnTimeout(SHUB_OutputRecord* out) = 0;
    virtual void OnClose() = 0;
};

class SHUB_CompletionHandler {
public:
    virtual ~SHUB_CompletionHandler() = default;
    // The message is done for every destination; the handler owns it now.
    virtual void OnMessageDone(SHUB_OutMessage* msg) = 0;
};

class SHUB_DefaultCompletionHandler : public SHUB_CompletionHandler {
public:
    void OnMessageDone(SHUB_OutMessage* msg) override { delete msg; }
};

class SHUB_HandlerFactory {
public:
    virtual ~SHUB_HandlerFactory() = default;
    virtual SHUB_Handler* CreateHandler() = 0;
    virtual SHUB_CompletionHandler* CreateCompletionHandler() { return new SHUB_DefaultCompletionHandler; }
};
