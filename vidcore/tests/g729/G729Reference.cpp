#include "G729Reference.h"

#include "audiodec/g729/G729ABDec.h"

extern "C" {
#include <bcg729/decoder.h>
#include <bcg729/encoder.h>
}

#include <fstream>
#include <iterator>
#include <stdexcept>

std::vector<int16_t> ReadFixturePcm(const std::string& name)
{
    std::ifstream in(std::string(SUITE_FIXTURE_DIR) + "/g729/" + name, std::ios::binary);
    const std::vector<uint8_t> b(std::istreambuf_iterator<char>(in), {});
    std::vector<int16_t> s(b.size() / 2);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<int16_t>(b[2 * i] | (b[2 * i + 1] << 8));
    return s;
}

std::vector<CodedFrame> EncodeReference(const std::vector<int16_t>& pcm, bool vad)
{
    bcg729EncoderChannelContextStruct* enc = initBcg729EncoderChannel(vad ? 1 : 0);
    std::vector<CodedFrame> out;
    for (size_t at = 0; at + 80 <= pcm.size(); at += 80) {
        uint8_t bits[10] = {};
        uint8_t len = 0;
        bcg729Encoder(enc, pcm.data() + at, bits, &len);
        out.push_back(CodedFrame{std::vector<uint8_t>(bits, bits + len)});
    }
    closeBcg729EncoderChannel(enc);
    return out;
}

std::vector<int16_t> DecodeReference(const std::vector<CodedFrame>& frames)
{
    bcg729DecoderChannelContextStruct* dec = initBcg729DecoderChannel();
    std::vector<int16_t> out;
    for (const CodedFrame& f : frames) {
        int16_t pcm[80];
        const size_t n = f.payload.size();
        if (n == 10 || n == 2)
            bcg729Decoder(dec, f.payload.data(), static_cast<uint8_t>(n), 0, n == 2, 0, pcm);
        else
            bcg729Decoder(dec, nullptr, 0, 1, 1, 0, pcm);
        out.insert(out.end(), pcm, pcm + 80);
    }
    closeBcg729DecoderChannel(dec);
    return out;
}

std::vector<uint8_t> Frame(const std::vector<CodedFrame>& frames)
{
    std::vector<uint8_t> s;
    for (const CodedFrame& f : frames) {
        s.push_back(0x21);
        s.push_back(0x6B);
        s.push_back(static_cast<uint8_t>(f.payload.size()));
        s.insert(s.end(), f.payload.begin(), f.payload.end());
    }
    return s;
}

OurDecoder::OurDecoder()
{
    AUDIODEC_PARAM p{};
    AUDIODEC_MEMTAB mt{};
    if (G729ABDEC_GetMemSize(&p, &mt) != 1 || mt.nSize != sizeof block)
        throw std::runtime_error("G729ABDEC_GetMemSize");
    mt.pBase = block;
    if (G729ABDEC_Create(&p, &mt, &handle) != 1)
        throw std::runtime_error("G729ABDEC_Create");
}

uint32_t OurDecoder::Call(const uint8_t* in, uint32_t len, int16_t* out, uint32_t* consumed, uint32_t* produced)
{
    AUDIODEC_IO io{};
    io.pInput = in;
    io.pOutput = out;
    io.nInputLen = len;
    io.nConsumed = 0xdeadbeef;
    io.nProduced = 0xdeadbeef;
    const uint32_t r = G729ABDEC_Decode(handle, &io);
    *consumed = io.nConsumed;
    *produced = io.nProduced;
    return r;
}

std::vector<int16_t> OurDecoder::DecodeAll(const std::vector<uint8_t>& stream)
{
    std::vector<int16_t> out;
    size_t at = 0;
    int16_t pcm[80];
    while (at < stream.size()) {
        uint32_t used = 0, made = 0;
        if (Call(stream.data() + at, static_cast<uint32_t>(stream.size() - at), pcm, &used, &made) != 1)
            break;
        out.insert(out.end(), pcm, pcm + made / 2);
        at += used;
    }
    return out;
}
