// A playback's stream conversion: the device's stream goes through Remuxlib,
// whose output replaces the stream in the save file and the data callbacks.
// The file starts again at each header the converter makes.
#include <cerrno>
#include <cstring>
#include <mutex>
#include <new>

#include "base/globalcontrol/LastError.h"
#include "base/sdklog/SdkLog.h"
#include "module/vod/VodSession.h"

namespace {

// Remuxlib's output record: the bytes, their length and the output type.
struct RmxlOutput {
    // RmxlDataCallBack casts the library's raw pointer to this record, so the order and widths of
    // the fields must match what the library passes.
    const uint8_t* pData;
    uint32_t nLength;
    uint32_t nType;
};

// One lock for all sessions, held while a converter is being made. The local static is built on
// first use, so it does not depend on the order of static initialisation.
std::mutex& MakeConvertLock()
{
    static std::mutex lock;
    return lock;
}

} // namespace

int CNetVODSession::SetConvertType(uint32_t type)
{
    // The type can be chosen only while no playback control has been started; later calls fail
    // with the order error.
    if (m_state.load() != VOD_CTRL_NONE) {
        SetLastErrorNumber(FLK_ERR_ORDER);
        return -1;
    }
    if (type < 1 || type > 3) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    // Types 1 to 3 are kept as 2 to 4, and 0 is left to mean no conversion. The value is stored
    // first because CreateStreamConvert hands it to the converter.
    m_convertType = type + 1;
    CreateStreamConvert();
    return 0;
}

int CNetVODSession::CreateStreamConvert()
{
    // The shared lock is taken before the session's own; keep this order wherever both are needed.
    std::lock_guard<std::mutex> made(MakeConvertLock());
    std::lock_guard<std::mutex> g(m_convertLock);
    // A converter that already exists is kept, and it gets no new header here. CreateConvertHeader
    // does that.
    if (m_converter) {
        return 0;
    }
    const int32_t index = m_index.load();
    if (!CStreamConvert::LoadConvertLib()) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] load convert lib failed[syserr: %d]", index, errno);
        SetLastErrorNumber(FLK_ERR_LOAD_REMUXLIB);
        return -1;
    }
    CStreamConvert* c = new (std::nothrow) CStreamConvert();
    if (c == nullptr) {
        // Balances the load above, since no converter is left to make DeleteStreamConvert unload
        // the library.
        CStreamConvert::UnloadConvertLib();
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] preview create stream convert failed[syserr: %d]", index,
                    errno);
        SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
        return -1;
    }
    // Set before the header goes in, so that output arising from it already has a receiver.
    c->SetOutputDataCallBack(&CNetVODSession::RmxlDataCallBack, this);
    m_converter.reset(c);
    uint8_t header[kVodHeaderRoom];
    // The header is passed on only if CopyHeader returns non-zero; otherwise the converter waits
    // for CreateConvertHeader.
    if (CopyHeader(header) != 0) {
        c->GreateHead(nullptr, header, m_convertType.load(), false);
    }
    return 0;
}

int CNetVODSession::CreateConvertHeader()
{
    std::lock_guard<std::mutex> g(m_convertLock);
    if (!m_converter) {
        SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
        return -1;
    }
    uint8_t header[kVodHeaderRoom];
    CopyHeader(header);
    return m_converter->GreateHead(nullptr, header, m_convertType.load(), false) == 0 ? 0 : -1;
}

bool CNetVODSession::ConvertData(const uint8_t* buffer, uint32_t length)
{
    // False tells the caller that no conversion is set and the bytes were not touched. Once a type
    // is set, the answer is true.
    if (m_convertType.load() == 0) {
        return false;
    }
    // Keeps DeleteStreamConvert from destroying the converter while it works on this buffer.
    std::lock_guard<std::mutex> g(m_convertLock);
    if (m_converter) {
        m_converter->Convert(buffer, length);
    }
    return true;
}

// Not under the file or data lock: stopping the transform waits for a
// running output callback, which takes them.
void CNetVODSession::DeleteStreamConvert()
{
    std::lock_guard<std::mutex> g(m_convertLock);
    // Cleared even when no converter was made, so that ConvertData returns false from now on.
    m_convertType = 0;
    if (!m_converter) {
        return;
    }
    WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "[%d] DeleteStreamConvert", m_index.load());
    // The converter is stopped, then destroyed, and only then is the library let go, because the
    // converter works through it.
    m_converter->Stop();
    m_converter.reset();
    CStreamConvert::UnloadConvertLib();
    m_convertHeaderLen = 0;
}

void CNetVODSession::RmxlDataCallBack(void* record, void* user)
{
    CNetVODSession* s = static_cast<CNetVODSession*>(user);
    const RmxlOutput* out = static_cast<const RmxlOutput*>(record);
    if (s == nullptr || out == nullptr || out->pData == nullptr) {
        return;
    }
    const uint8_t* data = out->pData;
    // Output is logged only until the first header has been stored. The length tests keep the log
    // from reading past an output shorter than four bytes.
    if (s->m_convertHeaderLen.load() == 0) {
        WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "[%d] RmxlDataCallBack type %d len %d [%x%x%x%x]",
                    s->m_index.load(), static_cast<int>(out->nType), static_cast<int>(out->nLength),
                    out->nLength > 0 ? data[0] : 0, out->nLength > 1 ? data[1] : 0, out->nLength > 2 ? data[2] : 0,
                    out->nLength > 3 ? data[3] : 0);
    }
    if (out->nType == 1) {
        // Type 1 is a header. One that is too short is dropped whole, and of a longer one only the
        // first kVodMediaHeaderLength bytes are used.
        if (out->nLength < kVodMediaHeaderLength) {
            return;
        }
        {
            // The stored header, its length and the cut of the file change together under this
            // lock, which is released before the header is delivered and written.
            std::lock_guard<std::mutex> g(s->m_fileLock);
            std::memcpy(s->m_convertHeader, data, kVodMediaHeaderLength);
            s->m_convertHeaderLen = kVodMediaHeaderLength;
            if (s->m_saveFile != XRT_INVALID_FILE) {
                // A new header starts the file again; what was written after
                // the old one is cut off.
                XRT_FileSeek(s->m_saveFile, 0, 0, nullptr);
                XRT_FileTruncate(s->m_saveFile, 0);
            }
        }
        s->Deliver(1, data, kVodMediaHeaderLength);
        s->WriteSaveFile(data, kVodMediaHeaderLength);
        return;
    }
    s->WriteSaveFile(data, out->nLength);
    s->Deliver(2, data, out->nLength);
}
