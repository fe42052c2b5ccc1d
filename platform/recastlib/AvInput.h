#pragma once
// A foreign file opened through libavformat: only the containers of the
// code table are taken, and the one video and one audio stream it converts.
extern "C" {
#include <libavformat/avformat.h>
}
#include <cstdint>
#include <string>

namespace rcl {

class AvInput {
public:
    AvInput() = default;
    ~AvInput();
    AvInput(const AvInput&) = delete;
    AvInput& operator=(const AvInput&) = delete;

    // 0 on success, else an RCL_ERR_ result.
    int32_t Open(const char* path);

    AVFormatContext* Context() const { return m_pCtx; }
    int VideoIndex() const { return m_nVideo; }
    int AudioIndex() const { return m_nAudio; }
    AVStream* Video() const { return m_nVideo >= 0 ? m_pCtx->streams[m_nVideo] : nullptr; }
    AVStream* Audio() const { return m_nAudio >= 0 ? m_pCtx->streams[m_nAudio] : nullptr; }
    int32_t ContainerCode() const { return m_nContainer; }
    int64_t FileSize() const { return m_nFileSize; }
    // Start of the earliest stream and the length, in microseconds (the
    // length 0 when unknown).
    int64_t StartTime() const;
    int64_t Duration() const;
    // A stream's frame rate, 0 when unknown.
    static double FrameRate(const AVStream* st);

private:
    int32_t TellContainer(const std::string& path);

    AVFormatContext* m_pCtx = nullptr;
    int m_nVideo = -1, m_nAudio = -1;
    int32_t m_nContainer = 0;
    int64_t m_nFileSize = 0;
};

} // namespace rcl
