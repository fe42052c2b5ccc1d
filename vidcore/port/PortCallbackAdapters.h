// The adapters a port registers with the engine: each receives the engine's
// record with the port's record (or a draw slot) as its user value, builds the
// public record and calls the caller's function with the port number.
#pragma once
#include <cstdint>

#include "QdApi.h"
#include "port/PortTable.h"

// 1000 / period in whole frames a second; 25 for an unknown period.
int32_t PortFrameRate(int32_t period);
// For a sound block given to a decode callback, width, height and rate carry
// the channels, the bits per sample and the sample rate.
VCX_FRAME_INFO PortPublicFrame(const QD_FRAME_INFO& frame, bool audioRule);

void PortDisplayAdapter(void* handle, QD_FRAME_INFO* frame, void* user, int32_t region, int32_t reserved);
void PortDisplayExAdapter(void* handle, QD_FRAME_INFO* frame, void* user, int32_t region, int32_t reserved);
void PortDecodeAdapter(void* handle, QD_FRAME_INFO* frame, void* user, int32_t pin);
void PortDecodeExAdapter(void* handle, QD_FRAME_INFO* frame, void* user, int32_t pin);
void PortDrawAdapter(void* slot, void* dc, void* user2, int reserved1, int reserved2);
void PortIVSDrawAdapter(void* user, void* dc, QD_FRAME_INFO* frame, void* user2, int reserved1, int reserved2);
void PortFileIndexAdapter(void* handle, uint32_t result, void* user);
void PortFileEndAdapter(void* handle, void* user, int32_t reserved);
void PortDimensionAdapter(void* handle, void* user, int32_t width, int32_t height, int32_t index);
void PortWatermarkAdapter(void* handle, QD_FRAME_INFO* frame, void* user, int32_t reserved);
void PortEncryptAdapter(void* handle, QD_ENCRYPT_INFO* info, void* user, int32_t reserved);
void PortPreRecordAdapter(void* handle, QD_RECORD_DATA_INFO* info, void* user, int32_t reserved);
