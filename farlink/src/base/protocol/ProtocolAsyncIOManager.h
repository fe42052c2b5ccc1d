// The process's one completion queue for the asynchronous device links.
#pragma once

#include "xrt/XrtAsyncIO.h"

// Made by the first SDK start, destroyed by the last stop; 0 / -1.
int CreateAsyncIOQueue();
int DestroyAsyncIOQueue();

// The queue a link binds its socket to; null while there is none.
XRT_ASYNCIO_QUEUE_T GetAsyncIOQueue();
