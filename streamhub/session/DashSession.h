#pragma once
// The publish session of a DASH server: Remuxlib turns the published stream
// into fragmented MP4, fragments are gathered from key frame to key frame
// into segments, and the manifest is built on every request.
#include "DashMpdBuilder.h"
#include "IPublishSession.h"
#include "ShubApi.h"
#include "ShubSegmenter.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

struct RMXL_DETAIL_DATA;

class DashSession : public IPublishSession {
public:
    DashSession() = default;
    ~DashSession() override;
    DashSession(const DashSession&) = delete;
    DashSession& operator=(const DashSession&) = delete;

    int32_t Init(SHUB_PUBLISH_INFO* info) override;
    void SetIndex(int32_t index) override;
    int32_t GetUrl(char** out) override;
    int32_t Start() override;
    int32_t Stop() override;
    int32_t InputData(int32_t dataType, void* data, int32_t len) override;
    int32_t SetParam(int32_t paramType, void* block, int32_t len) override;
    int32_t SetMsgCallBack(SHUB_MsgCallBack cb, void* user) override;

    // Under the slot's use mutex.
    std::string Mpd() { return builder_.Build(); }
    const std::string& InitName() const { return initName_; }
    // The initialization segment (empty before the stream's parameter sets).
    std::shared_ptr<const SHUB_Segmenter::Data> InitSegment();
    // A complete segment by name, or null.
    std::shared_ptr<const SHUB_Segmenter::Data> Segment(const std::string& name);

    // The decode time of a movie fragment's tfdt; false without one.
    static bool FragmentTime(const uint8_t* data, size_t length, uint64_t* time);

private:
    static int32_t OnDetail(RMXL_DETAIL_DATA* record, void* user);
    int32_t Detail(RMXL_DETAIL_DATA* record);
    void Release();

    int32_t index_ = 0;
    void* remux_ = nullptr;
    std::string url_;
    bool hasUrl_ = false;
    std::string stream_;
    std::string initName_;
    bool registered_ = false;
    int32_t duration_ = 0;

    std::mutex mutex_; // the segment store and the initialization segment
    std::unique_ptr<SHUB_Segmenter> segmenter_;
    std::shared_ptr<const SHUB_Segmenter::Data> init_;
    bool clockSet_ = false;
    DashMpdBuilder builder_;
};
