// Opening and closing files and pushed streams, stream input and the stream key.
#include "graph/ErrorCodes.h"
#include "QdApi.h"
#include "port/PortCall.h"

namespace {

// Opening over an open file or stream closes it first (which also forgets the
// port's callbacks); the close results are not looked at.
void CloseWhatIsOpen(const CPortCall& call) {
    switch (call.Info().GetOpenMode()) {
    case PORT_OPEN_FILE:
        Vcx_CloseFile(call.Port());
        break;
    case PORT_OPEN_STREAM:
        Vcx_CloseStream(call.Port());
        break;
    default:
        break;
    }
}

int ClosePort(int port, int expectedMode) {
    CPortCall call(port);
    if (!call.Ok()) return 0;
    PortSoundOff(port);
    uint32_t r;
    {
        CPortTeardown teardown(port);
        r = QD_Close(call.Handle());
    }
    CPortInfo& info = call.Info();
    if (r == 0) {
        // The engine closed it all the same; mode and callbacks stay so that
        // the close of the right kind still finds them.
        if (info.GetOpenMode() != expectedMode) return call.Result(QD_ERR_STATE);
        info.SetOpenMode(PORT_OPEN_NONE);
    }
    info.CloseReset();
    return call.Result(r);
}

// The stream opens share everything but the engine's open call.
template <typename OpenFn>
int OpenStreamWith(int port, unsigned bufferSize, OpenFn open) {
    CPortCall call(port);
    if (!call.Ok()) return 0;
    CloseWhatIsOpen(call);
    void* h = call.Handle();
    QD_STREAM_PARA para{};
    uint32_t r = QD_GetStreamMode(h, &para);
    if (r) return call.Result(r);
    para.nStreamCount = 1;
    if ((r = QD_SetStreamMode(h, &para)) != 0) return call.Result(r);
    if ((r = QD_SetBufferValue(h, QD_BUFFER_SOURCE, bufferSize, 0)) != 0) return call.Result(r);
    if ((r = open(h)) != 0) return call.Result(r);
    call.Info().SetOpenMode(PORT_OPEN_STREAM);
    return 1;
}

}  // namespace

VCX_API int Vcx_OpenFile(int nPort, const char* pPath) {
    CPortCall call(nPort);
    if (!call.Ok()) return 0;
    CloseWhatIsOpen(call);
    uint32_t r = QD_OpenFile(call.Handle(), pPath);
    if (r == 0) call.Info().SetOpenMode(PORT_OPEN_FILE);
    return call.Result(r);
}

VCX_API int Vcx_CloseFile(int nPort) { return ClosePort(nPort, PORT_OPEN_FILE); }

VCX_API int Vcx_CloseStream(int nPort) { return ClosePort(nPort, PORT_OPEN_STREAM); }

VCX_API int Vcx_SetStreamOpenMode(int nPort, int nMode) {
    CPortCall call(nPort);
    if (!call.Ok()) return 0;
    // Only the mode matters here; the stream opens set the count themselves.
    QD_STREAM_PARA para{};
    para.nStreamCount = 1;
    para.nOpenMode = nMode;
    return call.Result(QD_SetStreamMode(call.Handle(), &para));
}

VCX_API int Vcx_GetStreamOpenMode(int nPort) {
    CPortCall call(nPort);
    if (!call.Ok()) return -1;
    QD_STREAM_PARA para{};
    uint32_t r = QD_GetStreamMode(call.Handle(), &para);
    if (!call.Result(r)) return -1;
    return para.nOpenMode;
}

VCX_API int Vcx_OpenStream(int nPort, const char* pHeader, unsigned nHeaderLen, unsigned nBufferSize) {
    return OpenStreamWith(nPort, nBufferSize, [&](void* h) {
        QD_STREAM_DATA data{};
        data.nType = 0;
        data.nLength = int32_t(nHeaderLen);
        data.pData = reinterpret_cast<uint8_t*>(const_cast<char*>(pHeader));
        return QD_OpenStream(h, &data);
    });
}

VCX_API int Vcx_OpenStreamAdvanced(int nPort, int nKind, _VCX_SESSION_INFO_* pSession, unsigned nBufferSize) {
    return OpenStreamWith(nPort, nBufferSize, [&](void* h) { return QD_OpenStreamAdvanced(h, nKind, pSession); });
}

VCX_API int Vcx_InputData(int nPort, const char* pData, unsigned nLength) {
    CPortCall call(nPort);
    if (!call.Ok()) return 0;
    QD_STREAM_DATA data{};
    data.nType = 1;
    data.nLength = int32_t(nLength);
    data.pData = reinterpret_cast<uint8_t*>(const_cast<char*>(pData));
    return call.Result(QD_InputData(call.Handle(), &data, 0));
}

VCX_API int Vcx_SetSecretKey(int nPort, int nKeyType, const char* pKey, int nKeyBits) {
    CPortCall call(nPort);
    if (!call.Ok()) return 0;
    QD_DECRYPT_KEY key{};
    key.nKeyType = nKeyType;
    key.nKeyBits = nKeyBits;
    key.pKey = reinterpret_cast<uint8_t*>(const_cast<char*>(pKey));
    return call.Result(QD_SetDecryptKey(call.Handle(), &key, 0));
}
