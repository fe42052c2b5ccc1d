#include "AmrRef.h"
#include <cstdio>
#include <cstdlib>
extern "C" {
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

std::vector<std::vector<uint8_t>> RefEncode(const std::vector<int16_t>& pcm, int mode, bool dtx)
{
    std::vector<std::vector<uint8_t>> frames;
    void* enc = Encoder_Interface_init(dtx ? 1 : 0);
    for (size_t off = 0; off + 160 <= pcm.size(); off += 160) {
        unsigned char out[64];
        const int n = Encoder_Interface_Encode(enc, static_cast<Mode>(mode), &pcm[off], out, 0);
        frames.emplace_back(out, out + (n > 0 ? n : 0));
    }
    Encoder_Interface_exit(enc);
    return frames;
}
