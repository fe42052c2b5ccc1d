#pragma once
// What the HLS and DASH publish sessions share: Remuxlib turns the published
// stream into the server's container, its records are cut into segments at
// key frames, and the latest complete segments are served by their names.
#include "IPublishSession.h"
#include "ShubApi.h"
#include "ShubSegmenter.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

struct RMXL_DETAIL_DATA;

class SegmentingSession : public IPublishSession {
public:
    ~SegmentingSession() override;
    SegmentingSession(const SegmentingSession&) = delete;
    SegmentingSession& operator=(const SegmentingSession&) = delete;

    int32_t Init(SHUB_PUBLISH_INFO* info) override;
    int32_t GetUrl(char** out) override;
    int32_t Start() override;
    int32_t Stop() override;
    int32_t InputData(int32_t dataType, void* data, int32_t len) override;
    int32_t SetMsgCallBack(SHUB_MsgCallBack cb, void* user) override;

    // Under the slot's use mutex: a complete segment's bytes by name (null
    // when not kept).
    std::shared_ptr<const SHUB_Segmenter::Data> Segment(const std::string& name);

    // The stream name that segment names carry: the URL up to its first ".".
    static bool StreamName(const char* url, std::string* name);

protected:
    // Segments of `timescale` units a second named "segment_<stream><n><suffix>",
    // made by Remuxlib's `target`.
    SegmentingSession(int64_t timescale, const char* suffix, uint32_t target);

    // Within Init, once the stream's segmenter exists: the session's own
    // records (may throw std::bad_alloc).
    virtual void Prepare() = 0;
    // On Remuxlib's thread, for each record but the media header.
    virtual int32_t Detail(RMXL_DETAIL_DATA* record) = 0;
    // Ends the converter first, so that no callback registers a name after
    // the names are gone; then the names and the segments.
    virtual void Release();

    // The names that a cut takes out of and puts into the server's table.
    void ForgetDropped(const SHUB_Segmenter::Cut& cut);
    void Register(const SHUB_Segmenter::Cut& cut);

    int32_t index_ = 0;
    // Only a session that has its slot registers names: a failed Init must
    // not take another slot's names.
    bool namesOwned_ = false;
    std::string stream_;

    std::mutex mutex_; // the segments and what each session keeps beside them
    std::unique_ptr<SHUB_Segmenter> segmenter_;

private:
    static int32_t OnDetail(RMXL_DETAIL_DATA* record, void* user);

    const int64_t timescale_;
    const char* const suffix_;
    const uint32_t remuxTarget_;
    void* remux_ = nullptr;
    std::string url_;
    bool hasUrl_ = false;
};
