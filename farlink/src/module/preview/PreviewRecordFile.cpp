/*
 * Records a live view's private-format data to a file. Save only checks the request and leaves it
 * pending; the next Write opens the file, puts the header in front and adds the piece, while
 * TakePending hands the same request to a caller that writes the file by other means. The pending
 * flag, name, type and file handle are shared under m_lock, so requests, writes and stops from
 * different threads take turns.
 */
#include "module/preview/PreviewRecordFile.h"

#include <cstring>

#include "base/globalcontrol/LastError.h"
#include "base/sdklog/SdkLog.h"
#include "xrt/XrtFile.h"

// Requested 0 becomes 1, 2 becomes 5 and 8 stays 8; other values, 1 among them, fall to 2.
uint32_t PreviewRecordType(uint32_t requested)
{
    switch (requested) {
    case 0:
        return 1;
    case 2:
        return 5;
    case 8:
        return 8;
    default:
        return 2;
    }
}

CPreviewRecordFile::~CPreviewRecordFile()
{
    std::lock_guard<std::mutex> g(m_lock);
    CloseLocked();
}

void CPreviewRecordFile::CloseLocked()
{
    m_pending = false;
    if (m_file != XRT_INVALID_FILE) {
        XRT_CloseFile(m_file);
        m_file = XRT_INVALID_FILE;
    }
}

int CPreviewRecordFile::Save(const char* name, uint32_t type, bool reconnecting)
{
    if (name == nullptr || std::strlen(name) > 256) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    if (reconnecting) {
        SetLastErrorNumber(FLK_ERR_ORDER);
        return -1;
    }
    // The trial open reports a bad path to the caller at once instead of at the next data. It also
    // creates or empties the file, so earlier content is gone from here on.
    XRT_FILE_T probe = XRT_OpenFile(name, XRT_FILE_WRITE | XRT_FILE_CREATE | XRT_FILE_TRUNCATE, 0);
    if (probe == XRT_INVALID_FILE) {
        SetLastErrorNumber(FLK_ERR_CREATE_FILE);
        return -1;
    }
    XRT_CloseFile(probe);
    std::lock_guard<std::mutex> g(m_lock);
    m_name = name;
    m_type = PreviewRecordType(type);
    m_pending = true;
    return 0;
}

bool CPreviewRecordFile::TakePending(std::string* name, uint32_t* type)
{
    std::lock_guard<std::mutex> g(m_lock);
    if (!m_pending) {
        return false;
    }
    m_pending = false;
    *name = m_name;
    *type = m_type;
    return true;
}

bool CPreviewRecordFile::Pending() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_pending;
}

int CPreviewRecordFile::Write(const uint8_t* data, size_t length, const uint8_t* header, uint32_t headerLength)
{
    std::lock_guard<std::mutex> g(m_lock);
    if (m_pending) {
        m_pending = false;
        // A second Save during a recording ends up here: the old file is closed before its handle
        // is overwritten.
        if (m_file != XRT_INVALID_FILE) {
            XRT_CloseFile(m_file);
        }
        m_file = XRT_OpenFile(m_name.c_str(), XRT_FILE_WRITE | XRT_FILE_CREATE | XRT_FILE_TRUNCATE, 0);
        if (m_file == XRT_INVALID_FILE) {
            SetLastErrorNumber(FLK_ERR_CREATE_FILE);
            return -1;
        }
        uint32_t written = 0;
        if (header != nullptr && headerLength != 0 &&
            (XRT_WriteFile(m_file, header, headerLength, &written) != 0 || written != headerLength)) {
            SetLastErrorNumber(FLK_ERR_WRITE_FILE);
            return -1;
        }
    }
    if (m_file == XRT_INVALID_FILE) {
        return 0;
    }
    uint32_t written = 0;
    const uint32_t n = static_cast<uint32_t>(length);
    if (XRT_WriteFile(m_file, data, n, &written) != 0 || written != n) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d]XRT_WriteFile err[%d] writ[%d][%d]", m_handle, 77,
                    static_cast<int>(written), static_cast<int>(n));
        SetLastErrorNumber(FLK_ERR_WRITE_FILE);
        return -1;
    }
    WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "[%d]+++++++++XRT_WriteFile [%d][%d]", m_handle,
                static_cast<int>(written), static_cast<int>(n));
    return 0;
}

int CPreviewRecordFile::Stop()
{
    std::lock_guard<std::mutex> g(m_lock);
    // A request that met no data yet counts as something to stop, and CloseLocked cancels it.
    if (m_file == XRT_INVALID_FILE && !m_pending) {
        SetLastErrorNumber(FLK_ERR_ORDER);
        return -1;
    }
    CloseLocked();
    return 0;
}

bool CPreviewRecordFile::IsOpen() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_file >= 0;
}
