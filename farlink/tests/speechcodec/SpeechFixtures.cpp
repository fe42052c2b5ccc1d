/*
 * Loads test material whole from the fixture folder, as raw bytes or as samples built from them,
 * and scores a decoded signal against its reference segment by segment.
 */
#include "SpeechFixtures.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

std::vector<uint8_t> ReadFixture(const std::string& name)
{
    std::ifstream in(std::string(SUITE_FIXTURE_DIR) + "/speechcodec/" + name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::vector<int16_t> ReadFixturePcm(const std::string& name)
{
    const std::vector<uint8_t> b = ReadFixture(name);
    // An odd last byte is dropped: 5 bytes give 2 samples.
    std::vector<int16_t> s(b.size() / 2);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<int16_t>(b[2 * i] | (b[2 * i + 1] << 8));
    return s;
}

double SegmentalSnr(const std::vector<int16_t>& ref, const std::vector<int16_t>& test, size_t segment)
{
    const size_t n = std::min(ref.size(), test.size());
    // Energy floor of one segment: -50 dB of full scale is an amplitude of about 103.6, squared
    // and taken once for each sample.
    const double quiet = segment * std::pow(32768.0 * std::pow(10.0, -50.0 / 20.0), 2);
    double total = 0;
    int counted = 0;
    for (size_t at = 0; at + segment <= n; at += segment) {
        double sig = 0, err = 0;
        for (size_t i = at; i < at + segment; ++i) {
            sig += static_cast<double>(ref[i]) * ref[i];
            const double e = static_cast<double>(test[i]) - ref[i];
            err += e * e;
        }
        if (sig < quiet)
            continue;
        // The floor under err keeps an exact copy from dividing by zero; it then scores 40 dB.
        const double snr = 10 * std::log10(sig / std::max(err, 1e-3));
        total += std::clamp(snr, -10.0, 40.0);
        ++counted;
    }
    return counted ? total / counted : 0;
}
