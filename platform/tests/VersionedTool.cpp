// A small program with its own version record: stands in for another
// program whose version is read from its file, and records its arguments.
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "Module.h"

ZV_DECLARE_VERSION_RECORD(1, 2, 3, 4, "Test tool (C) notice");

int main(int argc, char** argv) {
  // With "--record FILE ARGS...", writes each argument on a line of FILE.
  if (argc >= 3 && std::string_view(argv[1]) == "--record") {
    FILE* f = std::fopen(argv[2], "w");
    if (!f) return 2;
    for (int i = 3; i < argc; ++i) std::fprintf(f, "%s\n", argv[i]);
    std::fclose(f);
    return 0;
  }
  if (argc >= 3 && std::string_view(argv[1]) == "--exit") return std::atoi(argv[2]);
  return 0;
}
