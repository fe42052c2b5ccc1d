// The target of a copy: a container chosen by the target's name (MP4 when
// the name tells none), written by libavformat from packets whose times are
// microseconds on the target's own time line. It keeps what it was given, for
// the check of the file once written.
#pragma once
extern "C" {
#include <libavformat/avformat.h>
}
#include <cstdint>
#include <string>
#include <vector>

#include "CopySource.h"

class CCopyWriter {
public:
    CCopyWriter() = default;
    ~CCopyWriter();
    CCopyWriter(const CCopyWriter&) = delete;
    CCopyWriter& operator=(const CCopyWriter&) = delete;

    // Writes to path in the container that name stands for; the sound is
    // left out where that container cannot carry it (a raw video stream).
    // 0 or a CLIPLIB_ERR_ result.
    int32_t Open(const std::string& path, const std::string& name, const AVCodecParameters* video,
                 const AVCodecParameters* audio);
    bool HasAudio() const { return m_pAudio != nullptr; }
    // Whether the container keeps the pictures' times (a raw stream does not).
    bool KeepsTimes() const;
    // pts and dts in microseconds; false when the muxer refused it.
    bool Write(const CCopySource::Packet& p, int64_t pts, int64_t dts);
    // Ends the file; false when its end could not be written.
    bool Finish();

    // What was handed on: the pictures' times and the span of the sound
    // (from its first frame to the end of its last, gaps included).
    const std::vector<int64_t>& VideoTimes() const { return m_videoPts; }
    int64_t AudioUs() const { return m_nAudioEnd > m_nAudioFirst ? m_nAudioEnd - m_nAudioFirst : 0; }

private:
    AVFormatContext* m_pOut = nullptr;
    AVStream* m_pVideo = nullptr;
    AVStream* m_pAudio = nullptr;
    AVPacket* m_pPkt = nullptr;
    bool m_bHeader = false;
    int64_t m_nLastDts[2] = {INT64_MIN, INT64_MIN};
    std::vector<int64_t> m_videoPts;
    int64_t m_nAudioFirst = INT64_MAX, m_nAudioEnd = INT64_MIN;
    // The test hook's lost picture: its number, -1 for none.
    long m_nDropPicture = -1;
};
