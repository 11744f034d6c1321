#pragma once
// The tables behind Resources.h, one source file each.

#include <span>
#include <string_view>

#include "Resources.h"

namespace EditorRes {

std::span<const CommandRes> CommandTable();
std::span<const StringEntry> EditorStringTable();

// The entry of a table with that id, or nullptr.
template <class T>
const T* FindById(std::span<const T> table, UINT id) {
  for (const auto& e : table)
    if (e.id == id) return &e;
  return nullptr;
}

// Well-formed UTF-8 without NUL, overlong forms or surrogates.
bool IsValidUtf8(std::string_view s);

}  // namespace EditorRes
