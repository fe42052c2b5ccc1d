#pragma once
// The process-wide holder of the desktop capture: one DGB handle per start,
// the fixed stream parameters, and the one frame callback of the desktop task.
#include "Dgb.h"

#include <cstdint>
#include <mutex>

typedef void (*DesktopStreamCallBack)(ENCODED_STREAM* pStream, void* pUser);

class CDesktopCapture {
public:
    // Made on first use and never freed; null when it cannot be allocated.
    static CDesktopCapture* GetInstance();

    // Replaces the single stored callback.
    void SetStreamCallBack(DesktopStreamCallBack pfn, void* pUser);
    bool Start();
    bool Stop();
    // The fixed 40-byte media header of the desktop stream.
    static const uint8_t* GetMediaHeader();
    const ENCODED_STREAM_PARA& StreamPara() const { return m_stPara; }
    int StartCount() const;

private:
    CDesktopCapture();
    static void ForwardFrame(ENCODED_STREAM* pStream, void* pUser);

    bool StopLocked();

    std::mutex m_cbLock;               // the callback pair
    mutable std::mutex m_handleLock;   // the handle and the start count
    DesktopStreamCallBack m_pfnCallback = nullptr;
    void* m_pUser = nullptr;
    void* m_hDgb = nullptr;
    ENCODED_STREAM_PARA m_stPara{};
    int m_nStartCount = 0;
};
