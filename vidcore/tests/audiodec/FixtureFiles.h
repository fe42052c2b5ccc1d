#pragma once
#include <cstdint>
#include <string>
#include <vector>

std::string FixturePath(const std::string& name);
std::vector<uint8_t> ReadBytes(const std::string& name);
std::vector<int16_t> ReadPcm(const std::string& name);
