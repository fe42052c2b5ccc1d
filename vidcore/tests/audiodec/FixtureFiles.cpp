#include "FixtureFiles.h"

#include <cstring>
#include <fstream>
#include <iterator>

std::string FixturePath(const std::string& name) { return std::string(SUITE_FIXTURE_DIR) + "/audiodec/" + name; }

std::vector<uint8_t> ReadBytes(const std::string& name)
{
    std::ifstream in(FixturePath(name), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::vector<int16_t> ReadPcm(const std::string& name)
{
    const std::vector<uint8_t> b = ReadBytes(name);
    std::vector<int16_t> s(b.size() / 2);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<int16_t>(b[2 * i] | (b[2 * i + 1] << 8));
    return s;
}
