#pragma once
// Builds the DASH manifest on every request from "./DashConfig.xml" and the
// session's segment bookkeeping; keeps the last manifest when the file cannot
// be used.
#include <cstdint>
#include <mutex>
#include <string>

struct DashTimelineRecord {
    bool used = false;
    float duration = 0.0f; // seconds
    uint64_t start = 0;    // 90 kHz
};

class DashMpdBuilder {
public:
    void Setup(int32_t duration, const std::string& stream, const std::string& initName);
    // The three latest complete segments, oldest first, and the number of
    // the first of them.
    void SetTimeline(int32_t startNumber, const DashTimelineRecord records[3]);
    // The xs:dateTime that decode time 0 corresponds to.
    void SetAvailabilityStart(const std::string& text);

    // Rereads the configuration, rebuilds and saves "test.xml"; the manifest
    // text (the last one when the configuration could not be used).
    std::string Build();

    static std::string MinimumUpdatePeriod(int32_t duration);

private:
    std::mutex mutex_;
    int32_t duration_ = 0;
    std::string stream_;
    std::string initName_;
    int32_t startNumber_ = 0;
    std::string availabilityStart_;
    DashTimelineRecord timeline_[3];
    std::string mpd_;
};
