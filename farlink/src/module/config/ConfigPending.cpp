/*
 * Collects the pending rows of four units into one vector, returned by value.
 */
#include "module/config/ConfigPending.h"

std::vector<PendingRow> ListPendingRows()
{
    std::vector<PendingRow> rows;
    ListPendingCountRows(&rows);
    ListPendingConditions(&rows);
    ListPendingVcaRows(&rows);
    ListPendingIpcRows(&rows);
    return rows;
}
