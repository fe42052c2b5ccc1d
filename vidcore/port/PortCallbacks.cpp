// Callback registrations of a port. The engine gets small adapters with the
// port's record as their user value; each turns the engine's record into the
// public one and calls the caller's function with the port number.
#include <cstring>
#include <mutex>

#include "graph/ErrorCodes.h"
#include "QdApi.h"
#include "port/PortCall.h"
#include "port/PortCallbackAdapters.h"
#include "port/PortUnsupported.h"
#include "render/IDisplay.h"

namespace {

// What the video display calls: (engine handle, frame, user, region, 0),
// (engine handle, frame, user, 0) and (engine handle, user, width, height, index).
typedef void (*DisplayFn)(void*, QD_FRAME_INFO*, void*, int32_t, int32_t);
typedef void (*WatermarkFn)(void*, QD_FRAME_INFO*, void*, int32_t);
typedef void (*DimensionFn)(void*, void*, int32_t, int32_t, int32_t);

template <typename Fn>
QD_CALLBACK Adapter(bool on, Fn fn) {
    return on ? reinterpret_cast<QD_CALLBACK>(fn) : nullptr;
}

// Stores the function and user value under the record's callback lock.
template <typename F, typename U>
void Store(CPortInfo& r, F& field, F fn, void*& userField, U user) {
    std::lock_guard<std::mutex> lock(r.m_cbLock);
    field = fn;
    userField = user;
}

int RegisterDraw(int port, int region, VCX_DrawCallBack fn, void* user) {
    CPortCall call(port);
    if (!call.Ok()) return 0;
    CPortInfo& r = call.Info();
    if (region < 0 || region >= PORT_DRAW_REGIONS) return call.Result(QD_ERR_PARAM);
    if (r.m_fnIVSDraw) return call.Result(QD_ERR_STATE);
    PORT_DRAW_SLOT& slot = r.m_stDraw[region];
    {
        std::lock_guard<std::mutex> lock(r.m_cbLock);
        slot.fn = fn;
        slot.pUser = user;
    }
    return call.Result(QD_RegisterDrawCB(call.Handle(), Adapter(fn != nullptr, &PortDrawAdapter), fn ? &slot : nullptr,
                                         region, 0));
}

// The decode family: the stream selection chooses the pins.
int RegisterDecode(const CPortCall& call, VCX_DecCallBack fn, bool extended) {
    CPortInfo& r = call.Info();
    QD_DECODE_CB adapter = fn ? (extended ? &PortDecodeExAdapter : &PortDecodeAdapter) : nullptr;
    void* user = fn ? &r : nullptr;
    uint32_t result = 0;
    switch (r.m_nDecodeStreams) {
    case 1:
        result = QD_RegisterDecodeCB(call.Handle(), adapter, user, PORT_PIN_VIDEO);
        break;
    case 2:
        result = QD_RegisterDecodeCB(call.Handle(), adapter, user, PORT_PIN_AUDIO);
        break;
    default:
        QD_RegisterDecodeCB(call.Handle(), adapter, user, PORT_PIN_VIDEO);
        result = QD_RegisterDecodeCB(call.Handle(), adapter, user, PORT_PIN_AUDIO);
        break;
    }
    return call.Result(result);
}

}  // namespace

VCX_API int Vcx_SetDisplayCallBack(int nPort, VCX_DisplayCallBack fn) {
    CPortCall call(nPort);
    if (!call.Ok()) return 0;
    CPortInfo& r = call.Info();
    if (r.m_fnDisplayEx) return call.Result(QD_ERR_STATE);
    {
        std::lock_guard<std::mutex> lock(r.m_cbLock);
        r.m_fnDisplay = fn;
    }
    return call.Result(QD_RegisterDisplayCB(call.Handle(), Adapter(fn != nullptr, DisplayFn(&PortDisplayAdapter)),
                                            fn ? &r : nullptr, 0, 0));
}

VCX_API int Vcx_SetDisplayCallBackEx(int nPort, VCX_DisplayCallBackEx fn, void* pUser) {
    CPortCall call(nPort);
    if (!call.Ok()) return 0;
    CPortInfo& r = call.Info();
    if (r.m_fnDisplay) return call.Result(QD_ERR_STATE);
    Store(r, r.m_fnDisplayEx, fn, r.m_pDisplayExUser, pUser);
    return call.Result(QD_RegisterDisplayCB(call.Handle(), Adapter(fn != nullptr, DisplayFn(&PortDisplayExAdapter)),
                                            fn ? &r : nullptr, 0, 0));
}

VCX_API int Vcx_SetDecCallBackMend(int nPort, VCX_DecCallBack fn, void* pUser) {
    CPortCall call(nPort);
    if (!call.Ok()) return 0;
    CPortInfo& r = call.Info();
    void* h = call.Handle();
    // A plain decode callback makes the port decode only: no display, audio
    // for the callback alone. Clearing it gives the window back.
    if (fn) {
        r.m_bDecodeOnly = 1;
        QD_SetVideoWindow(h, HWND(0), 0, 0);
        QD_SetDecodeType(h, QD_DECODE_AUDIO_CB_ONLY, PORT_PIN_AUDIO);
    } else {
        r.m_bDecodeOnly = 0;
        if (r.m_hWnd) QD_SetVideoWindow(h, r.m_hWnd, 0, 0);
        QD_SetDecodeType(h, QD_DECODE_AUDIO_DOWNSTREAM, PORT_PIN_AUDIO);
    }
    Store(r, r.m_fnDecode, fn, r.m_pDecodeUser, pUser);
    return RegisterDecode(call, fn, false);
}

VCX_API int Vcx_SetDecCallBack(int nPort, VCX_DecCallBack fn) { return Vcx_SetDecCallBackMend(nPort, fn, nullptr); }

VCX_API int Vcx_SetDecCallBackExMend(int nPort, VCX_DecCallBack fn, char* pDest, int nDestSize, void* pUser) {
    CPortCall call(nPort);
    if (!call.Ok()) return 0;
    CPortInfo& r = call.Info();
    {
        std::lock_guard<std::mutex> lock(r.m_cbLock);
        r.m_fnDecode = fn;
        r.m_pDecodeUser = pUser;
        r.m_pDecodeCopyBuf = pDest;
        r.m_nDecodeCopyLen = nDestSize;
    }
    return RegisterDecode(call, fn, true);
}

VCX_API int Vcx_SetDecCallBackEx(int nPort, VCX_DecCallBack fn, char* pDest, int nDestSize) {
    if (!PortTable::IsValidPort(nPort)) return 0;
    return Vcx_SetDecCallBackExMend(nPort, fn, pDest, nDestSize, nullptr);
}

VCX_API int Vcx_SetDecCBStream(int nPort, unsigned nStream) {
    CPortCall call(nPort);
    if (!call.Ok()) return 0;
    if (nStream < 1 || nStream > 3) return call.Result(QD_ERR_PARAM);
    call.Info().m_nDecodeStreams = int32_t(nStream);
    return 1;
}

VCX_API int Vcx_RegisterDrawFun(int nPort, VCX_DrawCallBack fn, void* pUser) {
    return RegisterDraw(nPort, 0, fn, pUser);
}

VCX_API int Vcx_RigisterDrawFun(int nPort, VCX_DrawCallBack fn, void* pUser) {
    return RegisterDraw(nPort, 0, fn, pUser);
}

VCX_API int Vcx_RegisterDrawFunEx(int nPort, int nRegion, VCX_DrawCallBack fn, void* pUser) {
    return RegisterDraw(nPort, nRegion, fn, pUser);
}

VCX_API int Vcx_RegisterIVSDrawFunCB(int nPort, VCX_IVSDrawCallBack fn, void* pUser) {
    CPortCall call(nPort);
    if (!call.Ok()) return 0;
    CPortInfo& r = call.Info();
    for (const PORT_DRAW_SLOT& s : r.m_stDraw)
        if (s.fn) return call.Result(QD_ERR_STATE);
    Store(r, r.m_fnIVSDraw, fn, r.m_pIVSDrawUser, pUser);
    return call.Result(QD_RegisterIVSDrawFunCB(call.Handle(),
                                               Adapter(fn != nullptr, DISPLAY_IVS_DRAW_FUN(&PortIVSDrawAdapter)),
                                               fn ? &r : nullptr, 0, 0));
}

VCX_API int Vcx_SetFileRefCallBack(int nPort, VCX_PortCallBack fn, void* pUser) {
    CPortCall call(nPort);
    if (!call.Ok()) return 0;
    CPortInfo& r = call.Info();
    Store(r, r.m_fnFileRef, fn, r.m_pFileRefUser, pUser);
    return call.Result(QD_RegisterFileIndexCB(call.Handle(), fn ? &PortFileIndexAdapter : nullptr, fn ? &r : nullptr));
}

VCX_API int Vcx_SetFileEndCallback(int nPort, VCX_PortCallBack fn, void* pUser) {
    CPortCall call(nPort);
    if (!call.Ok()) return 0;
    CPortInfo& r = call.Info();
    Store(r, r.m_fnFileEnd, fn, r.m_pFileEndUser, pUser);
    return call.Result(QD_RegisterPlayEndCB(call.Handle(), fn ? &PortFileEndAdapter : nullptr, fn ? &r : nullptr));
}

VCX_API int Vcx_SetEncTypeChangeCallBack(int nPort, VCX_PortCallBack fn, void* pUser) {
    CPortCall call(nPort);
    if (!call.Ok()) return 0;
    CPortInfo& r = call.Info();
    Store(r, r.m_fnDimension, fn, r.m_pDimensionUser, pUser);
    return call.Result(QD_RegisterVideoDimensionCB(call.Handle(), Adapter(fn != nullptr, DimensionFn(&PortDimensionAdapter)),
                                                   fn ? &r : nullptr, 0));
}

VCX_API int Vcx_SetCheckWatermarkCallBack(int nPort, VCX_WatermarkCallBack fn, void* pUser) {
    CPortCall call(nPort);
    if (!call.Ok()) return 0;
    CPortInfo& r = call.Info();
    QD_SetDecodeType(call.Handle(), fn ? QD_DECODE_WATERMARK_ON : QD_DECODE_WATERMARK_OFF, PORT_PIN_VIDEO);
    Store(r, r.m_fnWatermark, fn, r.m_pWatermarkUser, pUser);
    return call.Result(QD_RegisterWatermarkCB(call.Handle(), Adapter(fn != nullptr, WatermarkFn(&PortWatermarkAdapter)),
                                              fn ? &r : nullptr, 0));
}

VCX_API int Vcx_SetEncryptTypeCallBack(int nPort, int nMode, VCX_EncryptTypeCallBack fn, void* pUser) {
    CPortCall call(nPort);
    if (!call.Ok()) return 0;
    CPortInfo& r = call.Info();
    if (r.m_fnDisplay) return call.Result(QD_ERR_STATE);
    Store(r, r.m_fnEncrypt, fn, r.m_pEncryptUser, pUser);
    return call.Result(QD_RegisterEncryptTypeCB(call.Handle(), uint32_t(nMode), fn ? &PortEncryptAdapter : nullptr,
                                                fn ? &r : nullptr, 0));
}

VCX_API int Vcx_SetPreRecordFlag(int nPort, int bFlag) {
    CPortCall call(nPort);
    if (!call.Ok()) return 0;
    return call.Result(QD_SetPreRecordFlag(call.Handle(), uint32_t(bFlag)));
}

VCX_API int Vcx_SetPreRecordCallBack(int nPort, VCX_PreRecordCallBack fn, void* pUser) {
    CPortCall call(nPort);
    if (!call.Ok()) return 0;
    CPortInfo& r = call.Info();
    Store(r, r.m_fnPreRecord, fn, r.m_pPreRecordUser, pUser);
    return call.Result(QD_RegisterPreRecordCB(call.Handle(),
                                              fn ? reinterpret_cast<QD_CALLBACK>(&PortPreRecordAdapter) : nullptr,
                                              fn ? &r : nullptr, 0));
}
