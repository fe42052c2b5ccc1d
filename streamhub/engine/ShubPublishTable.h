#pragma once
// The 500 publish slots and the two URL lists that lead requests to them.
#include "IPublishSession.h"
#include "ShubArrayList.h"

#include <cstddef>
#include <cstdint>
#include <mutex>

struct SHUB_PublishSlot {
    IPublishSession* session = nullptr;
    int32_t state = 1; // 1 stopped, 2 started
    std::mutex apiMutex;
    std::mutex useMutex;
};

class SHUB_PublishTable {
public:
    static constexpr int32_t kSlots = 500;
    static constexpr int32_t kNotFound = static_cast<int32_t>(0x80000099);
    enum List { kPublishUrls = 0, kSegmentNames = 1 };

    SHUB_PublishTable(int32_t serverType, int32_t port) : serverType_(serverType), port_(port) {}
    ~SHUB_PublishTable(); // destroys sessions left in slots, frees the entries

    int32_t ServerType() const { return serverType_; }
    int32_t Port() const { return port_; }
    SHUB_PublishSlot& Slot(int32_t i) { return slots_[i]; }

    int32_t CreatePublish(SHUB_PUBLISH_INFO* info);
    int32_t DestroyPublish(int32_t index);
    int32_t StartPublish(int32_t index);
    int32_t StopPublish(int32_t index);
    int32_t InputData(int32_t index, int32_t dataType, void* data, int32_t len);
    int32_t SetParam(int32_t index, int32_t paramType, void* block, int32_t len);
    int32_t SetMsgCallBack(int32_t index, SHUB_MsgCallBack cb, void* user);

    // For the protocol handlers.
    int32_t FindByUrl(List list, const char* text);
    // The entry whose URL has the given URL's path (SHUB_UrlPath: host and
    // trailing "/" ignored, letter case kept); pathLen of path's bytes.
    int32_t FindByPath(List list, const char* path, size_t pathLen);
    int32_t GetSession(int32_t index, IPublishSession** out);
    int32_t AddUrl(List list, const char* text, int32_t index);
    // With a text, removes the entries with that text; without, every entry
    // leading to index.
    int32_t RemoveUrl(List list, const char* text, int32_t index);
    int32_t UrlCount(List list);

private:
    struct UrlEntry {
        char* text;
        int32_t index;
    };
    struct UrlList {
        SHUB_ArrayList entries;
        std::mutex mutex;
    };

    IPublishSession* NewSession(int32_t* err);
    int32_t RegisterUrl(IPublishSession* s, int32_t index);

    int32_t serverType_;
    int32_t port_;
    SHUB_PublishSlot slots_[kSlots];
    UrlList lists_[2];
};
