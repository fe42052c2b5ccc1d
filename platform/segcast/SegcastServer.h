// The process's one Segcast server: a connection engine of its own (the
// suite's HTTP engine, linked in statically) on the HLS port, and the publish
// list its requests are served from.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>

#include "SegcastPublishList.h"

class SHUB_IocpServer;

namespace segcast {

class SegcastServer {
public:
    // The engine's idle time-out (seconds; scaled for tests as Streamhub's),
    // and the requests waiting for a worker beyond which the busy reply goes.
    static constexpr int32_t kIdleTimeout = 60;
    static constexpr int32_t kQueueLimit = 100;

    static int32_t Create(int32_t serverType, int32_t port);
    static int32_t Start(int32_t workers);
    static int32_t Stop();
    static int32_t Destroy();
    // The list of the current server, or null; publish calls work on it
    // without the server lock.
    static std::shared_ptr<SegcastPublishList> List();
    // The port the running engine listens on; for tests.
    static int32_t BoundPort();

private:
    struct State {
        SHUB_IocpServer* engine = nullptr;
        bool started = false;
        std::shared_ptr<SegcastPublishList> list;
    };
    static std::mutex& Mutex();
    static State*& Current();
};

} // namespace segcast
