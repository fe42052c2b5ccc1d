// The listening servers. Every start holds one use count of the listen engine
// until its stop; a failed start gives the count back at once.
#include <cstdio>

#include "ExportFrame.h"
#include "FlkListen.h"
#include "module/monitor/ListenEngine.h"

using namespace flkexport;

namespace {

// ListenFunction turns a public callback pointer into the engine's type without converting the
// record it receives, so both record types must have one layout. Only the total size and the
// port's offset are checked here; a change to another field has to be matched by hand.
static_assert(sizeof(FLK_NAKED_DATA_INFO) == sizeof(NAKED_DATA_INFO) &&
                  offsetof(FLK_NAKED_DATA_INFO, wSocketPort) == offsetof(NAKED_DATA_INFO, wSocketPort),
              "the public naked data information is the listener's");

const int32_t kTcp = 0;
const int32_t kLittleEndian = 1;

CListenEngine* Engine() { return GetListenEngineInstance(); }

// Goes through void (*)() because a direct cast between unlike function types draws a compiler
// warning. The cast changes no argument, so both types must agree in parameters and calling
// convention. A null callback stays null.
template <typename To, typename From>
To ListenFunction(From fn)
{
    return reinterpret_cast<To>(reinterpret_cast<void (*)()>(fn));
}

// A null local address may reach the log lines, and %s with a null pointer is undefined.
const char* Text(const char* address) { return address != nullptr ? address : "(null)"; }

// Stops what a handle names and gives its use count back.
int32_t StopHandle(int32_t handle)
{
    if (!Started()) {
        return FALSE;
    }
    // The listener is stopped before the use count goes back. A refused handle returns here with
    // the count untouched, so a wrong handle can't take away the count of another listener.
    if (Engine()->StopListen_V30(handle) != 0) {
        return FALSE;
    }
    if (Engine()->Fini() != 0) {
        return FALSE;
    }
    return Succeed(TRUE);
}

}  // namespace

extern "C" {

// This form returns no handle; FLK_StopListen ends it, also without one.
int32_t FLK_StartListen(const char* sLocalIP, uint16_t wLocalPort)
{
    if (!Started()) {
        return FALSE;
    }
    CListenEngine* engine = Engine();
    if (engine->Init() != 0) {
        return FALSE;
    }
    if (engine->StartListen(sLocalIP, wLocalPort) != 0) {
        engine->Fini();
        return FALSE;
    }
    return Succeed(TRUE);
}

int32_t FLK_StopListen(void)
{
    if (!Started()) {
        return FALSE;
    }
    if (Engine()->StopListen() != 0) {
        return FALSE;
    }
    if (Engine()->Fini() != 0) {
        return FALSE;
    }
    return Succeed(TRUE);
}

int32_t FLK_StartListen_V30(const char* sLocalIP, uint16_t wLocalPort, FLK_MESSAGE_CALLBACK_V30 DataCallback,
                            void* pUserData)
{
    if (!Started()) {
        return -1;
    }
    CListenEngine* engine = Engine();
    if (engine->Init() != 0) {
        return -1;
    }
    int32_t handle = -1;
    // The engine writes the handle through the pointer; it is returned only when the start
    // succeeds, otherwise the caller gets -1.
    if (engine->StartListen_V30(sLocalIP, wLocalPort, ListenFunction<MSG_CALLBACK_FORM4>(DataCallback), pUserData,
                                &handle, kTcp, 0) != 0) {
        engine->Fini();
        return -1;
    }
    FLK_EXPORT_LOG(SDK_LOG_INF, "Start listen at %s :%d!", Text(sLocalIP), wLocalPort);
    return Succeed(handle);
}

// The handles of FLK_StartListen_V30, FLK_StartServer and FLK_StartRecvNakedDataListen come from
// the same engine, so their three stop functions share StopHandle.
int32_t FLK_StopListen_V30(int32_t lListenHandle) { return StopHandle(lListenHandle); }

int32_t FLK_StartServer(const char* sLocalIP, uint16_t wLocalPort, uint8_t byLinkType)
{
    if (!Started()) {
        return -1;
    }
    CListenEngine* engine = Engine();
    if (engine->Init() != 0) {
        return -1;
    }
    int32_t handle = -1;
    if (engine->StartServer(sLocalIP, wLocalPort, byLinkType, &handle, kLittleEndian) != 0) {
        engine->Fini();
        return -1;
    }
    // Runs once the server is up, and its result is ignored: it can't fail the start.
    GetGlobalCtrl()->GetLocalIP();
    FLK_EXPORT_LOG(SDK_LOG_INF, "StartServer at %s :%d!", Text(sLocalIP), wLocalPort);
    return Succeed(handle);
}

int32_t FLK_StopServer(int32_t lServerHandle) { return StopHandle(lServerHandle); }

// Listens on the SDK's own IPv4 address and passes no callback to the engine. The receiver is set
// afterwards with FLK_SetNakedDataRecvCallBack and the handle returned here.
int32_t FLK_StartRecvNakedDataListen(uint32_t dwType, FLK_NAKED_DATA_PARAM* lpParam)
{
    if (!Started()) {
        return -1;
    }
    if (lpParam == nullptr) {
        return Fail(FLK_ERR_PARAMETER, -1);
    }
    uint32_t addr = 0;
    GetGlobalCtrl()->GetValidIPv4Addr(&addr);
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", addr >> 24, (addr >> 16) & 0xFFu, (addr >> 8) & 0xFFu,
                  addr & 0xFFu);
    CListenEngine* engine = Engine();
    if (engine->Init() != 0) {
        return -1;
    }
    int32_t handle = -1;
    if (engine->StartListen_V30(text, lpParam->wPort, nullptr, nullptr, &handle, kTcp, static_cast<int32_t>(dwType)) !=
        0) {
        engine->Fini();
        return -1;
    }
    FLK_EXPORT_LOG(SDK_LOG_INF, "Start Local listen at :%d!", lpParam->wPort);
    return Succeed(handle);
}

int32_t FLK_StopRecvNakedDataListen(int32_t lListenHandle) { return StopHandle(lListenHandle); }

int32_t FLK_SetNakedDataRecvCallBack(int32_t lListenHandle, FLK_NAKED_DATA_CALLBACK fCallBack, void* pUser)
{
    if (!Started()) {
        return FALSE;
    }
    if (Engine()->SetNakedDataRecvCallBack(lListenHandle, ListenFunction<NAKED_DATA_CALLBACK>(fCallBack), pUser) !=
        0) {
        return FALSE;
    }
    return Succeed(TRUE);
}

}  // extern "C"
