// The rows the units still answer with 23 because what converts or sizes them
// is not built. Each unit lists its own marks (a count row waiting for its
// record or sizing, a condition whose item converter is not there, an analysis
// row without its record converter, a camera remote-control row whose
// converter the unit cannot reach); the chain listing gathers them here.
#pragma once

#include <cstdint>
#include <vector>

struct PendingRow {
    uint32_t command;   // the API command
    const char* what;   // what the row waits for
};

void ListPendingCountRows(std::vector<PendingRow>* out);
void ListPendingConditions(std::vector<PendingRow>* out);
void ListPendingVcaRows(std::vector<PendingRow>* out);
void ListPendingIpcRows(std::vector<PendingRow>* out);

// All of them, in that order.
std::vector<PendingRow> ListPendingRows();
