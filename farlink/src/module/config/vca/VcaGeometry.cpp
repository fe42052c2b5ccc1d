// The analysis geometry blocks: polygon, line, calibration point, size filter
// and the 64-flag set.
#include "module/config/vca/VcaBlocks.h"
#include "module/config/vca/VcaCfg.h"

// The event parameter tables nest the same kVcaPolygon, so a change to that record reaches the
// rules as well.
int ConvertPolygon(uint8_t* wire44, uint8_t* api84, int direction)
{
    return RunFields(kVcaPolygon, wire44, api84, direction);
}

int ConvertLine(uint8_t* wire8, uint8_t* api16, int direction)
{
    return RunFields(kVcaLine, wire8, api16, direction);
}

// A segment has the same layout as a line, two points in one record, and so does the point pair
// below.
int ConvertLineSegment(uint8_t* wire8, uint8_t* api16, int direction)
{
    return ConvertLine(wire8, api16, direction);
}

int ConvertPointPair(uint8_t* wire8, uint8_t* api16, int direction)
{
    return ConvertLine(wire8, api16, direction);
}

int ConvertCalibPoint(uint8_t* wire16, uint8_t* api24, int direction)
{
    return RunFields(kVcaCalibPoint, wire16, api24, direction);
}

// -1 as soon as one rectangle is refused (error 17).
int ConvertSizeFilter(uint8_t* wire20, uint8_t* api36, int direction)
{
    return RunFields(kVcaSizeFilter, wire20, api36, direction);
}

// Flag i is bit i % 8 of byte i / 8, lowest bit first: flag 10 is bit 2 of byte 1, mask 0x04.
void ConvertVcaFlagSet(uint8_t* wire8, uint8_t* api64, int direction)
{
    if (direction == CONV_WIRE_TO_API) {
        for (int i = 0; i < 64; ++i) {
            api64[i] = (wire8[i / 8] >> (i % 8)) & 1;
        }
        return;
    }
    // The loop below only sets bits, so old ones must be cleared first.
    for (int i = 0; i < 8; ++i) {
        wire8[i] = 0;
    }
    for (int i = 0; i < 64; ++i) {
        // Only the lowest bit of a caller's byte counts: 1 and 3 set the flag, 2 does not.
        wire8[i / 8] |= uint8_t((api64[i] & 1) << (i % 8));
    }
}
