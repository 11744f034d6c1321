// Stands in for the player program in the tests: writes what it was given
// (its arguments and the size of the file named by the first) to the file
// that ZV_PLAYER_RECORD names.

#include <cstdio>
#include <cstdlib>
#include <fstream>

int main(int argc, char** argv) {
  const char* record = std::getenv("ZV_PLAYER_RECORD");
  if (record == nullptr) return 2;
  long size = -1;
  if (argc > 1) {
    if (std::FILE* f = std::fopen(argv[1], "rb")) {
      std::fseek(f, 0, SEEK_END);
      size = std::ftell(f);
      std::fclose(f);
    }
  }
  const std::string tmp = std::string(record) + ".part";
  {
    std::ofstream out(tmp);
    out << argc << "\n";
    for (int i = 1; i < argc; ++i) out << argv[i] << "\n";
    out << size << "\n";
  }
  return std::rename(tmp.c_str(), record) == 0 ? 0 : 1;
}
