// xrt basics: result convention, start and stop, recursive locks, atomics,
// threads and thread-local storage, byte order, memory and string helpers,
// sleeping, debug output and dynamic libraries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <pthread.h>

#define XRT_OK 0
#define XRT_ERROR (-1)

// Start and stop (counted).
int XRT_Init();
int XRT_InitEx();
void XRT_Fini();
// Steers the SDK log (provided by the log module; the last XRT_Fini calls it
// with 0 when the log module is linked in). Always 0.
int XRT_ConfigLogOutput(uint32_t flags, const char* path);
uint32_t XRT_GetVersion();

// Recursive lock held by value in the owner's memory.
typedef pthread_mutex_t XRT_MUTEX_T;

int XRT_MutexCreate(XRT_MUTEX_T* mutex, int flags);
int XRT_MutexDestroy(XRT_MUTEX_T* mutex);
int XRT_MutexLock(XRT_MUTEX_T* mutex);
int XRT_MutexTryLock(XRT_MUTEX_T* mutex);
int XRT_MutexUnlock(XRT_MUTEX_T* mutex);

class CXrtMutex {
public:
    explicit CXrtMutex(int flags = -1);
    ~CXrtMutex();
    int Lock();
    int Unlock();
    int TryLock();
    XRT_MUTEX_T* Get() { return &m_mutex; }

private:
    CXrtMutex(const CXrtMutex&) = delete;
    CXrtMutex& operator=(const CXrtMutex&) = delete;
    XRT_MUTEX_T m_mutex;
};

class CXrtLockable {
public:
    CXrtLockable();
    virtual ~CXrtLockable();
    int Lock();
    int Unlock();
    int TryLock();

private:
    CXrtLockable(const CXrtLockable&) = delete;
    CXrtLockable& operator=(const CXrtLockable&) = delete;
    XRT_MUTEX_T m_mutex;
};

class CXrtMutexGuard {
public:
    explicit CXrtMutexGuard(CXrtMutex* mutex);
    ~CXrtMutexGuard();

private:
    CXrtMutexGuard(const CXrtMutexGuard&) = delete;
    CXrtMutexGuard& operator=(const CXrtMutexGuard&) = delete;
    CXrtMutex* m_pMutex;
};

// Atomics: full barriers on 32-bit and pointer-sized words.
int32_t XRT_AtomicInc(volatile int32_t* p);
int32_t XRT_AtomicDec(volatile int32_t* p);
int32_t XRT_AtomicAdd(volatile int32_t* p, int32_t v);
int32_t XRT_AtomicExchange(volatile int32_t* p, int32_t v);
int32_t XRT_AtomicCompareExchange(volatile int32_t* p, int32_t v, int32_t cmp);
void* XRT_AtomicCompareExchangePtr(void* volatile* p, void* v, void* cmp);

// Threads. A handle is a pointer-sized record; XRT_Thread_Wait frees it.
typedef void* XRT_THREAD_T;
typedef uint32_t (*XRT_THREAD_FN)(void* param);

XRT_THREAD_T XRT_Thread_Create(XRT_THREAD_FN fn, void* param, uint32_t stackSize, int suspended,
                               uintptr_t reserved1 = 0, uintptr_t reserved2 = 0);
int XRT_Thread_CreateDetached(XRT_THREAD_FN fn, void* param, uint32_t stackSize);
[[noreturn]] void XRT_Thread_Exit();
int XRT_Thread_Wait(XRT_THREAD_T h);
int XRT_Thread_Suspend(XRT_THREAD_T h);
int XRT_Thread_Resume(XRT_THREAD_T h);
int XRT_Thread_SetPriority(XRT_THREAD_T h, int priority);
int XRT_SetProcessPriorityClass(XRT_THREAD_T h, int cls);
// Gives up the handle without waiting; the record is freed when the thread ends.
int XRT_Thread_Close(XRT_THREAD_T h);

int32_t XRT_ThreadTls_Create();
int XRT_ThreadTls_SetValue(int32_t index, void* value);
void* XRT_ThreadTls_GetValue(int32_t index);
int XRT_ThreadTls_Destroy(int32_t index);

class CXrtThread {
public:
    CXrtThread() : m_hThread(nullptr) {}
    ~CXrtThread() {}
    int Start(XRT_THREAD_FN fn, void* param, uint32_t stackSize = 0, int suspended = 0,
              uintptr_t reserved1 = 0, uintptr_t reserved2 = 0);
    int Wait();
    int Suspend();
    int Resume();
    int SetPriority(int priority);
    int SetPriorityClass(int cls);
    XRT_THREAD_T Handle() const { return m_hThread; }

private:
    XRT_THREAD_T m_hThread;
};

// Byte order.
uint16_t XRT_Htons(uint16_t v);
uint16_t XRT_Ntohs(uint16_t v);
uint32_t XRT_Htonl(uint32_t v);
uint32_t XRT_Ntohl(uint32_t v);

// Memory, strings, numbers.
void XRT_ZeroMemory(void* buf, size_t len);
char* XRT_Itoa(char* buf, int32_t value, int base);
int32_t XRT_Atoi(const char* text);
int64_t XRT_Atoi64(const char* text);
int32_t XRT_Strtol(const char* text, char** end, int base);
int64_t XRT_Strtoll(const char* text, char** end, int base);
char* XRT_Strcpy(char* dst, const char* src);
char* XRT_Strncpy(char* dst, const char* src, size_t n);
char* XRT_Strdup(const char* src);
char* XRT_Strndup(const char* src, size_t n);
int XRT_Strcmp(const char* a, const char* b);
int XRT_Strncmp(const char* a, const char* b, size_t n);
int XRT_Strcasecmp(const char* a, const char* b);
int XRT_Strncasecmp(const char* a, const char* b, size_t n);
char* XRT_Strchr(const char* p, int c);
void* XRT_Memchr(const void* p, int c, size_t n);
char* XRT_Strstr(const char* text, const char* pat);
char* XRT_Strnstr(const char* text, const char* pat, size_t n);
char* XRT_Strcasestr(const char* text, const char* pat);
char* XRT_Strcat(char* dst, const char* src);
size_t XRT_Strlen(const char* s);
char* XRT_Strrchr(const char* s, int c);
int XRT_Noop();
void XRT_SetLastError(int code);

// Sleeping (scaled by FARLINK_TIME_SCALE).
void XRT_Sleep(uint32_t ms);
void XRT_USleep(uint32_t us);

// Debug output: standard error when FARLINK_DEBUG is set, else nowhere.
void XRT_OutputDebug(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void XRT_OutputDebugString(const char* text);

// Dynamic libraries.
void* XRT_LoadLibrary(const char* name);
int XRT_FreeLibrary(void* h);
void* XRT_GetProcAddress(void* h, const char* name);

class CXrtLibrary {
public:
    CXrtLibrary();
    explicit CXrtLibrary(void* handle);
    CXrtLibrary(const CXrtLibrary& other);
    explicit CXrtLibrary(const char* path);
    virtual ~CXrtLibrary();
    void* GetProcAddress(const char* name) const;
    void* Handle() const { return m_hLibrary; }
    const char* Path() const { return m_szPath; }

private:
    CXrtLibrary& operator=(const CXrtLibrary&) = delete;
    void* m_hLibrary;
    char m_szPath[260];
};
