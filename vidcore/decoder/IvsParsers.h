// Parsers of the intelligent-analysis records that analysing cameras send
// beside the video. Each fills one area of the analysis block; the block's
// layout is fixed (little-endian, 70880 bytes) and the display draws from it.
#pragma once
#include <cstddef>
#include <cstdint>

enum : uint32_t {
    IVS_OK = 1,
    IVS_ERR_NULL = 0x80000000u,
    IVS_ERR_SHORT = 0x80000001u,  // the record ended before its fields
    IVS_FAILED = 0,               // a record too short to hold any field
};

// Areas of the block: offset and size.
enum : size_t {
    IVS_BLOCK_SIZE = 70880,
    IVS_AREA_FLAGS = 0,
    IVS_AREA_TARGETS = 4,
    IVS_SIZE_TARGETS = 848,
    IVS_AREA_ALERT = 852,
    IVS_SIZE_ALERT = 156,
    IVS_AREA_RULES = 1008,
    IVS_SIZE_RULES = 1476,
    IVS_AREA_STATUS = 2484,
    IVS_SIZE_STATUS = 44,
    IVS_AREA_REGION = 2528,
    IVS_SIZE_REGION = 172,
    IVS_AREA_EVENTS = 2700,
    IVS_SIZE_EVENTS = 360,
    IVS_AREA_MOTION = 3060,
    IVS_AREA_POLYGONS = 67084,
    IVS_SIZE_POLYGONS = 1092,
    IVS_AREA_ITEMS = 68176,
    IVS_SIZE_ITEMS = 748,
    IVS_AREA_TEXT = 68924,
    IVS_SIZE_TEXT = 1956,
};
static_assert(IVS_AREA_TEXT + IVS_SIZE_TEXT == IVS_BLOCK_SIZE, "the block ends with the text record");
static_assert(IVS_AREA_POLYGONS + IVS_SIZE_POLYGONS == IVS_AREA_ITEMS, "polygons end where items start");
static_assert(IVS_AREA_ITEMS + IVS_SIZE_ITEMS == IVS_AREA_TEXT, "items end where the text starts");

// Record capacities of the areas.
enum : uint32_t {
    IVS_MAX_TARGETS = 30,
    IVS_MAX_RULES = 8,
    IVS_MAX_EVENTS = 8,
    IVS_MAX_POINTS = 10,
    IVS_MAX_POLYGONS = 8,
    IVS_MAX_ITEMS = 8,
};

struct IVS_INPUT {
    const uint8_t* pData;
    uint32_t nLength;
};

// Classes 3 and 5 (byte forms), by kind: 1, 2, 3, 5, 0x8000.
uint32_t IVS_ParseTargets(uint8_t* area, const IVS_INPUT* in);
uint32_t IVS_ParseAlert(uint8_t* area, const IVS_INPUT* in);
uint32_t IVS_ParseRules(uint8_t* area, const IVS_INPUT* in);
uint32_t IVS_ParseEvents(uint8_t* area, const IVS_INPUT* in);
uint32_t IVS_ParseRegion(uint8_t* area, const IVS_INPUT* in);
// Class 4 (packed forms), by kind: 1, 2, 3, 5.
uint32_t IVS_ParsePackedTargets(uint8_t* area, const IVS_INPUT* in);
uint32_t IVS_ParsePackedStatus(uint8_t* area, const IVS_INPUT* in);
uint32_t IVS_ParsePackedItems(uint8_t* area, const IVS_INPUT* in);
uint32_t IVS_ParsePackedPolygons(uint8_t* area, const IVS_INPUT* in);
