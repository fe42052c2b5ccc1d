#pragma once
// The transport-stream target: the shared TS writer with the stream types of
// the pre-record repackagers.
#include <memory>

#include "EsOutput.h"
#include "writers/TsWriter.h"

namespace rcl {

class TsOutput : public EsOutput {
public:
    // The engine's transport-stream source counts the sound's time from its
    // first block: sound that plays before the first picture goes ahead of it.
    TsOutput() { m_bByShownTime = true; }

protected:
    int32_t Begin(uint32_t videoType, uint32_t audioType, std::vector<uint8_t>& out) override;
    int32_t Pack(bool video, const uint8_t* data, size_t size, int64_t pts, int64_t dts, bool key,
                 std::vector<uint8_t>& out) override;

private:
    std::unique_ptr<rmxw::TsWriter> m_pWriter;
    size_t m_nAudioTrack = 1;
    int64_t m_nPacketsSinceTables = 0;
};

} // namespace rcl
