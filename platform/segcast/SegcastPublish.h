// One publish: the RTP packets it is given go through a Remuxlib transform
// of its own into transport-stream data, which the segmenter cuts at key
// frames into a sliding window of segments served with a live playlist.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "SegcastApi.h"
#include "ShubSegmenter.h"

struct RMXL_DETAIL_DATA;

namespace segcast {

class SegcastPublish {
public:
    // Segments kept, and the shortest length at which a key frame cuts (ms).
    static constexpr uint32_t kWindow = 6;
    static constexpr int64_t kMinSegmentMs = 2000;
    static constexpr size_t kMaxNameLength = 128;

    // Checks the record and makes the transform (not yet started).
    static int32_t Make(const SEGCAST_PUBLISH_INFO& info, std::shared_ptr<SegcastPublish>* out);
    ~SegcastPublish();
    SegcastPublish(const SegcastPublish&) = delete;
    SegcastPublish& operator=(const SegcastPublish&) = delete;

    const std::string& Name() const { return name_; }
    void SetId(int32_t id) { id_ = id; }

    int32_t SetMsgCallBack(SEGCAST_MsgCallBack cb, void* user);
    int32_t SetParam(int32_t paramType, const void* block, int32_t length);
    SEGCAST_PUBLISH_PARAM Param() const;
    int32_t Start();
    int32_t Input(int32_t dataType, const uint8_t* data, int32_t length);
    // Ends the transform for good: no callback and no input after it.
    int32_t Stop();

    std::string Playlist();
    // A complete segment of the window by its name, or null.
    std::shared_ptr<const SHUB_Segmenter::Data> Segment(const std::string& name);

private:
    SegcastPublish() = default;
    static int32_t OnDetail(RMXL_DETAIL_DATA* record, void* user);
    void Detail(const RMXL_DETAIL_DATA& r);
    void Message(const char* text);

    enum State { kMade, kStarted, kStopped };

    int32_t id_ = -1;
    std::string name_;
    uint8_t header_[40] = {};       // as the record gave it
    uint8_t remuxHeader_[40] = {};  // RTP in, video only

    mutable std::mutex control_; // Start, Stop, the parameters, the message callback
    State state_ = kMade;
    SEGCAST_PUBLISH_PARAM param_{};
    SEGCAST_MsgCallBack msg_ = nullptr;
    void* msgUser_ = nullptr;

    // Shared while packets are fed, exclusive to free the transform.
    std::shared_mutex feed_;
    void* remux_ = nullptr;
    std::atomic<bool> feeding_{false};

    std::mutex segMx_; // the segmenter and the time line
    std::unique_ptr<SHUB_Segmenter> segmenter_;
    int64_t lastTime_ = -1;
};

} // namespace segcast
