/*
 * Stamps log lines from any thread and passes them to a writer thread, which sends them to
 * console, debug output and a rotating file. WriteV checks and formats a line, starts the writer
 * when needed and calls Queue, which copies the text into a ring buffer that WriterLoop empties in
 * order. A second thread ticks to release pool memory and to apply or undo the settings of a
 * switch file. The start lock covers starting and stopping the threads, the queue lock the ring
 * buffer, the file lock the open file and its folder.
 */
#include "base/sdklog/LogModule.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <sys/stat.h>
#include <tinyxml.h>

#include "base/globalcontrol/SdkVersion.h"
#include "base/mempool/BoostMemPool.h"
#include "base/sdklog/SdkLog.h"
#include "../../../../platform/xmlparse/XmlParsePadded.h"

namespace {

const char* const kLevelNames[] = {"DISABLE", "ERR", "DBG", "INF"};
const char kSwitchFile[] = "./Farlink_Log_Switch.xml";
const uint32_t kSwitchFileMax = 1024;

// "[yyyy-mm-dd hh:mm:ss.mmm][LVL] " in local time.
int FormatLogPrefix(char* buf, size_t size, uint32_t level)
{
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    time_t secs = now.tv_sec;
    tm local;
    localtime_r(&secs, &local);
    return std::snprintf(buf, size, "[%04u-%02u-%02u %02u:%02u:%02u.%03u][%s] ",
                         static_cast<unsigned>(local.tm_year + 1900), static_cast<unsigned>(local.tm_mon + 1),
                         static_cast<unsigned>(local.tm_mday), static_cast<unsigned>(local.tm_hour),
                         static_cast<unsigned>(local.tm_min), static_cast<unsigned>(local.tm_sec),
                         static_cast<unsigned>(now.tv_nsec / 1000000), kLevelNames[level]);
}

int Banner(char* buf, size_t size)
{
    return std::snprintf(buf, size, "SDK V%d.%d.%d.%d\n", FLK_SDK_VERSION_MAJOR, FLK_SDK_VERSION_MINOR,
                         FLK_SDK_VERSION_REVISION, FLK_SDK_VERSION_BUILD);
}

// mkdir -p; an existing folder is fine.
void MakeDirs(const char* path)
{
    char buf[CLogModule::kDirLength + 2];
    std::snprintf(buf, sizeof buf, "%s", path);
    // Starting at the second character keeps a leading slash from being cut to an empty path. For
    // "/a/b/" the loop makes "/a" and "/a/b".
    for (char* p = buf + 1; *p != '\0'; ++p) {
        if (*p == '/') {
            *p = '\0';
            mkdir(buf, 0755);
            *p = '/';
        }
    }
    mkdir(buf, 0755);
}

}  // namespace

CLogModule::CLogModule()
    : m_nStop(0),
      m_byStarted(0),
      m_byConsole(0),
      m_byDebugger(0),
      m_byFile(0),
      m_nStopping(0),
      m_hWriter(nullptr),
      m_pBuffer(nullptr),
      m_nWritePos(0),
      m_nReadPos(0),
      m_nUsed(0),
      m_hFile(-1),
      m_nFileNumber(0),
      m_nMaxFileSize(kDefaultMaxFileSize),
      m_szDir(),
      m_szOpenDir(),
      m_byAutoDelete(1),
      m_nLevel(3),
      m_hTime(nullptr),
      m_timeWake(nullptr),
      m_nTimeStop(0),
      m_nReleaseCount(0),
      m_nSwitchPeriodMs(10000),
      m_nTick(0),
      m_pReleasePeriod(nullptr),
      m_byNewFile(0),
      m_bySwitchUsed(0),
      m_bySavedFileOn(0),
      m_nSavedLevel(3),
      m_bySavedAutoDelete(1),
      m_szSavedDir()
{
    XRT_MutexCreate(&m_queueLock, -1);
}

CLogModule::~CLogModule()
{
    // The time thread goes first because its poll can open or close targets, and the line logged
    // on stopping it may start the writer again. The queue lock must outlive both threads.
    StopLogTimeThread();
    StopWriter();
    XRT_MutexDestroy(&m_queueLock);
}

void CLogModule::DefaultDirectory(char* out, size_t size)
{
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state != nullptr && state[0] == '/') {
        std::snprintf(out, size, "%s/farlink/sdklog/", state);
        return;
    }
    const char* home = std::getenv("HOME");
    std::snprintf(out, size, "%s/.local/state/farlink/sdklog/", home != nullptr ? home : "");
}

bool CLogModule::AnyTarget() const
{
    return m_byConsole.load() || m_byDebugger.load() || m_byFile.load();
}

void CLogModule::SetLogLevel(uint32_t level)
{
    m_nLevel.store(level);
}

void CLogModule::InitLogModule()
{
    m_nStop.store(0);
}

void CLogModule::CloseLogModule(uint32_t flag)
{
    // Set before the writer stops, so that with a nonzero flag StartWriter refuses with -2 and a
    // late line cannot bring the writer back. With flag 0 the next line starts it again.
    m_nStop.store(flag);
    StopWriter();
}

int CLogModule::WriteV(uint32_t level, const char* file, int line, const char* format, va_list args)
{
    (void)line;
    if (file == nullptr || format == nullptr) {
        return -6;
    }
    if (level == 0 || level > 3 || level > m_nLevel.load()) {
        return -3;
    }
    if (!AnyTarget()) {
        return -5;
    }
    if (!m_byStarted.load()) {
        int r = StartWriter();
        if (r != 0) {
            return r;
        }
    }
    char buf[kFormatBufferSize];
    int prefix = FormatLogPrefix(buf, sizeof buf, level);
    if (prefix < 0) {
        return -7;
    }
    int n = std::vsnprintf(buf + prefix, sizeof buf - prefix, format, args);
    // Room for CR LF and the terminating zero.
    if (n < 0 || static_cast<size_t>(prefix) + n + 3 > sizeof buf) {
        // A line that is too long is dropped whole, not cut. With the usual prefix of 31
        // characters the message may have 10206: 31 + 10206 + 3 is exactly 10240.
        return -7;
    }
    uint32_t len = static_cast<uint32_t>(prefix + n);
    buf[len++] = '\r';
    buf[len++] = '\n';
    buf[len] = '\0';
    return Queue(buf, len);
}

int CLogModule::StartWriter()
{
    m_startLock.Lock();
    if (m_byStarted.load()) {
        m_startLock.Unlock();
        return 0;
    }
    if (m_nStop.load()) {
        m_startLock.Unlock();
        return -2;
    }
    XRT_MutexLock(&m_queueLock);
    if (m_pBuffer == nullptr) {
        m_pBuffer = static_cast<char*>(std::malloc(kLineBufferSize));
    }
    m_nWritePos = 0;
    m_nReadPos = 0;
    m_nUsed = 0;
    bool haveBuffer = m_pBuffer != nullptr;
    XRT_MutexUnlock(&m_queueLock);
    if (!haveBuffer) {
        m_startLock.Unlock();
        return -1;
    }
    // Must be cleared before the thread exists: a new writer that finds the queue empty and this
    // flag still set from the last stop would end at once.
    m_nStopping.store(0);
    m_hWriter = XRT_Thread_Create(&CLogModule::WriterMain, this, kWriterStack, 0, 0, 0);
    if (m_hWriter == nullptr) {
        m_startLock.Unlock();
        return -1;
    }
    XRT_MutexLock(&m_queueLock);
    m_byStarted.store(1);
    XRT_MutexUnlock(&m_queueLock);
    char banner[64];
    int n = Banner(banner, sizeof banner);
    Queue(banner, static_cast<uint32_t>(n));
    m_startLock.Unlock();
    return 0;
}

void CLogModule::StopWriter()
{
    m_startLock.Lock();
    if (m_byStarted.load()) {
        XRT_MutexLock(&m_queueLock);
        // Shuts Queue out under its own lock, so no line can join while the writer works off the
        // rest.
        m_byStarted.store(0);
        XRT_MutexUnlock(&m_queueLock);
        m_nStopping.store(1);
        // The start lock stays held during this wait, so nothing on the writer thread may start or
        // stop the writer. The caller must not hold the file lock either, since the writer needs
        // it to finish its lines.
        XRT_Thread_Wait(m_hWriter);
        m_hWriter = nullptr;
        m_fileLock.Lock();
        CloseFileLocked();
        m_fileLock.Unlock();
        XRT_MutexLock(&m_queueLock);
        m_lines.clear();
        std::free(m_pBuffer);
        m_pBuffer = nullptr;
        m_nWritePos = 0;
        m_nReadPos = 0;
        m_nUsed = 0;
        XRT_MutexUnlock(&m_queueLock);
    }
    m_startLock.Unlock();
}

// A line goes only into free, contiguous space: after the write position up to
// the buffer's end, or else at the start, before the oldest line not yet
// written out. A skipped tail stays counted as used until the writer passes it.
int CLogModule::Queue(const char* text, uint32_t len)
{
    // The terminating zero is stored too, because the debug output takes the text as a C string.
    uint32_t need = len + 1;
    XRT_MutexLock(&m_queueLock);
    if (!m_byStarted.load() || m_pBuffer == nullptr) {
        XRT_MutexUnlock(&m_queueLock);
        return -2;
    }
    if (m_nUsed == 0) {
        m_nWritePos = 0;
        m_nReadPos = 0;
    }
    uint32_t pos = 0;
    uint32_t skip = 0;
    bool fits = false;
    if (m_nUsed == 0) {
        fits = need <= kLineBufferSize;
    } else if (m_nWritePos > m_nReadPos) {
        if (kLineBufferSize - m_nWritePos >= need) {
            pos = m_nWritePos;
            fits = true;
        } else if (m_nReadPos >= need) {
            // Say the write position is 2097100, the read position 5000 and need 100. The tail has
            // 52 bytes, too few, so the line goes to 0 with skip 52, m_nWritePos becomes 100 and
            // m_nUsed grows by 152.
            skip = kLineBufferSize - m_nWritePos;
            fits = true;
        }
    } else if (m_nWritePos < m_nReadPos) {
        // Already wrapped: the free space is the gap up to the read position. Equal positions with
        // m_nUsed above 0 mean a full buffer, and the line is dropped with -4 instead of holding
        // up the caller.
        if (m_nReadPos - m_nWritePos >= need) {
            pos = m_nWritePos;
            fits = true;
        }
    }
    if (!fits) {
        XRT_MutexUnlock(&m_queueLock);
        return -4;
    }
    try {
        // Done before the copy, so a failed allocation leaves positions and count untouched. The
        // writer cannot see the entry until the lock is released, when the text is in place.
        m_lines.push_back(Line{pos, len, skip});
    } catch (const std::bad_alloc&) {
        XRT_MutexUnlock(&m_queueLock);
        XRT_OutputDebugString("push_back allo exception\n");
        return -4;
    }
    std::memcpy(m_pBuffer + pos, text, need);
    m_nWritePos = pos + need;
    m_nUsed += skip + need;
    XRT_MutexUnlock(&m_queueLock);
    return 0;
}

uint32_t CLogModule::WriterMain(void* self)
{
    static_cast<CLogModule*>(self)->WriterLoop();
    return 0;
}

void CLogModule::WriterLoop()
{
    char banner[64];
    int bannerLen = Banner(banner, sizeof banner);
    for (;;) {
        XRT_MutexLock(&m_queueLock);
        if (m_lines.empty()) {
            XRT_MutexUnlock(&m_queueLock);
            // Looked at only when the queue was found empty, so a backlog is written out before
            // the thread ends.
            if (m_nStopping.load()) {
                return;
            }
            XRT_Sleep(10);
            continue;
        }
        Line line = m_lines.front();
        // The text is used after the lock is released. Its bytes still count as used, so Queue
        // does not overwrite them, and slow output does not keep callers waiting for the lock.
        const char* text = m_pBuffer + line.pos;
        XRT_MutexUnlock(&m_queueLock);

        if (m_byConsole.load()) {
            std::fwrite(text, 1, line.len, stdout);
            std::fflush(stdout);
        }
        if (m_byDebugger.load()) {
            XRT_OutputDebugString(text);
        }
        if (m_byFile.load()) {
            m_fileLock.Lock();
            // Set when the folder changes, so the first file there begins with the version line.
            // Opening that file clears the flag, so files made by size rotation get no banner.
            if (m_byNewFile) {
                WriteFile(banner, static_cast<uint32_t>(bannerLen));
            }
            WriteFile(text, line.len);
            m_fileLock.Unlock();
        }

        // Only now is the line's space free again.
        XRT_MutexLock(&m_queueLock);
        m_lines.pop_front();
        // For a line at 0 with len 99 and skip 52, this gives back 152 bytes and moves the read
        // position to 100.
        m_nUsed -= line.skip + line.len + 1;
        m_nReadPos = line.pos + line.len + 1;
        XRT_MutexUnlock(&m_queueLock);
    }
}

void CLogModule::FileName(char* out, size_t size, const char* dir, bool writing)
{
    if (writing) {
        std::snprintf(out, size, "%sPrivateSdkLog_%u_W.log", dir, m_nFileNumber + 1);
    } else if (m_byAutoDelete) {
        std::snprintf(out, size, "%sPrivateSdkLog_%u.log", dir, m_nFileNumber + 1);
    } else {
        // Without auto delete the time of closing goes into the name, which keeps finished files
        // of the same number apart.
        timespec now;
        clock_gettime(CLOCK_REALTIME, &now);
        time_t secs = now.tv_sec;
        tm local;
        localtime_r(&secs, &local);
        std::snprintf(out, size, "%s%s%d_%02d%02d_%02d%02d%02d%03d%s", dir, "PrivateSdkLog_",
                      static_cast<int>(m_nFileNumber + 1), local.tm_mon + 1, local.tm_mday, local.tm_hour,
                      local.tm_min, local.tm_sec, static_cast<int>(now.tv_nsec / 1000000), ".log");
    }
}

void CLogModule::CloseFileLocked()
{
    // Callers hold the file lock and change m_nFileNumber only after this call, since both names
    // below are built from it.
    if (m_hFile < 0) {
        return;
    }
    XRT_CloseFile(m_hFile);
    m_hFile = -1;
    char from[kDirLength + 64];
    char to[kDirLength + 64];
    // Finished under its own folder, even when the target has moved on.
    FileName(from, sizeof from, m_szOpenDir, true);
    FileName(to, sizeof to, m_szOpenDir, false);
    std::rename(from, to);
}

// Under the file lock.
int CLogModule::WriteFile(const char* text, uint32_t len)
{
    // Checked again because the target may have been closed between the writer's own test and its
    // taking the file lock.
    if (!m_byFile.load()) {
        return 0;
    }
    if (m_hFile >= 0) {
        XRT_FINFO_T info;
        uint64_t size = 0;
        if (XRT_FileStat(m_hFile, &info) == 0) {
            size = info.ullSize;
        }
        // Rotation comes before the write: at a limit of 2097152, a file of 2097100 bytes is
        // closed when a line of 100 arrives.
        if (m_byNewFile || size + len > m_nMaxFileSize) {
            CloseFileLocked();
            if (m_byNewFile) {
                m_nFileNumber = 0;
            } else if (m_byAutoDelete) {
                // Runs from 0 up to 9 and then back to 1, so the file named with 1 stays while
                // those named 2 to 10 are reused in turn.
                m_nFileNumber = (m_nFileNumber + 1) % 10;
                if (m_nFileNumber == 0) {
                    m_nFileNumber = 1;
                }
            } else {
                ++m_nFileNumber;
            }
        }
    }
    if (m_hFile < 0) {
        char name[kDirLength + 64];
        std::snprintf(name, sizeof name, "%sPrivateSdkLog_%u.log", m_szDir, m_nFileNumber + 1);
        std::remove(name);
        FileName(name, sizeof name, m_szDir, true);
        // Kept apart from m_szDir, which may change while this file is open; CloseFileLocked needs
        // the old folder for the rename.
        std::memcpy(m_szOpenDir, m_szDir, sizeof m_szOpenDir);
        m_hFile = XRT_OpenFile(name, XRT_FILE_WRITE | XRT_FILE_CREATE | XRT_FILE_TRUNCATE, 0);
        m_byNewFile = 0;
        if (m_hFile < 0) {
            m_hFile = -1;
            return -8;
        }
    }
    uint32_t written = 0;
    XRT_WriteFile(m_hFile, text, len, &written);
    return 0;
}

int CLogModule::OpenLogTarget(int type, const char* directory, uint32_t maxSize, int autoDelete)
{
    switch (type) {
    case kConsole:
        m_byConsole.store(1);
        return 0;
    case kDebugger:
        m_byDebugger.store(1);
        return 0;
    case kFile: {
        m_fileLock.Lock();
        int r = OpenFileTargetLocked(directory, maxSize, autoDelete);
        m_fileLock.Unlock();
        return r;
    }
    default:
        return -6;
    }
}

int CLogModule::OpenFileTargetLocked(const char* directory, uint32_t maxSize, int autoDelete)
{
    char dir[kDirLength + 2];
    if (directory != nullptr && directory[0] != '\0') {
        size_t n = std::strlen(directory);
        if (n > kDirLength) {
            return -6;
        }
        std::memcpy(dir, directory, n + 1);
        for (size_t i = 0; i < n; ++i) {
            if (dir[i] == '\\') {
                dir[i] = '/';
            }
        }
        if (dir[n - 1] != '/') {
            dir[n] = '/';
            dir[n + 1] = '\0';
        }
    } else {
        DefaultDirectory(dir, sizeof dir);
    }
    // The same folder keeps the open file going. A new one sets m_byNewFile, which makes the next
    // write finish a file still open under the old folder and go back to number 0.
    if (std::strcmp(dir, m_szDir) != 0) {
        std::memcpy(m_szDir, dir, sizeof m_szDir);
        m_byNewFile = 1;
    }
    m_nMaxFileSize = maxSize == 0 ? kDefaultMaxFileSize : maxSize;
    MakeDirs(m_szDir);
    m_byAutoDelete = autoDelete ? 1 : 0;
    m_byFile.store(1);
    return 0;
}

void CLogModule::CloseFileTargetLocked()
{
    CloseFileLocked();
    m_byFile.store(0);
    // With the name emptied, the next open counts as a folder change even for the same folder, so
    // its file begins with the banner.
    m_szDir[0] = '\0';
    m_nMaxFileSize = 0;
    m_byAutoDelete = 1;
}

int CLogModule::CloseLogTarget(int type)
{
    if (type != kConsole && type != kDebugger && type != kFile) {
        return -6;
    }
    // Closing the last target: the queued lines still go out to it first.
    bool last = (type == kConsole || !m_byConsole.load()) && (type == kDebugger || !m_byDebugger.load()) &&
                (type == kFile || !m_byFile.load());
    if (last) {
        StopWriter();
    }
    switch (type) {
    case kConsole:
        m_byConsole.store(0);
        break;
    case kDebugger:
        m_byDebugger.store(0);
        break;
    default:
        m_fileLock.Lock();
        CloseFileTargetLocked();
        m_fileLock.Unlock();
        break;
    }
    // A line logged since the first stop may have started the writer again; with no target left it
    // is stopped here.
    if (!AnyTarget()) {
        StopWriter();
    }
    return 0;
}

int CLogModule::IsLogSwitchFileUsed()
{
    return m_bySwitchUsed.load() ? 1 : 0;
}

int CLogModule::StartLogTimeThread(uint32_t (*releasePeriod)())
{
    m_startLock.Lock();
    if (m_hTime != nullptr) {
        // Released before logging, because the log call may start the writer, which takes this
        // lock.
        m_startLock.Unlock();
        WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "time thread is running");
        return 0;
    }
    m_pReleasePeriod = releasePeriod;
    m_nTimeStop.store(0);
    m_nReleaseCount = 0;
    m_nTick = 0;
    if (XRT_SemCreate(&m_timeWake, 0) != 0) {
        m_startLock.Unlock();
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "Create time thread failed");
        return -1;
    }
    m_hTime = XRT_Thread_Create(&CLogModule::TimeMain, this, kTimeStack, 0, 0, 0);
    if (m_hTime == nullptr) {
        XRT_SemDestroy(&m_timeWake);
        m_startLock.Unlock();
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "Create time thread failed");
        return -1;
    }
    m_startLock.Unlock();
    return 0;
}

void CLogModule::StopLogTimeThread()
{
    m_startLock.Lock();
    // Taking the handle out under the lock leaves the waiting to one caller. The wait itself runs
    // unlocked, since the time thread needs the start lock when its poll closes the last target.
    XRT_THREAD_T h = m_hTime;
    m_hTime = nullptr;
    m_startLock.Unlock();
    if (h == nullptr) {
        return;
    }
    m_nTimeStop.store(1);
    XRT_SemPost(&m_timeWake);
    XRT_Thread_Wait(h);
    XRT_SemDestroy(&m_timeWake);
    WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "stop time thread");
}

uint32_t CLogModule::TimeMain(void* self)
{
    static_cast<CLogModule*>(self)->TimeLoop();
    return 0;
}

void CLogModule::TimeLoop()
{
    while (!m_nTimeStop.load()) {
        // One tick a second (scaled); a stop wakes the wait at once.
        XRT_SemTimedWait(&m_timeWake, 1000);
        if (m_nTimeStop.load()) {
            break;
        }
        uint32_t period = m_pReleasePeriod != nullptr ? m_pReleasePeriod() : 0;
        // The period is asked for anew on each tick. With 3, the memory goes back on the third
        // tick and the count starts over; 0 also drops a count already begun.
        if (period == 0) {
            m_nReleaseCount = 0;
        } else if (++m_nReleaseCount >= period) {
            GetBoostMemPool().ReleaseMemory();
            m_nReleaseCount = 0;
        }
        // With 10000 ms the limit is 10: ten ticks raise m_nTick from 0 to 10 and the eleventh
        // polls the switch file.
        if (m_nTick >= m_nSwitchPeriodMs / 1000) {
            m_nTick = 0;
            PollSwitchFile();
        } else {
            ++m_nTick;
        }
    }
}

void CLogModule::PollSwitchFile()
{
    FILE* f = std::fopen(kSwitchFile, "rb");
    if (f == nullptr) {
        if (m_bySwitchUsed.load()) {
            m_nLevel.store(m_nSavedLevel);
            m_fileLock.Lock();
            m_byAutoDelete = m_bySavedAutoDelete;
            if (!m_bySavedFileOn) {
                // There was no file target before the switch file: nothing to give back.
                CloseFileTargetLocked();
            } else if (std::strcmp(m_szDir, m_szSavedDir) != 0) {
                std::memcpy(m_szDir, m_szSavedDir, sizeof m_szDir);
                m_byNewFile = 1;
            }
            m_fileLock.Unlock();
            m_bySwitchUsed.store(0);
        }
        return;
    }
    // Saved at the first sight of the file and not on later polls, which would otherwise store the
    // switch file's own settings.
    if (!m_bySwitchUsed.load()) {
        m_nSavedLevel = m_nLevel.load();
        m_fileLock.Lock();
        m_bySavedAutoDelete = m_byAutoDelete;
        m_bySavedFileOn = m_byFile.load();
        std::memcpy(m_szSavedDir, m_szDir, sizeof m_szSavedDir);
        m_fileLock.Unlock();
        m_bySwitchUsed.store(1);
    }
    char text[kSwitchFileMax + 1];
    size_t n = std::fread(text, 1, kSwitchFileMax, f);
    std::fclose(f);
    text[n] = '\0';

    TiXmlDocument doc;
    ParseXmlGuarded(doc, text, n, TIXML_DEFAULT_ENCODING);
    TiXmlElement* root = doc.RootElement();
    if (root == nullptr || std::strcmp(root->Value(), "SdkLocal") != 0) {
        return;
    }
    TiXmlElement* log = root->FirstChildElement("SdkLog");
    if (log == nullptr) {
        return;
    }
    char dir[kDirLength + 2];
    m_fileLock.Lock();
    // Starts from the settings in force, so a missing element keeps its value. With no file target
    // the folder is empty and OpenFileTargetLocked picks the default one.
    std::memcpy(dir, m_szDir, sizeof dir);
    int autoDelete = m_byAutoDelete;
    m_fileLock.Unlock();
    if (TiXmlElement* e = log->FirstChildElement("logLevel")) {
        int level = e->GetText() != nullptr ? std::atoi(e->GetText()) : -1;
        if (level >= 1 && level <= 3) {
            m_nLevel.store(static_cast<uint32_t>(level));
        } else if (level == 0) {
            CloseLogTarget(kFile);
            return;
        }
    }
    if (TiXmlElement* e = log->FirstChildElement("logDirectory")) {
        if (e->GetText() != nullptr) {
            std::snprintf(dir, sizeof dir - 1, "%.256s", e->GetText());
        }
    }
    if (TiXmlElement* e = log->FirstChildElement("autoDelete")) {
        const char* t = e->GetText();
        // Compares the first four characters in two spellings: "true" and "TRUE" switch it on,
        // "True" or an empty element switches it off.
        autoDelete = t != nullptr && (std::strncmp(t, "true", 4) == 0 || std::strncmp(t, "TRUE", 4) == 0);
    }
    // Later polls repeat this call; with an unchanged folder it does not start a new file.
    OpenLogTarget(kFile, dir, kDefaultMaxFileSize, autoDelete);
}

CLogModule* GetLogModule()
{
    // Built on the first call, even when several threads arrive together; its destructor at
    // program exit stops both threads.
    static CLogModule module;
    return &module;
}

int WriteSdkLog(uint32_t level, const char* file, int line, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int r = GetLogModule()->WriteV(level, file, line, format, args);
    va_end(args);
    return r;
}
