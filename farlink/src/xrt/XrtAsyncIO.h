// Asynchronous socket and file operations completed by worker threads, over
// the suite's epoll completion engine.
#pragma once

#include "xrt/XrtFile.h"
#include "xrt/XrtSocket.h"

#include <cstdint>

// A queue handle names the queue's completion port.
typedef void* XRT_ASYNCIO_QUEUE_T;

// First form: fn(error, value, user). error is 0 or the system error; value is
// the byte count, the accepted socket of an accept; a posted status passes
// fn(posted value, byte count, user).
typedef void (*XRT_ASYNCIO_FN)(uint32_t error, uint32_t value, void* user);

XRT_ASYNCIO_QUEUE_T XRT_AsyncIO_CreateQueueEx();
XRT_ASYNCIO_QUEUE_T XRT_AsyncIO_CreateQueueExN(int32_t workers);
int XRT_AsyncIO_DestroyQueueEx(XRT_ASYNCIO_QUEUE_T queue);
int XRT_AsyncIO_BindIOHandleToQueue(XRT_SOCKET_T sock, XRT_ASYNCIO_QUEUE_T queue);
int XRT_AsyncIO_UnBindIOHandleEx(XRT_SOCKET_T sock, XRT_ASYNCIO_QUEUE_T queue);
int XRT_AsyncIO_SendEx(XRT_SOCKET_T sock, const void* buf, uint32_t len, void* user, XRT_ASYNCIO_FN fn);
int XRT_AsyncIO_RecvEx(XRT_SOCKET_T sock, void* buf, uint32_t len, void* user, XRT_ASYNCIO_FN fn);
int XRT_AsyncIO_SendToEx(XRT_SOCKET_T sock, const void* buf, uint32_t len, void* user, const XRT_ADDR_T* addr,
                         XRT_ASYNCIO_FN fn);
// addr may be null; when given it receives the sender's address.
int XRT_AsyncIO_RecvFromEx(XRT_SOCKET_T sock, void* buf, uint32_t len, void* user, XRT_ADDR_T* addr,
                           XRT_ASYNCIO_FN fn);
// out receives no data: the local and the remote address, 32 bytes each.
int XRT_AsyncIO_Accept(XRT_SOCKET_T listenSock, void* out, XRT_SOCKET_T acceptSock, void* user, XRT_ASYNCIO_FN fn);
int XRT_AsyncIO_AcceptEx(XRT_SOCKET_T listenSock, void* ignored1, void* out, uint32_t ignored2, void* user,
                         XRT_ASYNCIO_FN fn, void* ignored3);
int XRT_AsyncIO_ConnectEx(XRT_SOCKET_T sock, const XRT_ADDR_T* addr, void* buf, uint32_t ignored1, void* user,
                          XRT_ASYNCIO_FN fn, void* ignored2);
int XRT_AsyncIO_WriteFileEx(XRT_FILE_T file, const void* buf, uint32_t len, void* user, XRT_ASYNCIO_FN fn);
int XRT_AsyncIO_ReadFileEx(XRT_FILE_T file, void* buf, uint32_t len, void* user, XRT_ASYNCIO_FN fn);
int XRT_AsyncIO_PostQueuedCompleteStatusEx(XRT_ASYNCIO_QUEUE_T queue, uintptr_t handle, uint32_t value,
                                           uint32_t bytes, void* user, XRT_ASYNCIO_FN fn);
int XRT_AsyncIO_UsePreMem(int32_t count);
int XRT_AsyncIO_Reserved(void* a, void* b);
int XRT_AsyncIO_CheckArgs(const void* a, const void* b, const void* c);

// Second form: one completion function per registered handle, every
// completion under one lock. fn(error or posted value, byte count, user).
typedef void (*XRT_ASYNCIO_HANDLE_FN)(uint32_t error, uint32_t bytes, void* user);

XRT_ASYNCIO_QUEUE_T XRT_AsyncIO_CreateQueue();
XRT_ASYNCIO_QUEUE_T XRT_AsyncIO_CreateQueueN(int32_t workers);
int XRT_AsyncIO_DestroyQueue(XRT_ASYNCIO_QUEUE_T queue);
int XRT_AsyncIO_RegisterIOHandle(int handle, XRT_ASYNCIO_QUEUE_T queue);
int XRT_AsyncIO_UnregisterIOHandle(int handle);
int XRT_AsyncIO_BindCallBackToIOHandle(int handle, XRT_ASYNCIO_HANDLE_FN fn);
int XRT_AsyncIO_Send(int handle, const void* buf, uint32_t len, void* user);
int XRT_AsyncIO_Recv(int handle, void* buf, uint32_t len, void* user);
int XRT_AsyncIO_SendTo(int handle, const void* buf, uint32_t len, void* user, const XRT_ADDR_T* addr);
int XRT_AsyncIO_RecvFrom(int handle, void* buf, uint32_t len, void* user, XRT_ADDR_T* addr);
int XRT_AsyncIO_WriteFile(int handle, const void* buf, uint32_t len, void* user);
int XRT_AsyncIO_ReadFile(int handle, void* buf, uint32_t len, void* user);
int XRT_AsyncIO_PostQueuedCompleteStatus(XRT_ASYNCIO_QUEUE_T queue, int handle, uint32_t value, uint32_t bytes,
                                         void* user);

class CXrtAsyncIOQueue {
public:
    CXrtAsyncIOQueue() = default;
    int Create();
    int Destroy();
    XRT_ASYNCIO_QUEUE_T GetHandle() const { return m_hQueue; }

private:
    XRT_ASYNCIO_QUEUE_T m_hQueue = nullptr;
};

class CXrtAsyncIO {
public:
    explicit CXrtAsyncIO(int handle) : m_hHandle(handle) {}
    ~CXrtAsyncIO() {}
    int BindToQueue(CXrtAsyncIOQueue* queue);
    int BindCallBack(XRT_ASYNCIO_HANDLE_FN fn);
    int Send(const void* buf, uint32_t len, void* user);
    int Recv(void* buf, uint32_t len, void* user);
    int SendTo(const void* buf, uint32_t len, void* user, const XRT_ADDR_T* addr);
    int RecvFrom(void* buf, uint32_t len, void* user, XRT_ADDR_T* addr);
    int WriteFile(const void* buf, uint32_t len, void* user);
    int ReadFile(void* buf, uint32_t len, void* user);

private:
    int m_hHandle;
};
