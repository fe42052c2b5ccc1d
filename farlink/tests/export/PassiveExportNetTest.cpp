// Passive decode and transcode sessions through the exports.
#include "ExportTestSupport.h"
#include "FlkMatrixDecode.h"
