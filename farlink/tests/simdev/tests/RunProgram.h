// Runs a program with an argument list (no shell), feeding stdin and collecting stdout.
#pragma once

#include <string>
#include <vector>

namespace simdev_test {

// False when the program could not run or ended with a non-zero status.
bool RunProgram(const std::vector<std::string>& argv, const std::string& input, std::string& output);

} // namespace simdev_test
