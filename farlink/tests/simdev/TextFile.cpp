/*
 * Splits text into numbered lists of words, leaving out lines without any. ReadTextLines loads a
 * whole file and passes it to SplitTextLines.
 */
#include "TextFile.h"

#include <fstream>
#include <sstream>

namespace simdev {

std::vector<TextLine> SplitTextLines(const std::string& text)
{
    std::vector<TextLine> lines;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        // Blank and comment lines count too, so number stays the line's place in the text.
        ++number;
        size_t hash = line.find('#');
        // The cut falls at the first '#', even inside a word: "a#b c" leaves "a".
        if (hash != std::string::npos)
            line.resize(hash);
        std::istringstream words(line);
        TextLine t;
        t.number = number;
        std::string w;
        while (words >> w)
            t.words.push_back(w);
        if (!t.words.empty())
            lines.push_back(t);
    }
    return lines;
}

bool ReadTextLines(const std::string& path, std::vector<TextLine>& out, std::string& error)
{
    std::ifstream f(path);
    if (!f) {
        error = "cannot open " + path;
        return false;
    }
    std::stringstream ss;
    ss << f.rdbuf();
    out = SplitTextLines(ss.str());
    return true;
}

} // namespace simdev
