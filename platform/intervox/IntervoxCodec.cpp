/*
 * Turns 16 kHz capture blocks into wire frames and wire frames back into PCM, with an encoder and
 * a decoder class per speech codec behind the two Create functions. The 8 kHz encoders first run
 * the block through their own Decimator, while the wideband one hands it to the codec unchanged.
 * Encoders carry filter or codec state from call to call, so each stream needs its own object and
 * its blocks in order. Codecs that need working memory ask for its size, allocate it and then
 * create a handle; if that fails, Create returns null.
 */
#include "IntervoxCodec.h"

#include <cmath>
#include <cstring>

#include "Intervox.h"
#include "IntervoxAvCodec.h"
#include "audiodec/g711/G711Dec.h"
#include "speechcodec/G7221Codec.h"
#include "speechcodec/G726Codec.h"

namespace intervox {

namespace {

constexpr size_t kBlockSamples = kCaptureBlockBytes / 2;  // 640 at 16 kHz
constexpr size_t kHalfSamples = kBlockSamples / 2;        // 320 at 8 kHz

// 16 kHz to 8 kHz: a windowed-sinc low-pass below 3.6 kHz, then every second
// sample. The filter's history runs across blocks.
class Decimator {
public:
    // Computes 31 Hamming-windowed taps, symmetric around index 15. There n is 0 and the quotient
    // would be 0/0, so its limit 2 * fc is used, here 2 * 0.225 = 0.45.
    Decimator()
    {
        const double fc = 3600.0 / kCaptureRate;
        double sum = 0;
        for (int i = 0; i < kTaps; ++i) {
            const double n = i - (kTaps - 1) / 2.0;
            const double sinc = n == 0 ? 2 * fc : std::sin(2 * M_PI * fc * n) / (M_PI * n);
            const double window = 0.54 - 0.46 * std::cos(2 * M_PI * i / (kTaps - 1));
            m_taps[i] = sinc * window;
            sum += m_taps[i];
        }
        // Makes the taps add up to 1, so that a constant input keeps its level.
        for (double& t : m_taps) {
            t /= sum;
        }
    }
    void Run(const int16_t* in, int16_t* out)
    {
        // The new block goes behind the 30 samples kept from the previous one; the first block
        // finds zeros there.
        std::memcpy(m_buf + kTaps - 1, in, kBlockSamples * sizeof(int16_t));
        for (size_t o = 0; o < kHalfSamples; ++o) {
            // Output o covers buffer positions 2o + 1 to 2o + 31. For o = 319 that ends at 669,
            // the last element of the buffer.
            const int16_t* x = m_buf + 2 * o + 1;
            double acc = 0;
            for (int i = 0; i < kTaps; ++i) {
                acc += m_taps[i] * x[i];
            }
            const long v = std::lround(acc);
            // Negative taps can push loud input past full scale; a sum of 33000 becomes 32767
            // instead of wrapping in the cast.
            out[o] = static_cast<int16_t>(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
        }
        std::memmove(m_buf, m_buf + kBlockSamples, (kTaps - 1) * sizeof(int16_t));
    }

private:
    static constexpr int kTaps = 31;
    double m_taps[kTaps];
    int16_t m_buf[kBlockSamples + kTaps - 1] = {};
};

// One block gives 320 narrowband samples and so two frames of 160 bytes, one byte a sample. Both
// are built in the same local buffer, so a receiver that keeps the bytes has to copy them.
class G711Encoder : public FrameEncoder {
public:
    explicit G711Encoder(bool alaw) : m_alaw(alaw) {}
    bool Encode(const int16_t* block, Emit emit) override
    {
        int16_t narrow[kHalfSamples];
        m_decimator.Run(block, narrow);
        uint8_t frame[160];
        for (size_t f = 0; f < kHalfSamples / 160; ++f) {
            for (size_t i = 0; i < 160; ++i) {
                const int16_t s = narrow[f * 160 + i];
                frame[i] = m_alaw ? G711_LinearToAlaw(s) : G711_LinearToUlaw(s);
            }
            emit(frame, sizeof frame);
        }
        return true;
    }

private:
    bool m_alaw;
    Decimator m_decimator;
};

class G711Decoder : public FrameDecoder {
public:
    explicit G711Decoder(bool alaw) : m_alaw(alaw) {}
    // Accepts any length, as each byte stands alone as one sample; an empty frame is refused.
    bool Decode(const uint8_t* frame, size_t length, std::vector<int16_t>& pcm) override
    {
        for (size_t i = 0; i < length; ++i) {
            pcm.push_back(m_alaw ? G711_AlawToLinear(frame[i]) : G711_UlawToLinear(frame[i]));
        }
        return length > 0;
    }

private:
    bool m_alaw;
};

// G.722.1 at 16000 bit/s: two 40-byte frames a capture block.
class WidebandEncoder : public FrameEncoder {
public:
    // The size must be queried before the memory is allocated and the handle created. m_mem is not
    // resized afterwards, so the pointer given to the codec stays valid for the object's life.
    WidebandEncoder()
    {
        G7221_PARAM p{};
        G7221_GetEncMemSize(&p);
        m_mem.resize(static_cast<size_t>(p.nMemSize));
        p.nBitRate = 16000;
        p.pMem = m_mem.data();
        m_handle = G7221_EncCreate(&p);
    }
    bool Ok() const { return m_handle != nullptr; }
    bool Encode(const int16_t* block, Emit emit) override
    {
        uint8_t code[80];
        int32_t length = 0;
        // 40 ms at 16000 bit/s is 640 bits, so any length other than 80 bytes counts as a failure
        // and nothing is emitted.
        if (G7221_Encode(m_handle, block, static_cast<int32_t>(kCaptureBlockBytes), code, &length) != 1 ||
            length != 80) {
            return false;
        }
        emit(code, 80);
        return true;
    }

private:
    std::vector<uint8_t> m_mem;
    void* m_handle = nullptr;
};

class WidebandDecoder : public FrameDecoder {
public:
    WidebandDecoder()
    {
        G7221_PARAM p{};
        G7221_GetDecMemSize(&p);
        m_mem.resize(static_cast<size_t>(p.nMemSize));
        p.nBitRate = 16000;
        p.pMem = m_mem.data();
        m_handle = G7221_DecCreate(&p);
    }
    bool Ok() const { return m_handle != nullptr; }
    bool Decode(const uint8_t* frame, size_t length, std::vector<int16_t>& pcm) override
    {
        // Works in whole 40-byte frames of 320 samples: 80 bytes append 640 samples, a tail
        // shorter than 40 is ignored, and less than one frame is refused.
        const size_t frames = length / 40;
        if (frames == 0) {
            return false;
        }
        const size_t at = pcm.size();
        // Growing the vector may move its storage, so the output pointer is taken after the
        // resize.
        pcm.resize(at + frames * 320);
        G7221_Decode(m_handle, frame, static_cast<int32_t>(frames * 40), pcm.data() + at, nullptr);
        return true;
    }

private:
    std::vector<uint8_t> m_mem;
    void* m_handle = nullptr;
};

// A block of the queried size at the codec's alignment.
struct AlignedBlock {
    // Allocates align spare bytes and rounds the start up to the next multiple of align, which
    // must not be 0. With address 1003 and align 16, data is 1008. It points into mem, so the
    // block has to stay where it is while a codec uses it.
    explicit AlignedBlock(uint32_t size, uint32_t align) : mem(size + align)
    {
        const uintptr_t p = reinterpret_cast<uintptr_t>(mem.data());
        data = reinterpret_cast<void*>((p + align - 1) / align * align);
        this->size = size;
    }
    std::vector<uint8_t> mem;
    void* data;
    uint32_t size;
};

class G726Encoder : public FrameEncoder {
public:
    G726Encoder()
    {
        G726_MEMTAB t{};
        G726_GetEncMemSize(nullptr, &t);
        m_block.reset(new AlignedBlock(t.nSize, t.nAlign));
        t.pMem = m_block->data;
        const G726_ENC_PARAM p{8000, 1, 16000};
        m_ok = G726_EncCreate(&p, &t, &m_handle) == G726_OK;
    }
    bool Ok() const { return m_ok; }
    bool Encode(const int16_t* block, Emit emit) override
    {
        int16_t narrow[kHalfSamples];
        m_decimator.Run(block, narrow);
        uint8_t code[80];
        // 320 samples at 2 bits each fill the 80 bytes of code. The reset flag is raised until a
        // call succeeds, so a failed first block leaves it set for the next.
        G726_ENC_PROC proc{narrow, code, 0, m_reset ? 1u : 0u};
        if (G726_Encode(m_handle, &proc) != G726_OK || proc.nOutputLen != 80) {
            return false;
        }
        m_reset = false;
        emit(code, 80);
        return true;
    }

private:
    std::unique_ptr<AlignedBlock> m_block;
    void* m_handle = nullptr;
    bool m_ok = false;
    bool m_reset = true;
    Decimator m_decimator;
};

class G726Decoder : public FrameDecoder {
public:
    G726Decoder()
    {
        G726_MEMTAB t{};
        G726_GetDecMemSize(nullptr, &t);
        m_block.reset(new AlignedBlock(t.nSize, t.nAlign));
        t.pMem = m_block->data;
        const int32_t rate = 16000;
        m_ok = G726_DecCreate(&rate, &t, &m_handle) == G726_OK;
    }
    bool Ok() const { return m_ok; }
    bool Decode(const uint8_t* frame, size_t length, std::vector<int16_t>& pcm) override
    {
        bool any = false;
        // Decodes each whole 80-byte piece to 320 samples and ignores a shorter tail. If a later
        // piece fails, the samples of the earlier ones remain in pcm although the result is false.
        for (size_t at = 0; at + 80 <= length; at += 80) {
            int16_t out[320];
            G726_DEC_PROC proc{};
            proc.pInput = frame + at;
            proc.pOutput = out;
            proc.nInputLen = 80;
            proc.nReset = m_reset ? 1u : 0u;
            if (G726_Decode(m_handle, &proc) != G726_OK) {
                return false;
            }
            m_reset = false;
            pcm.insert(pcm.end(), out, out + 320);
            any = true;
        }
        return any;
    }

private:
    std::unique_ptr<AlignedBlock> m_block;
    void* m_handle = nullptr;
    bool m_ok = false;
    bool m_reset = true;
};

// Turns a codec whose constructor could not create its handle into null, so callers of Create have
// one failure to test for.
template <typename T>
std::unique_ptr<T> IfOk(std::unique_ptr<T> codec)
{
    return codec->Ok() ? std::move(codec) : nullptr;
}

}  // namespace

bool TypeKnown(int32_t type) { return TypeSampleRate(type) != 0; }

uint32_t TypeSampleRate(int32_t type)
{
    switch (type) {
    case INTERVOX_TYPE_ALAW:
    case INTERVOX_TYPE_ULAW:
    case INTERVOX_TYPE_G726:
        return 8000;
    case INTERVOX_TYPE_G7221:
    case INTERVOX_TYPE_MP2:
    case INTERVOX_TYPE_AAC16K:
        return 16000;
    case INTERVOX_TYPE_AAC32K:
        return 32000;
    default:
        return 0;
    }
}

// The G.711 encoders have no handle to create, so they skip the IfOk check that the other speech
// codecs go through.
std::unique_ptr<FrameEncoder> FrameEncoder::Create(int32_t type)
{
    switch (type) {
    case INTERVOX_TYPE_ALAW: return std::unique_ptr<FrameEncoder>(new G711Encoder(true));
    case INTERVOX_TYPE_ULAW: return std::unique_ptr<FrameEncoder>(new G711Encoder(false));
    case INTERVOX_TYPE_G7221: return IfOk(std::unique_ptr<WidebandEncoder>(new WidebandEncoder()));
    case INTERVOX_TYPE_G726: return IfOk(std::unique_ptr<G726Encoder>(new G726Encoder()));
    case INTERVOX_TYPE_MP2:
    case INTERVOX_TYPE_AAC32K:
    case INTERVOX_TYPE_AAC16K: return CreateAvEncoder(type);
    default: return nullptr;
    }
}

std::unique_ptr<FrameDecoder> FrameDecoder::Create(int32_t type)
{
    switch (type) {
    case INTERVOX_TYPE_ALAW: return std::unique_ptr<FrameDecoder>(new G711Decoder(true));
    case INTERVOX_TYPE_ULAW: return std::unique_ptr<FrameDecoder>(new G711Decoder(false));
    case INTERVOX_TYPE_G7221: return IfOk(std::unique_ptr<WidebandDecoder>(new WidebandDecoder()));
    case INTERVOX_TYPE_G726: return IfOk(std::unique_ptr<G726Decoder>(new G726Decoder()));
    case INTERVOX_TYPE_MP2:
    case INTERVOX_TYPE_AAC32K:
    case INTERVOX_TYPE_AAC16K: return CreateAvDecoder(type);
    default: return nullptr;
    }
}

}  // namespace intervox
