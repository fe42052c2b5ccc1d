/*
 * Gathers records into one growing segment and moves it to the queue of complete ones when a late
 * enough key frame arrives. Find searches that queue only, so the segment still filling cannot be
 * fetched.
 */
#include "ShubSegmenter.h"

#include <new>

bool SHUB_Segmenter::Add(const uint8_t* data, size_t length, uint16_t frameKind, int64_t time, Cut* cut)
{
    if (cut)
        *cut = Cut();
    try {
        if (!filling_) {
            if (frameKind != kKey)
                return true;
            fill_ = std::make_shared<Data>(data, data + length);
            filling_ = true;
            fillStart_ = time;
            return true;
        }
        // With minLength 2000 and a start at 1000, a key frame at 2500 is appended like any other
        // record, while one at 3000 cuts a segment of duration 2000.
        if (frameKind != kKey || time - fillStart_ < config_.minLength) {
            fill_->insert(fill_->end(), data, data + length);
            return true;
        }
        // The key frame's data goes into a new segment before anything
        // changes, so that a failed allocation leaves the state as it was.
        std::shared_ptr<Data> next = std::make_shared<Data>(data, data + length);
        Segment s;
        s.number = counter_;
        s.name = NameOf(counter_);
        s.start = fillStart_;
        s.duration = time - fillStart_;
        s.data = fill_;
        done_.push_back(s);
        Cut c;
        c.cut = true;
        c.segment = s;
        // With a window of 3, the fourth segment pushes out the first; a reader already holding
        // its data keeps it through the shared pointer.
        if (done_.size() > config_.window) {
            c.dropped = true;
            c.droppedName = done_.front().name;
            done_.pop_front();
        }
        ++counter_;
        fill_ = next;
        fillStart_ = time;
        if (cut)
            *cut = c;
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

std::shared_ptr<const SHUB_Segmenter::Data> SHUB_Segmenter::Find(const std::string& name) const
{
    for (const Segment& s : done_)
        if (s.name == name)
            return s.data;
    return nullptr;
}
