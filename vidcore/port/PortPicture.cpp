// Port pictures, display regions and image options.
#include "graph/ErrorCodes.h"
#include "QdApi.h"
#include "port/PortCall.h"

namespace {

// The quality position of a BMP request is not read.
constexpr int32_t kBmpQualityWord = 24;
// Item numbers for the engine's post-processing calls. Setting and reading the picture quality
// must use the same one.
enum : uint32_t { POST_DEFLASH = 0, POST_QUALITY = 1 };

// Shared by the BMP and JPEG getters, which differ only in format and in the quality passed. The
// JPEG quality is read from the port at each request, so a change applies from the next picture
// on.
int Snapshot(int port, QD_PICTURE format, char* buffer, unsigned bufSize, unsigned* picSize) {
    CPortCall call(port);
    if (!call.Ok()) return 0;
    // Tested after the port is taken, so that the error code can be recorded on it.
    if (!buffer || !picSize) return call.Result(QD_ERR_PARAM);
    const int32_t quality = format == QD_PICTURE_BMP ? kBmpQualityWord : call.Info().m_nJpegQuality.load();
    // Goes in as the buffer's capacity and comes out as the engine's size.
    uint32_t size = bufSize;
    uint32_t r = QD_GetPictureData(call.Handle(), format, quality, reinterpret_cast<uint8_t*>(buffer), &size, 0, 0);
    // Written back whatever the result: the engine may say what it needs.
    *picSize = size;
    return call.Result(r);
}

// Works like Snapshot, but buffer and sizes travel inside info, which is passed to the engine
// without a test here.
int CropSnapshot(int port, QD_PICTURE format, QD_CROP_PIC_INFO* info) {
    CPortCall call(port);
    if (!call.Ok()) return 0;
    const int32_t quality = format == QD_PICTURE_BMP ? kBmpQualityWord : call.Info().m_nJpegQuality.load();
    return call.Result(QD_GetCropPictureData(call.Handle(), format, quality, info));
}

// The four colour values in the order of the calls, by effect kind.
const QD_VIDEO_EFFECT kColourKinds[4] = {QD_EFFECT_0, QD_EFFECT_2, QD_EFFECT_1, QD_EFFECT_3};

}  // namespace

VCX_API int Vcx_GetBMP(int nPort, char* pBuffer, unsigned nBufSize, unsigned* pPicSize) {
    return Snapshot(nPort, QD_PICTURE_BMP, pBuffer, nBufSize, pPicSize);
}

VCX_API int Vcx_GetJPEG(int nPort, char* pBuffer, unsigned nBufSize, unsigned* pPicSize) {
    return Snapshot(nPort, QD_PICTURE_JPEG, pBuffer, nBufSize, pPicSize);
}

VCX_API int Vcx_GetCropBMP(int nPort, QD_CROP_PIC_INFO* pInfo) { return CropSnapshot(nPort, QD_PICTURE_BMP, pInfo); }

VCX_API int Vcx_GetCropJPEG(int nPort, QD_CROP_PIC_INFO* pInfo) {
    return CropSnapshot(nPort, QD_PICTURE_JPEG, pInfo);
}

// Works in two steps, the window first and the rectangle second. For region 2 with bEnable 0, the
// window is unbound and a null rectangle is sent. For region 2 enabled with a null hWnd, the
// window stays as it is and only the rectangle changes. For region 0, hWnd and bEnable have no
// effect.
VCX_API int Vcx_SetDisplayRegion(int nPort, int nRegion, VCX_RECT* pRect, HWND hWnd, int bEnable) {
    CPortCall call(nPort);
    if (!call.Ok()) return 0;
    void* h = call.Handle();
    // Region 0's window is bound by play; its rectangle picks the part shown.
    if (nRegion != 0) {
        uint32_t r = 0;
        if (!bEnable)
            r = QD_SetVideoWindow(h, HWND(0), uint32_t(nRegion), 0);
        else if (hWnd)
            r = QD_SetVideoWindow(h, hWnd, uint32_t(nRegion), 0);
        // A failed window change ends the call before the rectangle is touched.
        if (r) return call.Result(r);
    }
    QD_RECT rect{};
    // Stays null unless a rectangle applies; rect must outlive the engine call because given
    // points to it.
    const QD_RECT* given = nullptr;
    if (pRect && (nRegion == 0 || bEnable)) {
        rect = QD_RECT{pRect->left, pRect->top, pRect->right, pRect->bottom};
        given = &rect;
    }
    return call.Result(QD_SetVideoDisplayRegion(h, given, uint32_t(nRegion), 0));
}

VCX_API int Vcx_SetVideoWindow(int nPort, int nRegion, HWND hWnd) {
    CPortCall call(nPort);
    if (!call.Ok()) return 0;
    // Other regions get their windows through Vcx_SetDisplayRegion.
    if (nRegion != 0 || !hWnd) return call.Result(QD_ERR_PARAM);
    uint32_t r = QD_SetVideoWindow(call.Handle(), hWnd, 0, 0);
    if (r) return call.Result(r);
    // Binding a new window also drops the rectangle set earlier for region 0.
    return call.Result(QD_SetVideoDisplayRegion(call.Handle(), nullptr, 0, 0));
}

VCX_API int Vcx_RefreshPlay(int nPort) {
    return PortSimpleCall(nPort, [](void* h) { return QD_RefreshPlay(h, 0); });
}

VCX_API int Vcx_RefreshPlayEx(int nPort, int nRegion) {
    return PortSimpleCall(nPort, [&](void* h) { return QD_RefreshPlay(h, uint32_t(nRegion)); });
}

VCX_API int Vcx_SetRotateAngle(int nPort, int nRegion, int nAngle) {
    return PortSimpleCall(nPort, [&](void* h) { return QD_SetRotateAngle(h, uint32_t(nRegion), nAngle); });
}

VCX_API int Vcx_SetColor(int nPort, int nRegion, int nBrightness, int nContrast, int nSaturation, int nHue) {
    CPortCall call(nPort);
    if (!call.Ok()) return 0;
    // Must keep the order of kColourKinds, where the middle two are crossed: contrast goes to
    // QD_EFFECT_2 and saturation to QD_EFFECT_1.
    const int values[4] = {nBrightness, nContrast, nSaturation, nHue};
    uint32_t all = 0;
    // All four calls are made even when one fails; the codes are combined.
    for (int i = 0; i < 4; ++i) all |= QD_SetVideoEffect(call.Handle(), kColourKinds[i], values[i], uint32_t(nRegion), 0);
    return call.Result(all);
}

VCX_API int Vcx_GetColor(int nPort, int nRegion, int* pBrightness, int* pContrast, int* pSaturation, int* pHue) {
    CPortCall call(nPort);
    if (!call.Ok()) return 0;
    int* outs[4] = {pBrightness, pContrast, pSaturation, pHue};
    uint32_t all = 0;
    for (int i = 0; i < 4; ++i) {
        int32_t v = 0;
        // A null output is passed on as null, and the engine's answer to it still counts in the
        // combined code.
        uint32_t r = QD_GetVideoEffect(call.Handle(), kColourKinds[i], outs[i] ? &v : nullptr, uint32_t(nRegion), 0);
        // Each value is stored as soon as its own call succeeds, so some outputs may be filled
        // although the whole call fails.
        if (r == 0 && outs[i]) *outs[i] = v;
        all |= r;
    }
    return call.Result(all);
}

VCX_API int Vcx_SetImageSharpen(int nPort, unsigned nLevel) {
    // The effect kind covers all regions, so the region argument is just 0.
    return PortSimpleCall(nPort, [&](void* h) { return QD_SetVideoEffect(h, QD_EFFECT_ALL_REGIONS, int32_t(nLevel), 0, 0); });
}

VCX_API int Vcx_SetDeflash(int nPort, int bEnable) {
    return PortSimpleCall(nPort, [&](void* h) { return QD_SetVideoPostProcess(h, POST_DEFLASH, uint32_t(bEnable)); });
}

VCX_API int Vcx_SetPicQuality(int nPort, int bHighQuality) {
    return PortSimpleCall(nPort, [&](void* h) { return QD_SetVideoPostProcess(h, POST_QUALITY, uint32_t(bHighQuality)); });
}

VCX_API int Vcx_GetPictureQuality(int nPort, int* pHighQuality) {
    CPortCall call(nPort);
    if (!call.Ok()) return 0;
    if (!pHighQuality) return call.Result(QD_ERR_PARAM);
    uint32_t v = 0;
    uint32_t r = QD_GetVideoPostProcess(call.Handle(), POST_QUALITY, &v);
    if (r == 0) *pHighQuality = int(v);
    return call.Result(r);
}

VCX_API int Vcx_SetDisplayType(int nPort, int nType) {
    return PortSimpleCall(nPort, [&](void* h) { return QD_SetDisplayType(h, uint32_t(nType)); });
}

// A result of 0 can be a failure or an empty set of flags; the port's last error tells them apart.
VCX_API int Vcx_GetDisplayType(int nPort) {
    CPortCall call(nPort);
    if (!call.Ok()) return 0;
    uint32_t flags = 0;
    if (!call.Result(QD_GetDisplayType(call.Handle(), &flags))) return 0;
    return int(flags);
}

VCX_API int Vcx_SetDisplayEngine(int nPort, int nEngine) {
    CPortCall call(nPort);
    if (!call.Ok()) return 0;
    // 1..3 choose the video back-end, 4..7 the sound one.
    if (nEngine >= 1 && nEngine <= 3) return call.Result(QD_SetVideoEngine(call.Handle(), VIDEO_ENGINE(nEngine)));
    // Sound engines are numbered from 1 in the engine, so 4 becomes 1 and 7 becomes 4.
    if (nEngine >= 4 && nEngine <= 7)
        return call.Result(QD_SetAudioEngine(call.Handle(), AUDIO_ENGINE(nEngine - 3)));
    return call.Result(QD_ERR_PARAM);
}

VCX_API int Vcx_MotionFlow(int nPort, int nMode) {
    return PortSimpleCall(nPort, [&](void* h) { return QD_MotionFlow(h, uint32_t(nMode)); });
}

VCX_API int Vcx_RenderPrivateData(int nPort, int nKind, int bShow) {
    return PortSimpleCall(nPort, [&](void* h) { return QD_RenderPrivateData(h, nKind, bShow); });
}

VCX_API int Vcx_SetJpegQuality(int nQuality) {
    // Sets the value on every port, in use or not, without taking a CPortCall. Snapshot and
    // CropSnapshot read it back with an atomic load.
    for (int port = 0; port < VCX_PORT_COUNT; ++port) PortTable::Info(port).SetJpegQuality(nQuality);
    return 1;
}
