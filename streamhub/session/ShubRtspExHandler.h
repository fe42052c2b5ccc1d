#pragma once
// The RTSP server's inner handler: leads each request of one connection to
// the publish it names.
#include "ShubPublishTable.h"
#include "ShubRtspHandler.h"

#include <cstdint>
#include <vector>

class SHUB_RtspExHandler : public SHUB_RtspHandler {
public:
    SHUB_RtspExHandler() = default;
    // A connection freed without its close (the server stopping) leaves no
    // records behind either: the next run reuses connection ids.
    ~SHUB_RtspExHandler() override { OnClose(); }
    SHUB_RtspExHandler(const SHUB_RtspExHandler&) = delete;
    SHUB_RtspExHandler& operator=(const SHUB_RtspExHandler&) = delete;
    int32_t Handle(SHUB_RtspRequest* request, SHUB_RtspResponse* response) override;
    // Removes this connection's client records from every publish it reached.
    void OnClose() override;

private:
    // The slot a request's URL leads to, or the not-found mark.
    int32_t Route(SHUB_PublishTable* table, const char* url);

    // Requests without a publish path go to the publish this connection
    // looked up last (nowhere before any lookup).
    int32_t lastIndex_ = SHUB_PublishTable::kNotFound;
    uint32_t connectionId_ = 0;
    bool seen_ = false;
    std::vector<int32_t> reached_;
};

class SHUB_RtspExHandlerFactory : public SHUB_RtspHandlerFactory {
public:
    SHUB_RtspHandler* CreateHandler() override;
};
