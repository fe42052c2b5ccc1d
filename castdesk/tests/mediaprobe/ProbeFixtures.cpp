/*
 * Locates fixtures and temporary files, moves their bytes, and turns recorded ffprobe text into a
 * key/value map that tests query by stream. ReadFfprobe fills the map, and the stream lookups
 * build flat keys such as streams_stream_0_width and go through Get. A missing key therefore ends
 * up as an empty string, or as -1 from Number, instead of an error.
 */
#include "ProbeFixtures.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace probetest {

std::string FixtureDir() {
    // The environment variable wins over the folder compiled in, so a built test can be pointed at
    // another fixture tree.
    const char* dir = getenv("SUITE_FIXTURE_DIR");
    return std::string(dir ? dir : SUITE_FIXTURE_DIR) + "/mediaprobe";
}

std::string Fixture(const std::string& name) { return FixtureDir() + "/" + name; }

Bytes ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const Bytes& data) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

std::string TempPath(const std::string& name) {
    const char* tmp = getenv("TMPDIR");
    return std::string(tmp ? tmp : "/tmp") + "/mediaprobe_" + std::to_string(getpid()) + "_" + name;
}

std::string FfprobeReading::Get(const std::string& key) const {
    auto it = values.find(key);
    return it == values.end() ? std::string() : it->second;
}

long FfprobeReading::Number(const std::string& key) const {
    const std::string v = Get(key);
    // Only a missing or empty value gives -1; text without leading digits, such as "N/A", gives 0.
    return v.empty() ? -1 : strtol(v.c_str(), nullptr, 10);
}

int FfprobeReading::StreamOf(const std::string& kind) const {
    for (int i = 0; i < 8; ++i)
        if (Stream(i, "codec_type") == kind) return i;
    return -1;
}

std::string FfprobeReading::Stream(int index, const std::string& field) const {
    return Get("streams_stream_" + std::to_string(index) + "_" + field);
}

FfprobeReading ReadFfprobe(const std::string& fixture) {
    FfprobeReading r;
    std::ifstream f(Fixture(fixture) + ".probe");
    std::string line;
    while (std::getline(f, line)) {
        // Splits at the first '=', so a value may itself contain that character.
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string value = line.substr(eq + 1);
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        r.values[line.substr(0, eq)] = value;
    }
    return r;
}

std::string RunCommand(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    // A non-zero exit status discards whatever the command had already printed.
    if (pclose(p) != 0) return std::string();
    return out;
}

}  // namespace probetest
