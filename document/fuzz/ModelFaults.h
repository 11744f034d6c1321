#pragma once
// The check every fuzz target makes of the model a reader or a binding
// left behind.

#include <string>
#include <vector>

class C3DObjManager;

// Appends the faults of every object of `model`: its adjacency, a facet
// with a vertex twice, a vertex that is not at a finite position.
void CheckFuzzedModel(const C3DObjManager& model, std::vector<std::string>& faults);
