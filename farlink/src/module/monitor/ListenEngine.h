// The listen engine: up to ten listeners in a table, and the one old-style
// listener beside it. Its shut-down runs at SDK clean-up.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "module/monitor/ListenSession.h"

const int32_t kListenCap = 10;

// Abstract face of the engine. A method added here must also be implemented in CListenEngine, or
// that class turns abstract and can no longer be created.
class CListenInterface {
public:
    virtual ~CListenInterface() {}
    virtual int Init() = 0;
    virtual int Fini() = 0;
    // A V30 listener is known by the number handed back through index, which StopListen_V30 and
    // SetNakedDataRecvCallBack then take. The StartListen and StopListen pair needs no index,
    // because there is just one such listener.
    virtual int StartListen_V30(const char* address, uint16_t port, MSG_CALLBACK_FORM4 callback, void* user,
                                int32_t* index, int32_t transport, int32_t raw) = 0;
    virtual int StopListen_V30(int32_t index) = 0;
    virtual int StartListen(const char* address, uint16_t port) = 0;
    virtual int StopListen() = 0;
    virtual int SetNakedDataRecvCallBack(int32_t index, NAKED_DATA_CALLBACK callback, void* user) = 0;
    virtual int StartServer(const char* address, uint16_t port, uint8_t transport, int32_t* index,
                            int32_t byteOrder) = 0;
};

class CListenEngine : public CListenInterface {
public:
    int Init() override;
    int Fini() override;
    int StartListen_V30(const char* address, uint16_t port, MSG_CALLBACK_FORM4 callback, void* user, int32_t* index,
                        int32_t transport, int32_t raw) override;
    int StopListen_V30(int32_t index) override;
    int StartListen(const char* address, uint16_t port) override;
    int StopListen() override;
    int SetNakedDataRecvCallBack(int32_t index, NAKED_DATA_CALLBACK callback, void* user) override;
    int StartServer(const char* address, uint16_t port, uint8_t transport, int32_t* index, int32_t byteOrder) override;

    // The class has no data members, so these two can be static: the table they work on lives
    // outside the engine object.
    static int CloseAllListenSessions();
    static int32_t LiveCount();

private:
    // The parameters cover both numbered start calls: StartListen_V30 has no byteOrder to give,
    // and StartServer has no callback, user value or raw flag.
    static int StartInSlot(const char* address, uint16_t port, int32_t mode, MSG_CALLBACK_FORM4 callback, void* user,
                           int32_t transport, int32_t byteOrder, int32_t raw, int32_t* index);
    static bool IsAddressInUse(const char* address, uint16_t port);
};

CListenEngine* GetListenEngineInstance();
