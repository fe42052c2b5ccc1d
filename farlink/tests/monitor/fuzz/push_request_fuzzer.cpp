// Fuzz target: one push-head message as the listener hands it over, through the
// device server's dispatch. The connection is one end of a socket pair; no
// register or response callback is set, so no login is admitted and every
// service request names a user that is not there.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "module/monitor/ListenSession.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
        return 0;
    }
    // The server hands over exactly what it framed: a copy of that size, so that
    // a read past it is caught.
    std::vector<uint8_t> message(data, data + size);
    static CListenSession session;
    XRT_ADDR_T peer;
    std::memset(&peer, 0, sizeof peer);
    session.Process3GQuest(message.data(), static_cast<uint32_t>(message.size()), &peer, sv[0]);
    close(sv[1]);
    return 0;
}
