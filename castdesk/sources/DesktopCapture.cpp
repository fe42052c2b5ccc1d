#include "DesktopCapture.h"

#include <cstring>
#include <new>

namespace {

constexpr size_t kMediaHeaderSize = 40;

// "ZQWB", 0x0101, 0, system format 2 (program stream), video 0x100 (H.264), no
// audio; all fields little-endian, the rest zero.
struct DesktopHeader {
    uint8_t bytes[kMediaHeaderSize]{};
    DesktopHeader()
    {
        memcpy(bytes, "ZQWB", 4);
        bytes[4] = 0x01;
        bytes[5] = 0x01;
        bytes[8] = 2;
        bytes[10] = 0x00;
        bytes[11] = 0x01;
    }
};
static_assert(sizeof(DesktopHeader) == kMediaHeaderSize, "the media header is 40 bytes");

const DesktopHeader g_header; // made at program start

} // namespace

CDesktopCapture* CDesktopCapture::GetInstance()
{
    static CDesktopCapture* const instance = new (std::nothrow) CDesktopCapture;
    return instance;
}

CDesktopCapture::CDesktopCapture()
{
    m_stPara.nReserved1 = 0;
    m_stPara.nFrameRate = 25;
    m_stPara.nWidth = 1280;
    m_stPara.nHeight = 720;
    m_stPara.nBitRate = 0x400000;
    m_stPara.nPeakBitRate = 0x400000;
    m_stPara.nBufferSize = 0x400000;
    m_stPara.nReserved12 = 0;
}

const uint8_t* CDesktopCapture::GetMediaHeader() { return g_header.bytes; }

void CDesktopCapture::SetStreamCallBack(DesktopStreamCallBack pfn, void* pUser)
{
    std::lock_guard<std::mutex> l(m_cbLock);
    m_pfnCallback = pfn;
    m_pUser = pUser;
}

void CDesktopCapture::ForwardFrame(ENCODED_STREAM* pStream, void* pUser)
{
    auto* self = static_cast<CDesktopCapture*>(pUser);
    std::lock_guard<std::mutex> l(self->m_cbLock);
    if (self->m_pfnCallback)
        self->m_pfnCallback(pStream, self->m_pUser);
}

bool CDesktopCapture::Start()
{
    std::lock_guard<std::mutex> l(m_handleLock);
    // A start while one runs would leave the running handle unreachable, capturing
    // for ever: it is stopped first.
    if (m_hDgb && !StopLocked())
        return false;
    void* h = DGB_CreateHandle();
    if (!h)
        return false;
    if (DGB_RegisterStreamCallBack(h, ForwardFrame, this) != 0 || DGB_SetStreamPara(h, &m_stPara) != 0 ||
        DGB_Start(h) != 0) {
        // A handle that did not start is freed, not left behind.
        DGB_DestroyHandle(h);
        return false;
    }
    m_hDgb = h;
    ++m_nStartCount;
    return true;
}

bool CDesktopCapture::Stop()
{
    std::lock_guard<std::mutex> l(m_handleLock);
    return StopLocked();
}

bool CDesktopCapture::StopLocked()
{
    if (m_nStartCount <= 0 || !m_hDgb)
        return true;
    // Waits for DGB's thread, which may be inside ForwardFrame: m_cbLock is not held here.
    if (DGB_Stop(m_hDgb) != 0)
        return false;
    DGB_DestroyHandle(m_hDgb);
    m_hDgb = nullptr;
    --m_nStartCount;
    return true;
}

int CDesktopCapture::StartCount() const
{
    std::lock_guard<std::mutex> l(m_handleLock);
    return m_nStartCount;
}
