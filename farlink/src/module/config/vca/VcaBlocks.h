// The geometry block descriptors, for the records that embed them. Each unit
// holds its own copy: a nested descriptor needs its block as a constant.
#pragma once

#include "module/config/engine/FieldKinds.h"
#include "module/config/vca/VcaCfg.h"

// All ten points are carried whatever the count says.
static constexpr FieldDesc kVcaPolygonFields[] = {
    fld::U32(0, 0),
    fld::Repeat(fld::PointF(4, 4), 10, 4, 8),
};
static constexpr FieldDesc kVcaLineFields[] = {
    fld::Repeat(fld::PointF(0, 0), 2, 4, 8),
};
static constexpr FieldDesc kVcaCalibFields[] = {
    fld::Byte(0, 0),
    fld::PointF(4, 4),
    fld::PointF(8, 12),
    fld::Milli32(12, 20),
};
static constexpr FieldDesc kVcaSizeFilterFields[] = {
    fld::Byte(0, 0),
    fld::Byte(1, 1),
    fld::RectF(4, 4),
    fld::RectF(12, 20),
};

static FLK_RECORD(kVcaPolygon, kVcaPolygonFields, kVcaPolygonWire, kVcaPolygonApi, 0, 0);
static FLK_RECORD(kVcaLine, kVcaLineFields, kVcaLineWire, kVcaLineApi, 0, 0);
static FLK_RECORD(kVcaCalibPoint, kVcaCalibFields, kVcaCalibWire, kVcaCalibApi, 0, 0);
static FLK_RECORD(kVcaSizeFilter, kVcaSizeFilterFields, kVcaSizeFilterWire, kVcaSizeFilterApi, 0, 0);

