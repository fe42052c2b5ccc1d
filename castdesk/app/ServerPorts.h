// The two server ports of one run, drawn at random from 8000 to 10999.
#pragma once
#include <functional>

constexpr int kPortFirst = 8000;
constexpr int kPortCount = 3000;
// Random draws for each port before one pass over the whole range.
constexpr int kPortDraws = 300;

// Draws the RTSP port, then a different HLS port, each one free by isFree.
// random gives numbers as rand() does. False when no two free ports exist.
bool DrawServerPorts(const std::function<int()>& random, const std::function<bool(int)>& isFree, int* rtspPort,
                     int* hlsPort);

// Draws the ports with the C random generator seeded by the time and stores
// them in the settings. False when the settings are not available or no two
// free ports were found (a debug line says which).
bool ChooseServerPorts();
