// The Relaytap binding: the library loaded by name at the first RTSP open and
// its functions resolved by name at each use. One per process.
#pragma once

#include <cstdint>

typedef int (*TRANSUNIT_MSG_CB)(int session, int type, void* info, int value, const char* text, int* textLen);
typedef int (*TRANSUNIT_DATA_CB)(int session, int dataType, int track, const char* data, int len);

class CTransUnitMgr {
public:
    static bool LoadTransUnitLib();
    static int InitLib();
    static bool UnloadTransUnitLib();
    // Unloads only when no session of any link is left (after a failed creation).
    static void UnloadWhenUnused();
    static bool SetRecvTimeout(uint32_t ms, bool report);
    // addr: the dotted text for family 2, 16 bytes for family 23.
    static int SetLocalIP(const void* addr, int family);
    static bool SetClientBindPort();
    // Relaytap's last error of the calling thread as an SDK error number.
    static uint32_t Relaytap_GetLastError();
    static uint32_t MapRelaytapError(int32_t error);

    static int CreateSession(TRANSUNIT_MSG_CB msg, TRANSUNIT_DATA_CB data);
    static int DestroySession(int session);
    static int SetBindPort(int session, const void* ports40);
    static int SetParams(int session, const void* params);
    static int Start(int session, const char* url, const char* userAgent, int transport, const char* credentials);
    static int Stop(int session);

    static int32_t LiveSessions();
    static bool IsLoaded();

    static int32_t m_iInitCount;
};
