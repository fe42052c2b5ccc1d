// Reads the vector files the record generator writes: cases of "KEY HEX" lines.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace cfgtest {

// Parses text vector files into named cases and hands them out by name prefix. A "case" line
// starts a case, the following lines add keys with their values, and "end" delivers it. One loader
// reads the disk on each call; the other keeps whole files in memory and filters copies from
// there.
struct VectorCase {
    std::string name;
    std::map<std::string, std::string> values;

    bool Has(const std::string& k) const { return values.count(k) != 0; }
    // A missing key throws std::out_of_range here and in Bytes, so optional keys need Has first.
    const std::string& Text(const std::string& k) const { return values.at(k); }
    std::vector<uint8_t> Bytes(const std::string& k) const
    {
        const std::string& h = values.at(k);
        // Two hex digits make one byte, so "0A01" gives 0x0A, 0x01; an odd last digit is dropped.
        std::vector<uint8_t> out(h.size() / 2);
        for (size_t i = 0; i < out.size(); ++i) {
            out[i] = uint8_t(std::strtoul(h.substr(2 * i, 2).c_str(), nullptr, 16));
        }
        return out;
    }
};

inline std::string VectorDir()
{
    const char* d = std::getenv("SUITE_FIXTURE_DIR");
    return std::string(d != nullptr ? d : SUITE_FIXTURE_DIR) + "/config_vectors";
}

// All cases of one file whose names start with prefix.
inline std::vector<VectorCase> LoadVectors(const std::string& file, const std::string& prefix = "")
{
    std::vector<VectorCase> out;
    std::ifstream in(VectorDir() + "/" + file);
    std::string line;
    VectorCase cur;
    while (std::getline(in, line)) {
        size_t sp = line.find(' ');
        std::string key = line.substr(0, sp);
        // A key with nothing after it is stored with an empty value: Has is true and Bytes gives
        // an empty vector.
        std::string val = sp == std::string::npos ? "" : line.substr(sp + 1);
        if (key == "case") {
            cur = VectorCase{val, {}};
        } else if (key == "end") {
            // An empty prefix matches every name.
            if (cur.name.compare(0, prefix.size(), prefix) == 0) {
                out.push_back(cur);
            }
        } else {
            cur.values[key] = val;
        }
    }
    return out;
}

// The same, with each file read once per process (tests that look up many cases).
inline std::vector<VectorCase> CachedVectors(const std::string& file, const std::string& prefix = "")
{
    static std::map<std::string, std::vector<VectorCase>> cache;
    auto it = cache.find(file);
    if (it == cache.end()) {
        // The file is loaded without a prefix, so that later calls with other prefixes find all
        // its cases in the cache.
        it = cache.emplace(file, LoadVectors(file)).first;
    }
    std::vector<VectorCase> out;
    for (const VectorCase& c : it->second) {
        if (c.name.compare(0, prefix.size(), prefix) == 0) {
            out.push_back(c);
        }
    }
    return out;
}

} // namespace cfgtest
