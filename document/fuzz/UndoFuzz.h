#pragma once
// What the fuzz target of the undo records runs on one input, shared with
// the document's own tests, which replay every input that ever broke it:
// an undo data stream (the header, then whole object records) read as the
// undo manager reads a cell's file; the objects it gave are then checked
// and deleted.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The faults of the objects read (empty: none).
std::vector<std::string> FuzzReadUndoRecords(const uint8_t* data, size_t size);
