#pragma once
// The publish session of a DASH server: Remuxlib turns the published stream
// into fragmented MP4, fragments are gathered from key frame to key frame
// into segments, and the manifest is built on every request.
#include "DashMpdBuilder.h"
#include "SegmentingSession.h"

#include <cstdint>
#include <memory>
#include <string>

class DashSession : public SegmentingSession {
public:
    DashSession();
    ~DashSession() override;

    void SetIndex(int32_t index) override;
    int32_t SetParam(int32_t paramType, void* block, int32_t len) override;

    // Under the slot's use mutex.
    std::string Mpd() { return builder_.Build(); }
    const std::string& InitName() const { return initName_; }
    // The initialization segment (empty before the stream's parameter sets).
    std::shared_ptr<const SHUB_Segmenter::Data> InitSegment();

    // The decode time of a movie fragment's tfdt; false without one.
    static bool FragmentTime(const uint8_t* data, size_t length, uint64_t* time);

private:
    void Prepare() override;
    int32_t Detail(RMXL_DETAIL_DATA* record) override;
    void Release() override;

    std::string initName_;
    int32_t duration_ = 0;

    // Under mutex_, with the segments.
    std::shared_ptr<const SHUB_Segmenter::Data> init_;
    bool clockSet_ = false;
    DashMpdBuilder builder_;
};
