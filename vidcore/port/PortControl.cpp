// Play, stop, pause, speed, frame steps and backward play.
#include "graph/ErrorCodes.h"
#include "QdApi.h"
#include "port/PortCall.h"
#include "port/SpeedSteps.h"

namespace {

int ChangeSpeed(int port, bool (*step)(int, int*)) {
    CPortCall call(port);
    if (!call.Ok()) return 0;
    int speed = 0;
    uint32_t r = QD_GetPlaySpeed(call.Handle(), &speed);
    if (r) return call.Result(r);
    int next = 0;
    if (!step(speed, &next)) return call.Result(QD_ERR_STATE);
    return call.Result(QD_SetPlaySpeed(call.Handle(), next));
}

}  // namespace

bool FastSpeedStep(int current, int* next) {
    switch (current) {
    case 8: *next = 16; return true;
    case 4: *next = 8; return true;
    case 2: *next = 4; return true;
    case 1: *next = 2; return true;
    case -2: *next = 1; return true;
    case -4: *next = -2; return true;
    case -8: *next = -4; return true;
    case -16: *next = -8; return true;
    default: return false;
    }
}

bool SlowSpeedStep(int current, int* next) {
    switch (current) {
    case 16: *next = 8; return true;
    case 8: *next = 4; return true;
    case 4: *next = 2; return true;
    case 2: *next = 1; return true;
    case 1: *next = -2; return true;
    case -2: *next = -4; return true;
    case -4: *next = -8; return true;
    case -8: *next = -16; return true;
    default: return false;
    }
}

VCX_API int Vcx_Play(int nPort, HWND hWnd) {
    CPortCall call(nPort);
    if (!call.Ok()) return 0;
    CPortInfo& info = call.Info();
    void* h = call.Handle();
    if (hWnd) info.m_hWnd = hWnd;
    uint32_t r = QD_SetVideoWindow(h, info.m_bDecodeOnly ? HWND(0) : hWnd, 0, 0);
    if (r) return call.Result(r);
    QD_SetDecodeType(h, info.m_bDecodeOnly ? QD_DECODE_AUDIO_CB_ONLY : QD_DECODE_AUDIO_DOWNSTREAM, PORT_PIN_AUDIO);
    if ((r = QD_Play(h)) != 0) return call.Result(r);
    int skip = PortTable::SoundFlag(nPort).load() ? 0 : 1;
    return call.Result(QD_SetSkipType(h, QD_SKIP_AUDIO, skip));
}

VCX_API int Vcx_Stop(int nPort) {
    if (!PortTable::IsValidPort(nPort)) return 0;
    PortSoundOff(nPort);
    CPortCall call(nPort);
    if (!call.Ok()) return 0;
    CPortTeardown teardown(nPort);
    return call.Result(QD_Stop(call.Handle()));
}

VCX_API int Vcx_Pause(int nPort, int nPause) {
    CPortCall call(nPort);
    if (!call.Ok()) return 0;
    if (nPause != 0 && nPause != 1) return call.Result(QD_ERR_PARAM);
    return call.Result(QD_Pause(call.Handle(), nPause));
}

VCX_API int Vcx_Fast(int nPort) { return ChangeSpeed(nPort, FastSpeedStep); }

VCX_API int Vcx_Slow(int nPort) { return ChangeSpeed(nPort, SlowSpeedStep); }

VCX_API int Vcx_SpeedNormal(int nPort) {
    return PortSimpleCall(nPort, [](void* h) { return QD_SetPlaySpeed(h, 1); });
}

VCX_API int Vcx_OneByOne(int nPort) {
    return PortSimpleCall(nPort, [](void* h) { return QD_FrameForward(h); });
}

VCX_API int Vcx_OneByOneBack(int nPort) {
    return PortSimpleCall(nPort, [](void* h) { return QD_FrameBackward(h); });
}

VCX_API int Vcx_ReversePlay(int nPort) {
    return PortSimpleCall(nPort, [](void* h) { return QD_BackPlay(h); });
}
