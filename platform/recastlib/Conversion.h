#pragma once
// One conversion of a foreign file or of the maker's own recording into a
// container libavformat writes, or into a transport or program stream of our
// own writers:
// prepared synchronously (source opened, each stream copied or transcoded,
// output created under its temporary name), then run on the handle's worker
// thread. The output is renamed to its path only once complete.
extern "C" {
#include <libavformat/avformat.h>
}
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "AvInput.h"
#include "ConversionTarget.h"
#include "RecastlibApi.h"

namespace rcl {

class VideoTranscoder;
class AudioTranscoder;
class EsOutput;
class MakerInput;
class PushQueue;
class StreamFilter;

class Conversion {
public:
    enum State { RUNNING, DONE, FAILED, CANCELLED };

    Conversion();
    ~Conversion();
    Conversion(const Conversion&) = delete;
    Conversion& operator=(const Conversion&) = delete;

    // 0, or an RCL_ERR_ result with nothing left behind.
    int32_t Prepare(const char* src, const char* dst, const ConversionTarget& t);
    // A pushed stream's file: waits for the stream's first key frame. With
    // switchBytes, the file ends before the first key frame that comes once
    // it holds that many bytes, and Switched() then tells so.
    int32_t PreparePushed(PushQueue* queue, const RCL_MEDIA_INFO& source, const char* dst,
                          const ConversionTarget& t, uint64_t switchBytes);
    bool Switched() const { return m_bSwitched; }
    void Run();

    void Cancel();
    void SetPaused(bool paused);
    // A conversion that could not begin.
    void Fail() { m_state.store(FAILED); }
    // What a failed conversion failed at: an RCL_ERR_ result.
    int32_t Failure() const { const int32_t f = m_nFailure.load(); return f ? f : RCL_ERR_FAILED; }
    State GetState() const { return m_state.load(); }
    float Progress() const { return m_fProgress.load(); }

private:
    int32_t PrepareOutput(const char* dst, const ConversionTarget& t);
    uint64_t OutputBytes() const;
    int32_t PrepareVideo(const ConversionTarget& t);
    int32_t PrepareAudio(const ConversionTarget& t);
    int WriteCopy(AVPacket* pkt, AVStream* in, AVStream* out);
    int WriteOut(AVPacket* pkt, AVRational tb, AVStream* out);
    int Pump();
    bool WaitIfPaused();
    void NoteProgress(const AVPacket* pkt);
    void CloseOutput(bool keep);
    // Keeps the first failure of a running conversion from an FFmpeg error.
    void NoteFailure(int error);
    // The source's streams, from libavformat or from the maker's reader.
    AVStream* VideoIn() const;
    AVStream* AudioIn() const;
    int VideoIdx() const;
    int AudioIdx() const;
    AVStream* StreamOf(int index) const;
    int ReadPacket(AVPacket* pkt);

    AvInput m_in;
    std::unique_ptr<MakerInput> m_pMaker;
    AVFormatContext* m_pOut = nullptr;
    AVStream* m_pVideoOut = nullptr;
    AVStream* m_pAudioOut = nullptr;
    std::unique_ptr<VideoTranscoder> m_pVideo;
    std::unique_ptr<AudioTranscoder> m_pAudio;
    // A copied video's packets in the form its container wants.
    std::unique_ptr<StreamFilter> m_pVideoFilter;
    // The copied video's shown times by decode index, for a source that
    // keeps none; m_nVideoPackets counts the packets read.
    bool m_bFindShownTimes = false;
    std::vector<int64_t> m_shownTimes;
    size_t m_nVideoPackets = 0;
    // Transport and program streams are written by our own writers; m_pOut
    // then only holds the streams.
    std::unique_ptr<EsOutput> m_pTs;
    bool m_bVideoCopy = false, m_bAudioCopy = false;
    std::string m_strPath, m_strPart;
    uint64_t m_nSwitchBytes = 0;
    uint64_t m_nPacketBytes = 0;
    bool m_bAvi = false, m_bAviVideoStarted = false;
    bool m_bSwitched = false;
    bool m_bWrote = false;
    int64_t m_nStartUs = 0, m_nDurationUs = 0;

    std::mutex m_mx;
    std::condition_variable m_cv;
    bool m_bPaused = false;
    bool m_bCancel = false;
    std::atomic<State> m_state{RUNNING};
    std::atomic<float> m_fProgress{0.0f};
    std::atomic<int32_t> m_nFailure{0};
};

} // namespace rcl
