// The source of a recording file: has the file manager detect the format and
// index the file in the background, feeds the file's bytes through the
// source buffer to the splitter, and seeks, exports and imports the index and
// reads backwards by key-frame segments with that index.
#pragma once
#include <atomic>
#include <cstdint>

#include "demux/KeyFrameList.h"
#include "os/OsFile.h"
#include "os/OsLock.h"
#include "source/FileManager.h"
#include "source/ISource.h"
#include "source/MediaHeader.h"
#include "splitter/BlockHeader.h"
#include "splitter/GroupHeader.h"

class CSource;
class CSourceBuffer;
class CBaseOutput;

// One index entry in its stored exchange form (GetRefValue / SetRefValue).
// A stored format: little-endian, written field by field.
struct REF_VALUE_ITEM {
    uint64_t nOffset;
    uint32_t nTime;       // ms
    uint32_t nFrameNum;
    uint32_t nYear, nMonth, nDay, nHour, nMinute, nSecond, nMillisecond;
    uint32_t nReserved;   // not written on export, ignored on import
};
static_assert(sizeof(REF_VALUE_ITEM) == 48, "REF_VALUE_ITEM is 48 bytes");
enum : uint32_t { REF_VALUE_ITEM_SIZE = 48 };
void ReadRefValueItem(const uint8_t* bytes, REF_VALUE_ITEM* out);
void WriteRefValueItem(const REF_VALUE_ITEM& in, uint8_t* bytes);

// What FindKeyFrame writes into the 12 bytes of its out record.
struct FIND_KEY_FRAME_RESULT {
    uint32_t nFound;
    uint32_t nTime;
    uint32_t nDistance;
};
static_assert(sizeof(FIND_KEY_FRAME_RESULT) == sizeof(QD_FRAME_POS), "same 12 bytes as QD_FRAME_POS");

class CFileSource : public ISource {
public:
    enum : uint32_t {
        INDEX_NONE = 0,
        INDEX_BUILT = 1,
        INDEX_REVISED = 2,
        BUFFER_MIN = 51200,
        BUFFER_MAX = 102400000,
        BUFFER_DEFAULT = 0x200000,
        // The largest group of the maker's format (16 blocks of the longest
        // length): the buffer grows up to this when the splitter needs more
        // unread bytes than it holds.
        BUFFER_GROW_LIMIT = GROUP_HEADER_SIZE + GROUP_MAX_BLOCKS * (BLOCK_HEADER_SIZE + BLOCK_MAX_LENGTH),
    };

    CFileSource(CSource* owner, uint32_t index, uint32_t value);
    ~CFileSource() override;
    CFileSource(const CFileSource&) = delete;
    CFileSource& operator=(const CFileSource&) = delete;

    uint32_t OpenFile(const char* path, uint32_t* streamCount) override;
    uint32_t OpenStream(QD_STREAM_DATA*, uint32_t*) override { return QD_ERR_NOT_SUPPORTED; }
    uint32_t Close() override;
    uint32_t ReadData() override;
    uint32_t InputData(QD_STREAM_DATA*) override { return QD_ERR_NOT_SUPPORTED; }
    uint32_t GetStreamInfo(STREAM_INFO* info) override;
    uint32_t SetPosition(uint32_t type, uint32_t value) override;
    uint32_t GetPosition(uint32_t type, float* value) override;
    uint32_t SetIndexCallback(QD_FILE_INDEX_CB cb, void* user) override;
    uint32_t SetBufferValue(uint32_t kind, uint32_t size) override;
    uint32_t GetBufferValue(uint32_t kind, uint32_t* value) override;
    uint32_t ResetBuffer(uint32_t kind) override;
    uint32_t AccessBuffer(SOURCE_ACCESS* access, uint32_t flag) override;
    uint32_t GetPictureSize(uint32_t* width, uint32_t* height) override;
    uint32_t Release() override;
    uint32_t ReadDataBackward() override;
    uint32_t BeginBackwardSegment(uint32_t* keyFrame) override;
    // The out record is a FIND_KEY_FRAME_RESULT in the caller's 12 bytes.
    int FindKeyFrame(uint32_t type, uint32_t value, QD_FRAME_POS* pos) override;
    uint32_t GetKeyFramePos(uint32_t type, uint32_t value, QD_FRAME_POS* pos) override;
    uint32_t GetNextKeyFramePos(uint32_t type, uint32_t value, QD_FRAME_POS* pos) override;
    int IsFileSource() override { return 1; }
    int HasIndex() override;
    uint32_t SetReversePosition(uint32_t type, uint32_t value) override;
    uint32_t GetRefValue(uint8_t* buffer, uint32_t* size) override;
    uint32_t SetRefValue(const uint8_t* buffer, uint32_t size) override;

    // The file manager's index message handler (on the index thread).
    static int IndexMessage(void* manager, const char* text, void* user);

    uint32_t GetIndexState() const { return m_nIndexState.load(); }
    uint32_t GetIndexCount();
    const uint8_t* GetHeaderCopy() const { return m_byHeader; }

private:
    friend class CFileSourceScope;
    uint32_t Prepare(const char* path);
    uint32_t CopyStreamInfo(const STREAM_INFO& in);
    void FreeStreamInfo();
    void FreeIndex();
    uint32_t LoadIndex();
    uint32_t EnsureIndex();
    // Entry at or before *value by time (kind 1) or frame number (kind 2);
    // *value becomes its key. A look-up only.
    uint32_t FindEntry(uint32_t kind, uint32_t* value);
    // A read from that entry on reads its group (the segment of backward play).
    void BeginSegment(uint32_t found);
    // Backward play's move to the segment before the one done (index and buffer there).
    uint32_t NextBackwardSegment();
    // A backward segment of a program or transport stream reads on through
    // the next key frame's group.
    void ExtendSegment();
    uint32_t Key(uint32_t kind, uint32_t i) const;
    bool SeekFile(uint64_t offset);
    uint32_t EnsureBuffer();
    // Free tail of the buffer for the next read. A buffer full of bytes the
    // splitter could not use yet (a group larger than the buffer) is doubled,
    // up to the grow limit; past it its first byte is dropped, so the splitter
    // passes the group over as broken and reading never stalls.
    void GetReadSpace(uint8_t** space, uint32_t* room);
    void EmptyBuffer();
    uint32_t HandOver();
    void RetireManager();
    void DestroyRetired();
    uint32_t ClearOpenState();

    uint32_t m_nValue;           // handed over by the source module, unused
    uint32_t m_nReverseValue = 0xFFFFFFFF;
    uint32_t m_nIndexCount = 0;
    uint64_t m_nDataStart = 0;
    uint32_t m_nNeedData = 1;
    uint32_t m_nEndOfFile = 0;
    uint32_t m_nHeaderPushed = 0;
    uint32_t m_nSegmentDone = 0;
    uint32_t m_nFileEndedInSegment = 0;
    uint32_t m_nReverseType = 1;
    uint32_t m_nSegmentEntry = 0;  // the index entry the segment starts at
    std::atomic<uint32_t> m_nIndexState{INDEX_NONE};
    uint32_t m_nIndex;
    CSource* m_pOwner;
    OS_FILE m_hFile = nullptr;
    FM_HANDLE m_pManager = nullptr;
    FM_HANDLE m_pRetired[2] = {};  // destroyed outside the buffer lock
    CSourceBuffer* m_pBuffer = nullptr;
    KEY_FRAME_NODE* m_pIndexNodes = nullptr;
    QD_SYSTEM_TIME* m_pIndexTimes = nullptr;
    QD_FILE_INDEX_CB m_pfnIndex = nullptr;
    void* m_pIndexUser = nullptr;
    int64_t m_nSegmentRemaining = 0;
    uint64_t m_nFileSize = 0;
    OS_CRITICAL_SECTION m_csFile;
    uint8_t m_byHeader[MEDIA_HEADER_SIZE] = {};
    STREAM_INFO m_stInfo{};
    OS_CRITICAL_SECTION m_csBuffer;
    // Guards the callback and the stream information against the index thread.
    OS_CRITICAL_SECTION m_csInfo;
    uint32_t m_nLockDepth = 0;
};
