#pragma once
// Cuts a packaged stream (records with a frame kind and a time) into segments
// at key frames and keeps the latest complete ones, each served by its own
// name. Not locked: its owner serialises the calls.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

class SHUB_Segmenter {
public:
    using Data = std::vector<uint8_t>;

    struct Config {
        // Complete segments kept (and named) at a time.
        uint32_t window = 3;
        // A key frame cuts only when the filling segment is at least this long
        // (in time units); 0 cuts at every key frame.
        int64_t minLength = 0;
        // Time units a second of the records' times.
        int64_t timescale = 1000;
        // Segment n is named prefix + n + suffix.
        std::string prefix;
        std::string suffix;
    };

    struct Segment {
        uint32_t number = 0;
        std::string name;
        int64_t start = 0;    // time of its first record
        int64_t duration = 0; // time units, from its first record to the next cut
        std::shared_ptr<const Data> data;
    };

    // What one record did.
    struct Cut {
        bool cut = false;
        Segment segment;     // the segment just completed
        bool dropped = false;
        std::string droppedName; // the segment that left the window
    };

    explicit SHUB_Segmenter(const Config& c) : config_(c) {}

    // One record; a record of kind 3 begins a key frame. Records before the
    // first key frame are dropped. False when the data could not be kept
    // (memory): the record is dropped and the segment stays as it was.
    bool Add(const uint8_t* data, size_t length, uint16_t frameKind, int64_t time, Cut* cut);

    std::string NameOf(uint32_t number) const { return config_.prefix + std::to_string(number) + config_.suffix; }
    // The complete segment of that name, or null.
    std::shared_ptr<const Data> Find(const std::string& name) const;
    // Complete segments kept, oldest first.
    const std::deque<Segment>& Segments() const { return done_; }
    // The number of the next segment to complete.
    uint32_t Counter() const { return counter_; }
    const Config& GetConfig() const { return config_; }

private:
    static constexpr uint16_t kKey = 3;

    Config config_;
    bool filling_ = false;
    int64_t fillStart_ = 0;
    std::shared_ptr<Data> fill_;
    uint32_t counter_ = 0;
    std::deque<Segment> done_;
};
