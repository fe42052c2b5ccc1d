/*
 * Packs pictures and sound blocks into transport-stream packets appended to the caller's buffer.
 * Begin builds the writer that Pack uses, so it has to run first.
 */
#include "TsOutput.h"

namespace rcl {
namespace {

// The tables are repeated every so many packets, so a reader can start anywhere.
constexpr int64_t kTablesEvery = 40;

} // namespace

int32_t TsOutput::Begin(uint32_t videoType, uint32_t audioType, std::vector<uint8_t>& out)
{
    std::vector<rmxw::TsTrack> tracks;
    if (videoType)
        tracks.push_back({videoType, rmxw::TsWriter::VIDEO_PID, 0xE0});
    if (audioType) {
        // Sound takes index 1 behind video, but 0 when it is alone.
        m_nAudioTrack = tracks.size();
        tracks.push_back({audioType, rmxw::TsWriter::AUDIO_PID, 0xC0});
    }
    m_pWriter = std::make_unique<rmxw::TsWriter>(tracks, 0);
    m_pWriter->WriteTables(out);
    return 0;
}

int32_t TsOutput::Pack(bool video, const uint8_t* data, size_t size, int64_t pts, int64_t dts, bool key,
                       std::vector<uint8_t>& out)
{
    if (++m_nPacketsSinceTables >= kTablesEvery && key && video) {
        m_pWriter->WriteTables(out);
        m_nPacketsSinceTables = 0;
    }
    // A separate decode time goes only with pictures whose two times differ; -1 means none.
    m_pWriter->WritePes(video ? 0 : m_nAudioTrack, data, size, pts, video && dts != pts ? dts : -1, key, out);
    return 0;
}

} // namespace rcl
