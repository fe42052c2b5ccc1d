// A server of the given type started on a loopback port that was free a moment
// ago. The port is picked from the ephemeral range, which other tests' outgoing
// connections draw from too, so a bind that finds it taken tries another port.
#pragma once

#include "ShubApi.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

inline int32_t ShubStartOnFreePort(int32_t type, int32_t threads, int* port)
{
    int32_t r = -1;
    for (int tries = 0; tries < 8; ++tries) {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t l = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &l);
        close(fd);
        *port = ntohs(a.sin_port);
        r = SHUB_Create(type, *port);
        if (r != 0)
            return r;
        r = SHUB_Start(threads);
        if (r == 0)
            return 0;
        SHUB_Destory();
    }
    return r;
}
