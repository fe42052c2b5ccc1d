// The server's inner HTTP handler: GET of a publish's playlist by its name,
// or of a segment in a publish's window by its name. A path is only ever a
// name looked up in the publish list.
#pragma once
#include <memory>

#include "SegcastPublishList.h"
#include "ShubHttpHandler.h"

namespace segcast {

class SegcastHttpHandler : public SHUB_HttpHandler {
public:
    explicit SegcastHttpHandler(std::shared_ptr<SegcastPublishList> list) : list_(std::move(list)) {}
    int32_t Handle(SHUB_HttpRequest* request, SHUB_HttpResponse* response) override;

private:
    std::shared_ptr<SegcastPublishList> list_;
};

class SegcastHttpHandlerFactory : public SHUB_HttpHandlerFactory {
public:
    explicit SegcastHttpHandlerFactory(std::shared_ptr<SegcastPublishList> list) : list_(std::move(list)) {}
    SHUB_HttpHandler* CreateHandler() override;

private:
    std::shared_ptr<SegcastPublishList> list_;
};

} // namespace segcast
