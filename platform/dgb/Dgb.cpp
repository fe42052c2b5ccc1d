// The DGB_ functions over one capture session per handle.
#include "Dgb.h"

#include "CaptureSession.h"

#include <map>
#include <memory>
#include <mutex>
#include <new>

static_assert(sizeof(ENCODED_STREAM_PARA) == 48, "twelve 32-bit fields");

namespace {

struct Handle {
    std::mutex lock; // one call at a time per handle
    ENCODED_STREAM_PARA para{};
    DGB_StreamCallBack cb = nullptr;
    void* user = nullptr;
    std::unique_ptr<dgb::CaptureSession> session;
};

std::mutex g_lock;
std::map<void*, std::shared_ptr<Handle>> g_handles;

std::shared_ptr<Handle> Find(void* h)
{
    std::lock_guard<std::mutex> l(g_lock);
    auto it = g_handles.find(h);
    return it == g_handles.end() ? nullptr : it->second;
}

bool ValidPara(const ENCODED_STREAM_PARA& p)
{
    return p.nFrameRate >= 1 && p.nFrameRate <= 60 && p.nWidth >= 16 && p.nWidth <= 4096 && p.nHeight >= 16 &&
           p.nHeight <= 4096 && p.nWidth % 2 == 0 && p.nHeight % 2 == 0 && p.nBitRate >= 1000 &&
           p.nBitRate <= 200000000u && p.nPeakBitRate <= 400000000u && p.nBufferSize <= 400000000u;
}

} // namespace

extern "C" {

void* DGB_CreateHandle(void)
{
    std::shared_ptr<Handle> h(new (std::nothrow) Handle);
    if (!h)
        return nullptr;
    h->para.nFrameRate = 25;
    h->para.nWidth = 1280;
    h->para.nHeight = 720;
    h->para.nBitRate = h->para.nPeakBitRate = h->para.nBufferSize = 0x400000;
    std::lock_guard<std::mutex> l(g_lock);
    g_handles[h.get()] = h;
    return h.get();
}

int DGB_RegisterStreamCallBack(void* hHandle, DGB_StreamCallBack pfn, void* pUser)
{
    auto h = Find(hHandle);
    if (!h)
        return int(DGB_ERR_PARAM);
    std::lock_guard<std::mutex> l(h->lock);
    if (h->session)
        return int(DGB_ERR_STATE);
    h->cb = pfn;
    h->user = pUser;
    return 0;
}

int DGB_SetStreamPara(void* hHandle, const ENCODED_STREAM_PARA* pPara)
{
    auto h = Find(hHandle);
    if (!h || !pPara || !ValidPara(*pPara))
        return int(DGB_ERR_PARAM);
    std::lock_guard<std::mutex> l(h->lock);
    if (h->session)
        return int(DGB_ERR_STATE);
    h->para = *pPara;
    return 0;
}

int DGB_Start(void* hHandle)
{
    auto h = Find(hHandle);
    if (!h)
        return int(DGB_ERR_PARAM);
    std::lock_guard<std::mutex> l(h->lock);
    if (h->session)
        return int(DGB_ERR_STATE);
    std::unique_ptr<dgb::CaptureSession> s(new (std::nothrow) dgb::CaptureSession);
    if (!s)
        return int(DGB_ERR_MEMORY);
    int r = s->Start(h->para, h->cb, h->user);
    if (r != 0)
        return r;
    h->session = std::move(s);
    return 0;
}

int DGB_Stop(void* hHandle)
{
    auto h = Find(hHandle);
    if (!h)
        return int(DGB_ERR_PARAM);
    std::lock_guard<std::mutex> l(h->lock);
    if (!h->session)
        return 0;
    // Joining our own thread from its callback would never return.
    if (h->session->OnOwnThread())
        return int(DGB_ERR_STATE);
    h->session->Stop();
    h->session.reset();
    return 0;
}

void DGB_DestroyHandle(void* hHandle)
{
    auto h = Find(hHandle);
    if (!h)
        return;
    {
        std::lock_guard<std::mutex> l(h->lock);
        if (h->session && h->session->OnOwnThread())
            return; // from inside the callback: refused, the handle stays usable
        if (h->session)
            h->session->Stop();
        h->session.reset();
    }
    std::lock_guard<std::mutex> l(g_lock);
    g_handles.erase(hHandle);
}

} // extern "C"
