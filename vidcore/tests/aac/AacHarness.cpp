#include "AacHarness.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

std::vector<uint8_t> ReadFixture(const std::string& name)
{
    std::ifstream in(std::string(SUITE_FIXTURE_DIR) + "/aac/" + name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::vector<int16_t> ReadFixturePcm(const std::string& name)
{
    const std::vector<uint8_t> b = ReadFixture(name);
    std::vector<int16_t> s(b.size() / 2);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<int16_t>(b[2 * i] | (b[2 * i + 1] << 8));
    return s;
}

std::vector<std::vector<uint8_t>> SplitAdts(const std::vector<uint8_t>& s)
{
    std::vector<std::vector<uint8_t>> frames;
    size_t at = 0;
    while (at + 7 <= s.size()) {
        const size_t len = ((s[at + 3] & 3u) << 11) | (s[at + 4] << 3) | (s[at + 5] >> 5);
        if (len < 7 || at + len > s.size())
            break;
        frames.emplace_back(s.begin() + long(at), s.begin() + long(at + len));
        at += len;
    }
    return frames;
}

AacInstance::AacInstance() : m_out(4096)
{
    AUDIODEC_PARAM param{};
    AUDIODEC_MEMTAB mem{};
    AACDEC_GetMemSize(&param, &mem);
    if (posix_memalign(&m_block, mem.nAlignment, mem.nSize) != 0)
        m_block = nullptr;
    mem.pBase = m_block;
    AACDEC_Create(&param, &mem, &m_handle);
}

AacInstance::~AacInstance() { std::free(m_block); }

uint32_t AacInstance::Decode(const uint8_t* data, size_t len, AUDIODEC_IO& io)
{
    io = AUDIODEC_IO{};
    io.pInput = data;
    io.nInputLen = uint32_t(len);
    io.pOutput = m_out.data();
    return AACDEC_Decode(m_handle, &io);
}

uint32_t AacInstance::DecodeFrame(const std::vector<uint8_t>& frame, std::vector<int16_t>& pcm, int* calls)
{
    std::vector<int16_t> out(4096);
    AUDIODEC_IO io{};
    uint32_t consumed = 0;
    uint32_t r = AUDIODEC_OK;
    if (calls)
        *calls = 0;
    while (consumed < frame.size()) {
        io.pInput = frame.data() + consumed;
        io.nInputLen = uint32_t(frame.size() - consumed);
        io.pOutput = out.data();
        r = AACDEC_Decode(m_handle, &io);
        if (calls)
            ++*calls;
        if (r != AUDIODEC_OK)
            break;
        pcm.insert(pcm.end(), out.begin(), out.begin() + io.nProduced / 2);
        consumed += io.nConsumed;
    }
    return r;
}

PcmDiff Compare(const std::vector<int16_t>& a, const std::vector<int16_t>& b)
{
    PcmDiff d;
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    double sum = 0;
    for (size_t i = 0; i < n; ++i) {
        const int e = std::abs(int(a[i]) - int(b[i]));
        sum += double(e) * e;
        if (e > d.peak)
            d.peak = e;
    }
    d.rms = n ? std::sqrt(sum / double(n)) : 0;
    return d;
}

std::vector<uint8_t> AdtsHeader(int profile, int sfIndex, int channelConfig, size_t frameLength, int rawBlocks,
                                bool protection, int layer)
{
    BitWriter w;
    w.Put(0xFFF, 12);
    w.Put(0, 1);  // MPEG-4
    w.Put(uint32_t(layer), 2);
    w.Put(protection ? 0 : 1, 1);
    w.Put(uint32_t(profile), 2);
    w.Put(uint32_t(sfIndex), 4);
    w.Put(0, 1);
    w.Put(uint32_t(channelConfig), 3);
    w.Put(0, 4);
    w.Put(uint32_t(frameLength), 13);
    w.Put(0x7FF, 11);
    w.Put(uint32_t(rawBlocks - 1), 2);
    if (protection) {
        for (int i = 1; i < rawBlocks; ++i)
            w.Put(0x1234, 16);
        w.Put(0xBEEF, 16);
    }
    return w.Data();
}

std::vector<uint8_t> RawBlock(const std::vector<uint8_t>& frame)
{
    return std::vector<uint8_t>(frame.begin() + 7, frame.end());
}
