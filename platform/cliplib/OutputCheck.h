// The check of a written copy: read back through libavformat, it must hold
// as many pictures as were written, at the same times (none repeated, none
// missing), and as much sound.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// videoTimes: the pictures' presentation times in microseconds as written;
// audioUs: the span of the sound written (0 for none); withTimes false for a container without time stamps (a raw stream), where
// only the pictures are counted.
bool CheckWrittenCopy(const std::string& path, const std::vector<int64_t>& videoTimes, int64_t audioUs,
                      bool withTimes);
