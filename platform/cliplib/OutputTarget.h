// The target of a merge or clip: written under a temporary name in the
// target's folder and renamed over the target only when whole, so that a
// stopped or failed run leaves neither a partial file nor a changed one.
#pragma once
#include <string>
#include <vector>

class COutputTarget {
public:
    COutputTarget() = default;
    ~COutputTarget() { Discard(); }
    COutputTarget(const COutputTarget&) = delete;
    COutputTarget& operator=(const COutputTarget&) = delete;

    // False, writing nothing, when the target is a folder, is one of the
    // sources (also through a link or another spelling), or no file can be
    // made in its folder.
    bool Prepare(const std::string& target, const std::vector<std::string>& sources);
    // The name to write to.
    const std::string& TempPath() const { return m_strTemp; }
    // Puts the written file in the target's place.
    bool Commit();
    // Removes what was written; the target stays as it was.
    void Discard();

private:
    std::string m_strTarget, m_strTemp;
};

// True when both paths name one existing file.
bool IsSameExistingFile(const std::string& a, const std::string& b);
