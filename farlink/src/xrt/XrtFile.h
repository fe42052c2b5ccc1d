// xrt files, directories, system figures and network adapters.
#pragma once

#include "xrt/XrtTime.h"

#include <cstddef>
#include <cstdint>

// Open flags.
#define XRT_FILE_READ 0x01
// The flags are separate bits, so a caller combines them with OR in the flags argument of
// XRT_OpenFile.
#define XRT_FILE_WRITE 0x02
#define XRT_FILE_CREATE 0x04
#define XRT_FILE_APPEND 0x08
#define XRT_FILE_TRUNCATE 0x10
#define XRT_FILE_EXCL 0x40
#define XRT_FILE_UNBUFFERED 0x800
// Attributes.
#define XRT_FILE_ATTR_READONLY 0x1000
// The attribute bits travel in their own argument of XRT_OpenFile, apart from the open flags.
#define XRT_FILE_ATTR_HIDDEN 0x8000
#define XRT_FILE_ATTR_SYSTEM 0x100
#define XRT_FILE_ATTR_DELONCLOSE 0x200

typedef int XRT_FILE_T;
// Failure is marked by -1, not zero, so a caller must compare a handle with this value rather than
// test it for truth.
#define XRT_INVALID_FILE (-1)

// The layout is fixed: six 32-bit fields fill 24 bytes, which puts ullFileIndex on an 8-byte
// boundary without padding. Adding or reordering fields breaks the size assertion below.
struct XRT_FINFO_T {
    uint32_t dwType;        // 2 disk file, 1 character device, 4 pipe, 8 other
    uint32_t dwReserved1;
    uint32_t dwReserved2;
    uint32_t dwPermission;  // 0x1000 read-only, else 0x6000
    uint32_t dwVolumeSerial;
    uint32_t dwLinks;
    uint64_t ullFileIndex;
    uint64_t ullSize;
    XRT_TIME_T tAccess;
    XRT_TIME_T tCreate;
    XRT_TIME_T tWrite;
};
// 24 bytes of 32-bit fields, 16 for the index and size, and 24 for three 8-byte times make 64.
static_assert(sizeof(XRT_FINFO_T) == 64, "file information size");

struct XRT_DIRENT_T {
    // Room for 259 bytes and the terminator.
    char szName[260];
    // These codes are not those of XRT_FINFO_T: a regular file is 0x200 here but 2 there, so the
    // two dwType fields must not be compared.
    uint32_t dwType;        // 0x40 link, 0x100 directory, 1 device, 0x200 regular file
    uint8_t byReserved1[8];
    uint32_t dwPermission;
    uint8_t byReserved2[16];
    uint64_t ullSize;
    XRT_TIME_T tAccess;
    XRT_TIME_T tCreate;
    XRT_TIME_T tWrite;
};
static_assert(sizeof(XRT_DIRENT_T) == 328, "directory entry size");
// The fields before ullSize end at 260 + 4 + 8 + 4 + 16 = 292; four bytes of padding then align it
// at 296.
static_assert(offsetof(XRT_DIRENT_T, ullSize) == 296, "directory entry size offset");

// Opaque to callers, who hold only the pointer that XRT_OpenDir gives and pass it to XRT_ReadDir
// and XRT_CloseDir.
struct XRT_DIR_T;

XRT_FILE_T XRT_OpenFile(const char* name, uint32_t flags, uint32_t attributes);
int XRT_CloseFile(XRT_FILE_T h);
int XRT_DeleteFile(const char* name);
int XRT_ReadFile(XRT_FILE_T h, void* buf, uint32_t n, uint32_t* read);
int XRT_WriteFile(XRT_FILE_T h, const void* buf, uint32_t n, uint32_t* written);
int XRT_FileSeek(XRT_FILE_T h, int64_t offset, int whence, int64_t* position);
int XRT_FileIsEof(XRT_FILE_T h);
int XRT_FileStat(XRT_FILE_T h, XRT_FINFO_T* info);
int XRT_FileFlush(XRT_FILE_T h);
int XRT_Access(const char* path, int mode);
int XRT_CopyFile(const char* from, const char* to, int failIfExists);
int XRT_MoveFile(const char* from, const char* to);
int XRT_MakeDir(const char* path);
int XRT_RemoveDir(const char* path);
XRT_DIR_T* XRT_OpenDir(const char* path);
int XRT_ReadDir(XRT_DIR_T* dir, XRT_DIRENT_T* entry);
int XRT_CloseDir(XRT_DIR_T* dir);
int XRT_GetCurExePath(char* buf, size_t len);

// System figures.
struct XRT_CPU_PERF_T {
    int64_t llIdleTime;
    // Busy time is therefore kernel + user - idle. With idle 60, kernel 80 and user 20, the total
    // is 100 and the busy part 40; adding idle to the total would count it twice.
    int64_t llKernelTime;   // includes the idle time
    int64_t llUserTime;
    int64_t llDpcTime;
    int64_t llInterruptTime;
    uint8_t byReserved[16];
};
static_assert(sizeof(XRT_CPU_PERF_T) == 56, "processor figures size");

struct XRT_MEMORY_STATUS_T {
    uint64_t ullTotalPhys;
    uint64_t ullAvailPhys;
    uint64_t ullTotalPageFile;
    uint64_t ullAvailPageFile;
    uint64_t ullTotalVirtual;
    uint64_t ullAvailVirtual;
};
static_assert(sizeof(XRT_MEMORY_STATUS_T) == 48, "memory figures size");

struct XRT_IF_STAT_T {
    char szName[260];
    uint32_t dwIndex;
    uint32_t dwSpeed;
    // The counts are 32 bits wide, so none can exceed 4294967295.
    uint32_t dwInBytes;
    uint32_t dwInPackets;
    uint32_t dwOutBytes;
    uint32_t dwOutPackets;
};
static_assert(sizeof(XRT_IF_STAT_T) == 284, "interface statistics size");

struct XRT_UUID_T {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
static_assert(sizeof(XRT_UUID_T) == 16, "UUID size");

int XRT_GetCPUNumber();
int XRT_GetCPUPerformance(void* buf, uint32_t* len);
int XRT_GetMemoryStatus(XRT_MEMORY_STATUS_T* out);
int XRT_GetIfStatistics(XRT_IF_STAT_T* stat);
int XRT_CreateUUID(XRT_UUID_T* uuid);
int XRT_UUIDToString(const XRT_UUID_T* uuid, char* buf, size_t len);
// GB18030 <-> UTF-8; heap texts (free()); null for a text that does not convert.
char* XRT_AnsiToUtf8(const char* text);
char* XRT_Utf8ToAnsi(const char* text);
int XRT_Rand();

// Network adapters.
struct XRT_IP_NODE_T {
    XRT_IP_NODE_T* pNext;
    // The union carries no tag: the reader must know from the list a node hangs on whether it
    // holds IPv4 text or the 16 raw bytes of an IPv6 address.
    union {
        struct {
            char szAddr[16];
            char szMask[16];
        } v4;
        uint8_t byAddr6[16];
    };
};

struct XRT_ADAPTER_T {
    XRT_ADAPTER_T* pNext;
    uint32_t dwIndex;
    char szName[260];
    char szDescription[132];
    uint32_t dwAddrLen;
    uint8_t byAddr[8];
    uint32_t dwType;        // 6 Ethernet, 24 loopback, 71 wireless, 1 other
    uint32_t bDhcpEnabled;
    XRT_IP_NODE_T* pIpList;
    XRT_IP_NODE_T* pGatewayList;
    XRT_IP_NODE_T* pDnsList;
    XRT_IP_NODE_T* pIp6List;
};

// The adapters are chained through pNext, and XRT_FreeAdapterList is the counterpart that releases
// the chain.
int XRT_GetAdapterList(XRT_ADAPTER_T** out);
int XRT_FreeAdapterList(XRT_ADAPTER_T* list);
int XRT_GetMacAddr(const char* ip, uint8_t* mac, uint32_t* len);

// Sets the file's length; 0 or -1.
int XRT_FileTruncate(XRT_FILE_T h, uint64_t size);
