// The line format of profiles, scripts and protocol values: "key value..." per line,
// '#' starts a comment.
#pragma once

#include <string>
#include <vector>

namespace simdev {

struct TextLine {
    int number = 0;
    std::vector<std::string> words;
};

bool ReadTextLines(const std::string& path, std::vector<TextLine>& out, std::string& error);
std::vector<TextLine> SplitTextLines(const std::string& text);

} // namespace simdev
