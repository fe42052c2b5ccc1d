// The file manager's merge list: merge records waiting to be merged, in the
// order added, and a pool of free ones.
#pragma once
#include <cstdint>

struct SAMPLE_ITEM {
    char szPath[261];
    uint32_t nStart;       // ms
    uint32_t nStartWord;
    uint32_t nEnd;         // ms
    uint32_t nEndWord;
    uint64_t nKeyOffset;   // of the key frame at the start
    SAMPLE_ITEM* pNext;
    SAMPLE_ITEM* pPrev;
};

class COrvSample {
public:
    COrvSample() = default;
    virtual ~COrvSample();
    COrvSample(const COrvSample&) = delete;
    COrvSample& operator=(const COrvSample&) = delete;

    uint32_t Create(int32_t count);
    SAMPLE_ITEM* GetFreeItem();
    SAMPLE_ITEM* GetNextItem();
    uint32_t AddItem(SAMPLE_ITEM* item);
    uint32_t FreeItem(SAMPLE_ITEM* item);
    uint32_t ResetItems();
    uint32_t GetItemCount(int32_t* count);
    uint32_t GetFreeCount(int32_t* count);
    void Destroy();

private:
    struct List {
        SAMPLE_ITEM* pFirst = nullptr;
        SAMPLE_ITEM* pLast = nullptr;
        int32_t nCount = 0;
        SAMPLE_ITEM* PopFront();
        void PushBack(SAMPLE_ITEM* item);
        void FreeAll();
    };
    List* m_pQueue = nullptr;
    List* m_pFree = nullptr;
};
