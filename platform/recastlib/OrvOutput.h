#pragma once
// The maker's group stream as a target: a media header of system format 1,
// then groups of a 48-byte group header and blocks of a 20-byte block header
// and one frame each. A P picture and the B pictures decoded after it share
// a group (at most two; the group's time is the first B picture's, as the
// readers time them) when they are shown in the order the readers give them
// (the B pictures one frame apart, the P picture next); any other picture is
// a group of its own.
#include <cstdint>
#include <vector>

#include "EsOutput.h"

namespace rcl {

class OrvOutput : public EsOutput {
public:
    OrvOutput() { m_bByShownTime = true; }

protected:
    int32_t Begin(uint32_t videoType, uint32_t audioType, std::vector<uint8_t>& out) override;
    int32_t Pack(bool video, const uint8_t* data, size_t size, int64_t pts, int64_t dts, bool key,
                 std::vector<uint8_t>& out) override;
    int32_t End(std::vector<uint8_t>& out) override;

private:
    struct Block {
        uint16_t type;
        std::vector<uint8_t> data;
        uint32_t number = 0; // pictures only
        int64_t pts = 0;
    };
    void FlushGroup(std::vector<uint8_t>& out);
    // Whether the readers' times of the gathered group are its pictures' own.
    bool TimedAsRead() const;
    // Writes the held sound groups timed before until (all of them for INT64_MAX).
    void WriteSound(int64_t until, std::vector<uint8_t>& out);
    void WriteGroup(uint32_t standard, uint32_t groupType, uint32_t frameNum, int64_t pts, uint32_t rate,
                    const std::vector<Block>& blocks, std::vector<uint8_t>& out);

    uint32_t m_nSizeCode = 0;
    uint32_t m_nFps = 25;
    uint32_t m_nPictures = 0;
    int64_t m_nAnchorPts = INT64_MIN;
    // The group being gathered: its P picture's number and the first B
    // picture's time.
    std::vector<Block> m_group;
    uint32_t m_nGroupFrame = 0;
    int64_t m_nGroupPts = 0;
    int64_t m_nStartMs = 0;
    // Sound groups held until the picture group they come before is written:
    // the readers take the groups in time order.
    struct Sound {
        int64_t pts;
        std::vector<Block> blocks;
    };
    std::vector<Sound> m_sound;
};

} // namespace rcl
