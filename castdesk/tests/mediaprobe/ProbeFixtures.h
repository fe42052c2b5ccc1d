// Test support: the fixture folder, FFmpeg's reading of a fixture, and file helpers.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace probetest {

using Bytes = std::vector<uint8_t>;

std::string FixtureDir();
std::string Fixture(const std::string& name);
Bytes ReadAll(const std::string& path);
void WriteAll(const std::string& path, const Bytes& data);
std::string TempPath(const std::string& name);

// ffprobe -show_streams -show_format, flat form, read from "<file>.probe".
struct FfprobeReading {
    std::map<std::string, std::string> values;
    std::string Get(const std::string& key) const;
    long Number(const std::string& key) const;
    // Index of the first stream of the kind ("video", "audio"), -1 when none.
    int StreamOf(const std::string& kind) const;
    std::string Stream(int index, const std::string& field) const;
};
// ffprobe's own output, kept beside a few fixtures as "<file>.probe".
FfprobeReading ReadFfprobe(const std::string& fixture);
// The same fields read through FFmpeg's libraries in this process (no process start).
FfprobeReading ReadWithFfmpeg(const std::string& path);

// Output of a command, empty on failure.
std::string RunCommand(const std::string& command);

}  // namespace probetest
