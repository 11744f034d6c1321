#pragma once
// What every fuzz target needs: the check of the model a reader or a
// binding left behind, and the reply of a stand-in library.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class C3DObjManager;

// Appends the faults of every object of `model`: its adjacency, a facet
// with a vertex twice, a vertex that is not at a finite position.
void CheckFuzzedModel(const C3DObjManager& model, std::vector<std::string>& faults);

// Writes `size` bytes over the file the editor named, as a library writes
// its result there; false when the file could not be written whole.
bool WriteFuzzReply(const char* path, const uint8_t* data, size_t size);
