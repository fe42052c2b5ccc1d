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

} // namespace xrt
