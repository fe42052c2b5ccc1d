// A standard stream's two Remuxlib converters: one turns the stream into the
// maker's form for the real-data callbacks, the other writes the record file.
#include <cerrno>
#include <cstring>
#include <mutex>
#include <new>

#include "base/globalcontrol/LastError.h"
#include "base/sdklog/SdkLog.h"
#include "module/preview/PreviewSession.h"

namespace {

// Remuxlib's output record: the bytes, their length and the output type.
struct RmxlOutput {
    const uint8_t* pData;
    uint32_t nLength;
    uint32_t nType;
};

const uint32_t kConvertTarget = 2;

// One lock for the whole process, so sessions take turns in CreateStreamConvert, from the library
// load to the start of the transform.
std::mutex& MakeConvertLock()
{
    static std::mutex lock;
    return lock;
}

} // namespace

// Arms the converter with the stored standard header. The first successful call loads Remuxlib and
// makes the converter; later calls reuse both until DeleteStreamConvert. The result is 0 even when
// no header has arrived or GreateHead fails, and -1 when the library or the object could not be
// had.
int CNetPreviewSession::CreateStreamConvert()
{
    std::lock_guard<std::mutex> made(MakeConvertLock());
    uint8_t header[kHeaderRoom];
    uint32_t headerLength = 0;
    {
        // The header is copied and this lock released before GreateHead runs. Holding it there
        // could deadlock, because stopping the old transform waits for an output callback that
        // needs the same lock.
        std::lock_guard<std::recursive_mutex> g(m_callbackLock);
        std::memcpy(header, m_standardHeader, kHeaderRoom);
        headerLength = m_standardHeaderLength;
    }
    std::lock_guard<std::mutex> g(m_convertLock);
    // A header Remuxlib cannot convert leaves the converter without a
    // transform: the standard callback still gets the stream, the real-data
    // callbacks nothing.
    if (m_streamConvert) {
        // Re-armed at each (re)start: the old transform is stopped first.
        if (headerLength != 0) {
            m_streamConvert->GreateHead(nullptr, header, kConvertTarget, false);
        }
        return 0;
    }
    if (!CStreamConvert::LoadConvertLib()) {
        return -1;
    }
    CStreamConvert* c = new (std::nothrow) CStreamConvert();
    if (c == nullptr) {
        CStreamConvert::UnloadConvertLib();
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] preview create stream convert failed[syserr: %d]", m_handle,
                    errno);
        SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
        return -1;
    }
    c->SetOutputDataCallBack(&CNetPreviewSession::RmxlDataCallBack, this);
    m_streamConvert.reset(c);
    // Records that this session holds a library reference; DeleteStreamConvert swaps it to 0 and
    // so gives it back once.
    m_convertLoaded.store(1);
    if (headerLength != 0) {
        c->GreateHead(nullptr, header, kConvertTarget, false);
    }
    return 0;
}

// Called without the callback lock: stopping the transform waits for a
// running output callback, which takes that lock.
void CNetPreviewSession::DeleteStreamConvert()
{
    std::lock_guard<std::mutex> g(m_convertLock);
    if (!m_streamConvert) {
        return;
    }
    WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "[%d] DeleteStreamConvert", m_handle);
    // The order matters: the stop ends the output callbacks that use this session, and the library
    // reference goes last, after the object that relies on it.
    m_streamConvert->Stop();
    m_streamConvert.reset();
    if (m_convertLoaded.exchange(0) != 0) {
        CStreamConvert::UnloadConvertLib();
    }
}

// Receives the stream converter's output. Type 1 carries the media header, which is stored, and
// passed on while m_realHeaderPending is set; other types go out as stream data of type 2. Output
// that arrives once the session is stopping is dropped.
void CNetPreviewSession::RmxlDataCallBack(void* record, void* user)
{
    CNetPreviewSession* s = static_cast<CNetPreviewSession*>(user);
    const RmxlOutput* out = static_cast<const RmxlOutput*>(record);
    if (s == nullptr || out == nullptr || out->pData == nullptr || s->m_stopping.load() != 0) {
        return;
    }
    uint8_t* data = const_cast<uint8_t*>(out->pData);
    std::lock_guard<std::recursive_mutex> g(s->m_callbackLock);
    if (s->m_privateHeaderLength == 0) {
        WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "[%d] RmxlDataCallBack type %d len %d [%x%x%x%x]", s->m_handle,
                    static_cast<int>(out->nType), static_cast<int>(out->nLength), out->nLength > 0 ? data[0] : 0,
                    out->nLength > 1 ? data[1] : 0, out->nLength > 2 ? data[2] : 0, out->nLength > 3 ? data[3] : 0);
    }
    // Runs with the recursive callback lock held, so a user callback may call a session method
    // that takes this lock again on the same thread.
    auto deliver = [&](uint32_t type, uint8_t* b, uint32_t n) {
        if (s->m_para.fnDataCallBack != nullptr) {
            s->m_para.fnDataCallBack(s->m_handle, type, b, n, s->m_para.dwUser);
        }
        if (s->m_para.fnDataCallBack2 != nullptr) {
            s->m_para.fnDataCallBack2(s->m_handle, type, b, n, s->m_para.dwUser2);
        }
    };
    if (out->nType == 1) {
        // A shorter header is dropped; from a longer one just the first kMediaHeaderLength bytes
        // are kept.
        if (out->nLength < kMediaHeaderLength) {
            return;
        }
        std::memcpy(s->m_privateHeader, data, kMediaHeaderLength);
        s->m_privateHeaderLength = kMediaHeaderLength;
        if (s->m_realHeaderPending.load() != 0) {
            deliver(1, s->m_privateHeader, s->m_privateHeaderLength);
            s->m_realHeaderPending.store(0);
        }
        return;
    }
    deliver(2, data, out->nLength);
}

// Starts a recording with its own converter, separate from the one that feeds the callbacks, and
// returns GreateHead's result. If that fails, the converter stays in m_recordConvert, so
// StopRecordConvert or the next start still releases it and its library reference.
int CNetPreviewSession::StartSaveFile(const std::string& name, uint32_t type)
{
    uint8_t header[kHeaderRoom];
    {
        std::lock_guard<std::recursive_mutex> g(m_callbackLock);
        std::memcpy(header, m_standardHeader, kHeaderRoom);
    }
    std::lock_guard<std::mutex> g(m_recordLock);
    // A recording still open is ended first, which also returns its library reference.
    if (m_recordConvert) {
        m_recordConvert->Stop();
        m_recordConvert.reset();
        CStreamConvert::UnloadConvertLib();
    }
    CStreamConvert* c = new (std::nothrow) CStreamConvert();
    if (c == nullptr) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] preview create stream convert failed[syserr: %d]", m_handle,
                    errno);
        SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
        return -1;
    }
    if (!CStreamConvert::LoadConvertLib()) {
        delete c;
        return -1;
    }
    m_recordConvert.reset(c);
    WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "[%d] rtsp CreateHead %d", m_handle, static_cast<int>(type));
    return c->GreateHead(name.c_str(), header, type, true);
}

// Fails with FLK_ERR_ORDER when there is no recording, so a second stop in a row returns -1.
int CNetPreviewSession::StopRecordConvert()
{
    std::lock_guard<std::mutex> g(m_recordLock);
    if (!m_recordConvert) {
        SetLastErrorNumber(FLK_ERR_ORDER);
        return -1;
    }
    // Remuxlib closes the file once its stop has returned.
    m_recordConvert->Stop();
    m_recordConvert.reset();
    CStreamConvert::UnloadConvertLib();
    return 0;
}
