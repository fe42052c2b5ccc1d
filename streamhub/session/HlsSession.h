#pragma once
// The publish session of an HLS server: Remuxlib turns the published stream
// into transport-stream data, a segment is cut at every key frame, and the
// playlist naming the latest complete segment is rewritten at each cut.
#include "IPublishSession.h"
#include "ShubApi.h"
#include "ShubSegmenter.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

// Parameter type 0 of SHUB_SetPublishParam.
struct SHUB_HLS_PARAM {
    uint16_t cacheFlag;      // 0: the playlist says "#EXT-X-ALLOW-CACHE:NO"
    uint16_t reserved;
    int32_t targetDuration;  // seconds, 1 to 10
};
static_assert(sizeof(SHUB_HLS_PARAM) == 8, "SHUB_HLS_PARAM is 8 bytes");

struct RMXL_DETAIL_DATA;

class HlsSession : public IPublishSession {
public:
    HlsSession() = default;
    ~HlsSession() override;
    HlsSession(const HlsSession&) = delete;
    HlsSession& operator=(const HlsSession&) = delete;

    int32_t Init(SHUB_PUBLISH_INFO* info) override;
    void SetIndex(int32_t index) override
    {
        index_ = index;
        indexed_ = true;
    }
    int32_t GetUrl(char** out) override;
    int32_t Start() override;
    int32_t Stop() override;
    int32_t InputData(int32_t dataType, void* data, int32_t len) override;
    int32_t SetParam(int32_t paramType, void* block, int32_t len) override;
    int32_t SetMsgCallBack(SHUB_MsgCallBack cb, void* user) override;

    // Under the slot's use mutex. The playlist text (empty before the first
    // cut), and a complete segment's bytes by name (null when not kept).
    std::string Playlist();
    std::shared_ptr<const SHUB_Segmenter::Data> Segment(const std::string& name);

    // The stream name that segment names carry: the URL up to its first ".".
    static bool StreamName(const char* url, std::string* name);

private:
    static int32_t OnDetail(RMXL_DETAIL_DATA* record, void* user);
    int32_t Detail(RMXL_DETAIL_DATA* record);
    void WritePlaylist(const SHUB_Segmenter::Segment& s);
    void Release();

    int32_t index_ = 0;
    bool indexed_ = false;
    void* remux_ = nullptr;
    std::string url_;
    bool hasUrl_ = false;
    std::string stream_;
    uint16_t cacheFlag_ = 0;
    int32_t target_ = 0;

    std::mutex mutex_; // the segments, the counter and the playlist
    std::unique_ptr<SHUB_Segmenter> segmenter_;
    std::string playlist_;
    int64_t lastTime_ = -1;
};
