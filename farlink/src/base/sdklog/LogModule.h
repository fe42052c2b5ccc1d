// The log module: lines are queued in one fixed buffer and a writer thread
// hands them, in queue order, to the console, the debug output and a rotating
// file. Its time thread ticks once a second, polls the switch file and gives
// idle ordered-pool memory back.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <deque>

#include "xrt/XrtBase.h"
#include "xrt/XrtFile.h"
#include "xrt/XrtSync.h"

class CLogModule {
public:
    enum Target { kConsole = 0, kDebugger = 1, kFile = 2 };

    static const uint32_t kLineBufferSize = 0x200000;
    static const uint32_t kFormatBufferSize = 10240;
    static const uint32_t kDefaultMaxFileSize = 0x200000;
    static const uint32_t kDirLength = 256;
    static const uint32_t kWriterStack = 0x20000;
    static const uint32_t kTimeStack = 0x40000;

    CLogModule();
    ~CLogModule();

    int WriteV(uint32_t level, const char* file, int line, const char* format, va_list args);
    void SetLogLevel(uint32_t level);
    int OpenLogTarget(int type, const char* directory, uint32_t maxSize, int autoDelete);
    int CloseLogTarget(int type);
    void InitLogModule();
    void CloseLogModule(uint32_t flag);

    // releasePeriod gives the pool release period in seconds (0 = never).
    int StartLogTimeThread(uint32_t (*releasePeriod)());
    void StopLogTimeThread();
    int IsLogSwitchFileUsed();

    // The directory a file target with no directory writes into.
    static void DefaultDirectory(char* out, size_t size);

private:
    CLogModule(const CLogModule&) = delete;
    CLogModule& operator=(const CLogModule&) = delete;

    struct Line {
        uint32_t pos;
        uint32_t len;   // without the terminating zero
        uint32_t skip;  // buffer tail skipped just before this line
    };

    int StartWriter();
    void StopWriter();
    int Queue(const char* text, uint32_t len);
    int WriteFile(const char* text, uint32_t len);
    void CloseFileLocked();
    void FileName(char* out, size_t size, const char* dir, bool writing);
    bool AnyTarget() const;
    void PollSwitchFile();
    int OpenFileTargetLocked(const char* directory, uint32_t maxSize, int autoDelete);
    void CloseFileTargetLocked();

    static uint32_t WriterMain(void* self);
    static uint32_t TimeMain(void* self);
    void WriterLoop();
    void TimeLoop();

    CXrtMutex m_startLock;
    XRT_MUTEX_T m_queueLock;
    CXrtMutex m_fileLock;
    std::atomic<uint32_t> m_nStop;
    std::atomic<uint8_t> m_byStarted;
    std::atomic<uint8_t> m_byConsole;
    std::atomic<uint8_t> m_byDebugger;
    std::atomic<uint8_t> m_byFile;
    std::atomic<uint32_t> m_nStopping;
    XRT_THREAD_T m_hWriter;

    char* m_pBuffer;
    uint32_t m_nWritePos;
    uint32_t m_nReadPos;
    uint32_t m_nUsed;
    std::deque<Line> m_lines;

    XRT_FILE_T m_hFile;
    uint32_t m_nFileNumber;
    uint32_t m_nMaxFileSize;
    char m_szDir[kDirLength + 2];
    char m_szOpenDir[kDirLength + 2];  // where the open file lives
    uint8_t m_byAutoDelete;
    std::atomic<uint32_t> m_nLevel;

    XRT_THREAD_T m_hTime;
    XRT_SEM_T m_timeWake;
    std::atomic<uint32_t> m_nTimeStop;
    uint32_t m_nReleaseCount;
    uint32_t m_nSwitchPeriodMs;
    uint32_t m_nTick;
    uint32_t (*m_pReleasePeriod)();

    uint8_t m_byNewFile;
    std::atomic<uint8_t> m_bySwitchUsed;
    uint8_t m_bySavedFileOn;
    uint32_t m_nSavedLevel;
    uint8_t m_bySavedAutoDelete;
    char m_szSavedDir[kDirLength + 2];
};

CLogModule* GetLogModule();
