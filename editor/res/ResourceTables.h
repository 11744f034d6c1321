#pragma once
// The tables behind Resources.h, one source file each.

#include <span>
#include <string_view>

#include "Resources.h"

namespace EditorRes {

std::span<const CommandRes> CommandTable();
std::span<const StringEntry> EditorStringTable();

// Well-formed UTF-8 without NUL, overlong forms or surrogates.
bool IsValidUtf8(std::string_view s);

}  // namespace EditorRes
