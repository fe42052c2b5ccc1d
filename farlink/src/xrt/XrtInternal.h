// Steps of the runtime's common start and stop, owned by their subsystems.
#pragma once

#include "xrt/XrtSocket.h"

#include <sys/socket.h>

namespace xrt {

int MsgQueueTableInit();
void MsgQueueTableFini();
int ThreadPoolTableInit();
void ThreadPoolTableFini();
void AsyncIOFini();
// Closes a handle bound to an asynchronous queue through its port; -2 when
// it is not bound.
int AsyncIOCloseBound(int handle);

// Address conversions shared by the socket calls and the asynchronous queue.
socklen_t AddrToSys(const XRT_ADDR_T* a, sockaddr_storage* ss);
void AddrFromSys(const sockaddr_storage* ss, XRT_ADDR_T* a);
bool AddrIsAny(const XRT_ADDR_T* a);

// Linux lets a datagram socket with address reuse on take, when it binds port
// 0 or is bound by its first connect or send, a port that another such socket
// already holds: the two then share one stream, and one of them receives
// nothing. The original platform never hands out a held port. These bind port
// 0 with reuse off for that moment, so the socket gets a port of its own and
// keeps reuse for what it binds later.
int BindPortOfItsOwn(int sock, const sockaddr* addr, socklen_t len);
// An unbound datagram socket with reuse on, before a connect or send binds it.
void OwnPortBeforeAutoBind(int sock);

} // namespace xrt
