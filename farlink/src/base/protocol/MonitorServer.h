// The listen server: devices that connect to the client (alarm senders and push
// devices). A TCP server accepts on a listen thread and reads each connection on
// a thread of a flexible pool; every message goes to the owner's callback with
// its socket. A UDP server answers the push devices' UDP requests.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <unordered_set>

#include "xrt/XrtBase.h"
#include "xrt/XrtSocket.h"
#include "xrt/XrtThreadPool.h"

// (peer address, user value, message, length, error number, socket, handed-over
// flag). With the flag 1 the socket belongs to the callee; with 0 the server
// closes it after the call.
typedef void (*MONITOR_CALLBACK)(XRT_ADDR_T* peer, void* user, char* message, uint32_t length, uint32_t error,
                                 int32_t sock, int32_t handedOver);

const uint32_t kMonitorServerMax = 4096;
const uint32_t kMaxMessInfoInUse = 10000;

// 0 with *handle set (0..4095), or -1 with the last error set.
int StartMonitorServer(XRT_ADDR_T* localAddr, MONITOR_CALLBACK callback, void* user, int32_t udp, int32_t* handle,
                       int32_t hostOrder, uintptr_t callerWord);
int StopMonitorServer(int32_t handle);

// Accepted connections handed to a pool and not yet taken up by its threads.
uint32_t MessInfoInUse();

class MonitorServer {
public:
    MonitorServer();
    ~MonitorServer();

    struct MessInfo {
        MonitorServer* server;
        XRT_SOCKET_T sock;
        XRT_ADDR_T peer;
    };

    uint32_t m_bUdp;
    XRT_ADDR_T m_struLocalAddr;
    MONITOR_CALLBACK m_fnCallback;
    void* m_pUser;
    uint32_t m_bHostOrder;
    uintptr_t m_dwCallerWord;
    std::atomic<int32_t> m_socket;
    std::atomic<uint32_t> m_bStop;
    XRT_THREAD_T m_hThread;

    static uint32_t ListenProc(void* self);
    static uint32_t UDPServerMessProc(void* self);
    static void TCPServerMessProcEntry(void* value);
    void TCPServerMessProc(const MessInfo& info);

private:
    MonitorServer(const MonitorServer&) = delete;
    MonitorServer& operator=(const MonitorServer&) = delete;

    void RunListen();
    void RunUdp();
    // Connections handed to the pool and not yet begun; the pool drops what it
    // has not begun when it is destroyed, and those are closed here.
    void Handed(MessInfo* info);
    bool Begin(MessInfo* info);
    void CloseNotBegun();

    std::mutex m_handedLock;
    std::unordered_set<MessInfo*> m_handed;
};
