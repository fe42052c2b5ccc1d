#include "AmrRef.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
extern "C" {
#include <opencore-amrnb/interf_dec.h>
#include <opencore-amrnb/interf_enc.h>
}

std::vector<int16_t> ReadFixturePcm(const std::string& name)
{
    const char* dir = std::getenv("SUITE_FIXTURE_DIR");
    std::string path = std::string(dir ? dir : SUITE_FIXTURE_DIR) + "/amrnb/" + name;
    std::vector<int16_t> pcm;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        int16_t buf[1024];
        size_t n;
        while ((n = std::fread(buf, 2, 1024, f)) > 0)
            pcm.insert(pcm.end(), buf, buf + n);
        std::fclose(f);
    }
    return pcm;
}

Frames RefEncode(const std::vector<int16_t>& pcm, int mode, bool dtx, int switchEvery)
{
    Frames frames;
    void* enc = Encoder_Interface_init(dtx ? 1 : 0);
    for (size_t off = 0; off + 160 <= pcm.size(); off += 160) {
        // The encoder works on its input in place.
        int16_t speech[160];
        std::memcpy(speech, &pcm[off], sizeof(speech));
        int m = mode;
        if (switchEvery > 0)
            m = (mode + 3 * static_cast<int>(frames.size() / switchEvery)) % 8;
        unsigned char out[64];
        const int n = Encoder_Interface_Encode(enc, static_cast<Mode>(m), speech, out, 0);
        frames.emplace_back(out, out + (n > 0 ? n : 0));
    }
    Encoder_Interface_exit(enc);
    return frames;
}

std::vector<int16_t> RefDecode(const Frames& frames)
{
    std::vector<int16_t> pcm;
    void* dec = Decoder_Interface_init();
    for (const auto& f : frames) {
        int16_t out[160];
        Decoder_Interface_Decode(dec, f.data(), out, 0);
        pcm.insert(pcm.end(), out, out + 160);
    }
    Decoder_Interface_exit(dec);
    return pcm;
}
