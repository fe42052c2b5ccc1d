#include "port/PortCallbackAdapters.h"

#include <cstring>
#include <mutex>

namespace {
enum : int32_t { FRAME_TYPE_PCM = 101 };
}  // namespace

int32_t PortFrameRate(int32_t period) { return period == 0 ? 25 : int32_t(1000u / uint32_t(period)); }

VCX_FRAME_INFO PortPublicFrame(const QD_FRAME_INFO& f, bool audioRule) {
    VCX_FRAME_INFO v{};
    v.nWidth = f.nWidth;
    v.nHeight = f.nHeight;
    v.nStamp = f.nTimeStamp;
    v.nType = f.nType;
    v.nFrameRate = PortFrameRate(f.nFramePeriod);
    v.nFrameNum = f.nFrameNum;
    if (audioRule && f.nType == FRAME_TYPE_PCM) {
        v.nWidth = f.nWidth;        // channels
        v.nHeight = f.nBits;        // bits per sample
        v.nFrameRate = f.nHeight;   // samples per second
    }
    return v;
}

namespace {
CPortInfo* Record(void* user) { return static_cast<CPortInfo*>(user); }
}  // namespace

void PortDisplayAdapter(void*, QD_FRAME_INFO* f, void* user, int32_t, int32_t) {
    CPortInfo* r = Record(user);
    if (!r || !f) return;
    VCX_DisplayCallBack fn;
    {
        std::lock_guard<std::mutex> lock(r->m_cbLock);
        fn = r->m_fnDisplay;
    }
    if (fn)
        fn(r->m_nPort, reinterpret_cast<char*>(f->pData), f->nLength, f->nWidth, f->nHeight, f->nTimeStamp, f->nType,
           0);
}

void PortDisplayExAdapter(void*, QD_FRAME_INFO* f, void* user, int32_t, int32_t) {
    CPortInfo* r = Record(user);
    if (!r || !f) return;
    VCX_DisplayCallBackEx fn;
    VCX_DISPLAY_INFO d{};
    {
        std::lock_guard<std::mutex> lock(r->m_cbLock);
        fn = r->m_fnDisplayEx;
        d.nUser = r->m_pDisplayExUser;
    }
    if (!fn) return;
    d.nPort = r->m_nPort;
    d.pBuf = reinterpret_cast<char*>(f->pData);
    d.nBufLen = f->nLength;
    d.nWidth = f->nWidth;
    d.nHeight = f->nHeight;
    d.nStamp = f->nTimeStamp;
    d.nType = f->nType;
    fn(&d);
}

void PortDecodeAdapter(void*, QD_FRAME_INFO* f, void* user, int32_t) {
    CPortInfo* r = Record(user);
    if (!r || !f) return;
    VCX_DecCallBack fn;
    void* u;
    {
        std::lock_guard<std::mutex> lock(r->m_cbLock);
        fn = r->m_fnDecode;
        u = r->m_pDecodeUser;
    }
    if (!fn) return;
    VCX_FRAME_INFO v = PortPublicFrame(*f, true);
    fn(r->m_nPort, reinterpret_cast<char*>(f->pData), f->nLength, &v, u, 0);
}

void PortDecodeExAdapter(void*, QD_FRAME_INFO* f, void* user, int32_t) {
    CPortInfo* r = Record(user);
    if (!r || !f) return;
    VCX_DecCallBack fn;
    void* u;
    char* copy;
    int32_t copyLen;
    {
        std::lock_guard<std::mutex> lock(r->m_cbLock);
        fn = r->m_fnDecode;
        u = r->m_pDecodeUser;
        copy = r->m_pDecodeCopyBuf;
        copyLen = r->m_nDecodeCopyLen;
    }
    if (!fn) return;
    VCX_FRAME_INFO v = PortPublicFrame(*f, true);
    char* data = reinterpret_cast<char*>(f->pData);
    // The caller's own buffer when the frame fits it, else the engine's.
    if (copy && f->pData && f->nLength >= 0 && copyLen >= f->nLength) {
        std::memcpy(copy, f->pData, size_t(f->nLength));
        data = copy;
    }
    fn(r->m_nPort, data, f->nLength, &v, u, 0);
}

void PortDrawAdapter(void* user, void* dc, void*, int, int) {
    PORT_DRAW_SLOT* slot = static_cast<PORT_DRAW_SLOT*>(user);
    if (!slot || !slot->pInfo) return;
    CPortInfo* r = slot->pInfo;
    VCX_DrawCallBack fn;
    void* u;
    {
        std::lock_guard<std::mutex> lock(r->m_cbLock);
        fn = slot->fn;
        u = slot->pUser;
    }
    if (fn) fn(r->m_nPort, dc, u);
}

void PortIVSDrawAdapter(void* user, void* dc, QD_FRAME_INFO* f, void*, int, int) {
    CPortInfo* r = Record(user);
    if (!r || !f) return;
    VCX_IVSDrawCallBack fn;
    void* u;
    {
        std::lock_guard<std::mutex> lock(r->m_cbLock);
        fn = r->m_fnIVSDraw;
        u = r->m_pIVSDrawUser;
    }
    if (!fn) return;
    VCX_FRAME_INFO v = PortPublicFrame(*f, false);
    VCX_DRAW_EXTRA extra{f->nExtraLen, f->nExtraFlag, f->nExtraValue};
    fn(r->m_nPort, dc, &v, &extra, u);
}

void PortFileIndexAdapter(void*, uint32_t result, void* user) {
    CPortInfo* r = Record(user);
    if (!r || result != 0) return;
    VCX_PortCallBack fn;
    void* u;
    {
        std::lock_guard<std::mutex> lock(r->m_cbLock);
        fn = r->m_fnFileRef;
        u = r->m_pFileRefUser;
    }
    if (fn) fn(r->m_nPort, u);
}

void PortFileEndAdapter(void*, void* user, int32_t) {
    CPortInfo* r = Record(user);
    if (!r) return;
    VCX_PortCallBack fn;
    void* u;
    {
        std::lock_guard<std::mutex> lock(r->m_cbLock);
        fn = r->m_fnFileEnd;
        u = r->m_pFileEndUser;
    }
    if (fn) fn(r->m_nPort, u);
}

void PortDimensionAdapter(void*, void* user, int32_t width, int32_t height, int32_t) {
    CPortInfo* r = Record(user);
    if (!r) return;
    VCX_PortCallBack fn;
    void* u;
    {
        std::lock_guard<std::mutex> lock(r->m_cbLock);
        // Kept for Vcx_GetPictureSize before any frame is shown.
        r->m_nPicWidth = width;
        r->m_nPicHeight = height;
        fn = r->m_fnDimension;
        u = r->m_pDimensionUser;
    }
    if (fn) fn(r->m_nPort, u);
}

void PortWatermarkAdapter(void*, QD_FRAME_INFO* f, void* user, int32_t) {
    CPortInfo* r = Record(user);
    if (!r || !f || !f->pExtraData || f->nExtraLen <= 0) return;
    VCX_WatermarkCallBack fn;
    void* u;
    {
        std::lock_guard<std::mutex> lock(r->m_cbLock);
        fn = r->m_fnWatermark;
        u = r->m_pWatermarkUser;
    }
    if (!fn) return;
    VCX_WATERMARK_INFO w{reinterpret_cast<char*>(f->pExtraData), f->nExtraLen, f->nFrameNum, f->nExtraFlag, 0};
    fn(r->m_nPort, &w, u);
}

void PortEncryptAdapter(void*, QD_ENCRYPT_INFO* e, void* user, int32_t) {
    CPortInfo* r = Record(user);
    if (!r || !e) return;
    VCX_EncryptTypeCallBack fn;
    void* u;
    {
        std::lock_guard<std::mutex> lock(r->m_cbLock);
        fn = r->m_fnEncrypt;
        u = r->m_pEncryptUser;
    }
    if (!fn) return;
    VCX_ENCRYPT_INFO v{int32_t(e->nVideoType), int32_t(e->nAudioType), int32_t(e->nKeySet)};
    fn(r->m_nPort, &v, u, 0);
}


void PortPreRecordAdapter(void*, QD_RECORD_DATA_INFO* e, void* user, int32_t) {
    CPortInfo* r = Record(user);
    if (!r || !e) return;
    VCX_PreRecordCallBack fn;
    void* u;
    {
        std::lock_guard<std::mutex> lock(r->m_cbLock);
        fn = r->m_fnPreRecord;
        u = r->m_pPreRecordUser;
    }
    if (!fn) return;
    VCX_RECORD_DATA_INFO v{};
    v.nType = int32_t(e->nType);
    v.nStamp = int32_t(e->nTimeStamp);
    v.nFrameNum = int32_t(e->nFrameNum);
    v.nLength = int32_t(e->nLength);
    v.pData = reinterpret_cast<char*>(e->pData);
    // Each word holds two 16-bit values, low half first; day-of-week is dropped.
    v.stTime.dwYear = int32_t(e->dwAbsTime[0] & 0xFFFF);
    v.stTime.dwMonth = int32_t(e->dwAbsTime[0] >> 16);
    v.stTime.dwDay = int32_t(e->dwAbsTime[1] >> 16);
    v.stTime.dwHour = int32_t(e->dwAbsTime[2] & 0xFFFF);
    v.stTime.dwMin = int32_t(e->dwAbsTime[2] >> 16);
    v.stTime.dwSec = int32_t(e->dwAbsTime[3] & 0xFFFF);
    v.stTime.dwMilliSec = int32_t(e->dwAbsTime[3] >> 16);
    fn(r->m_nPort, &v, u);
}
