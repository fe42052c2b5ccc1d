#pragma once
// One audio stream decoded, resampled and mixed down to one channel, cut into
// the encoder's frames and encoded.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libswresample/swresample.h>
}
#include <cstdint>
#include <memory>
#include <vector>

#include "PacketSink.h"
#include "ConversionTarget.h"

namespace rcl {

class G7221Decoder;
class G7221Encoder;

class AudioTranscoder {
public:
    AudioTranscoder();
    ~AudioTranscoder();
    AudioTranscoder(const AudioTranscoder&) = delete;
    AudioTranscoder& operator=(const AudioTranscoder&) = delete;

    int32_t Open(AVStream* in, int64_t offset, const ConversionTarget& t, AVFormatContext* oc);
    AVStream* OutStream() const { return m_pOut; }
    void SetSink(PacketSink sink) { m_sink = std::move(sink); }
    int Feed(const AVPacket* pkt);
    int Finish();

private:
    int Decoded(AVFrame* f);
    void Start(int64_t ts);
    int32_t OpenEncoder(const ConversionTarget& t, AVFormatContext* oc);
    int EncodeG7221(int samples);
    int Push(const uint8_t** data, int samples);
    int EncodeFrames(bool last);
    int Drain();

    AVStream* m_pIn = nullptr;
    AVStream* m_pOut = nullptr;
    AVCodecContext* m_pDec = nullptr;
    AVCodecContext* m_pEnc = nullptr;
    SwrContext* m_pSwr = nullptr;
    AVAudioFifo* m_pFifo = nullptr;
    AVFrame* m_pDecoded = nullptr;
    AVFrame* m_pFrame = nullptr;
    AVPacket* m_pPkt = nullptr;
    // G.722.1 goes through the engine's decoder and the speech-codec
    // encoder in place of libavcodec's.
    std::unique_ptr<G7221Decoder> m_pG7221Dec;
    std::unique_ptr<G7221Encoder> m_pG7221Enc;
    std::vector<int16_t> m_pcm;
    std::vector<uint8_t> m_coded;
    AVSampleFormat m_encFormat = AV_SAMPLE_FMT_S16;
    int m_nRate = 0;
    AVRational m_encTb{1, 1};
    PacketSink m_sink;
    int64_t m_nOffset = 0;
    int m_nFrameSize = 1024;
    // The output in whole frames of this many samples (0: as the encoder
    // takes it), the last one filled with silence; and the samples so far.
    int m_nWholeFrame = 0;
    int64_t m_nEncoded = 0;
    bool m_bStarted = false;
    int64_t m_nNextPts = 0;
};

} // namespace rcl
