// A recording stand-in for the engine's port functions, linked into the
// control-layer tests in place of the engine: every call is logged with its
// arguments, and the answers can be set.
#pragma once
#include <string>
#include <vector>

#include "VcxApi.h"

struct FakeCall {
  std::string fn;
  std::vector<double> args;  // numbers in call order (ports, sub-ports, types, floats)
  std::string bytes;         // texts and key bytes
  tagFECParam param{};       // the record passed to FEC_SetParam
};

namespace fakevcx {

void Reset();
std::vector<FakeCall> Calls();
std::vector<FakeCall> CallsOf(const std::string& fn);
std::vector<std::string> Names();
size_t Count(const std::string& fn);

// Makes calls of fn fail (return 0 or -1).
void Fail(const std::string& fn, bool fail = true);
void SetPictureSize(int width, int height);
void SetValue(const std::string& fn, int value);  // GetFileTime and the other getters
void SetPictureBytes(const std::string& bytes);   // what GetBMP / GetJPEG return
void SetPTZPortAt(int subPort);                   // GetCurrentPTZPort's answer, -1 none

// The engine's idea of a sub-port: its last position, zoom and colour.
bool SubPort(int subPort, tagFECParam* out, int* place, int* correct);

constexpr int kPort = 7;
constexpr int kLastError = 42;

}  // namespace fakevcx
