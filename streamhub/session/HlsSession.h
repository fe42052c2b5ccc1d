#pragma once
// The publish session of an HLS server: Remuxlib turns the published stream
// into transport-stream data, a segment is cut at every key frame, and the
// playlist naming the latest complete segment is rewritten at each cut.
#include "SegmentingSession.h"

#include <cstdint>
#include <string>

// Parameter type 0 of SHUB_SetPublishParam.
struct SHUB_HLS_PARAM {
    uint16_t cacheFlag;      // 0: the playlist says "#EXT-X-ALLOW-CACHE:NO"
    uint16_t reserved;
    int32_t targetDuration;  // seconds, 1 to 10
};
static_assert(sizeof(SHUB_HLS_PARAM) == 8, "SHUB_HLS_PARAM is 8 bytes");

class HlsSession : public SegmentingSession {
public:
    HlsSession();
    ~HlsSession() override;

    void SetIndex(int32_t index) override
    {
        index_ = index;
        namesOwned_ = true;
    }
    int32_t SetParam(int32_t paramType, void* block, int32_t len) override;

    // Under the slot's use mutex. The playlist text (empty before the first
    // cut).
    std::string Playlist();

private:
    void Prepare() override;
    int32_t Detail(RMXL_DETAIL_DATA* record) override;
    void WritePlaylist(const SHUB_Segmenter::Segment& s);
    void Release() override;

    uint16_t cacheFlag_ = 0;
    int32_t target_ = 0;

    // Under mutex_, with the segments.
    std::string playlist_;
    int64_t lastTime_ = -1;
};
