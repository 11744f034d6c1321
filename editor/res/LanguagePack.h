#pragma once
// Language packs: the user-interface texts of one language in a file named
// like the executable (the executable's path plus ".lang"), used only when
// its string 108 equals the executable's own.
//
// Packs are built from text catalogues in editor/res/lang/, one per
// language. A catalogue line is
//     KEY = translation          (must differ from the English text)
//     KEY == text                (the same as English on purpose)
// where KEY is a string id ("116"), a menu text ("M128:57601", popups
// "M128:P1") or a dialog text ("D131:1010", the title "D131:0"). In the
// text, \n, \t and \\ stand for a line break, a tab and a backslash.
// Lines starting with "#" and empty lines are ignored.
//
// Pack file, all integers 32-bit little-endian:
//     8 bytes  "\x89ZVL\r\n\x1a\n"
//     version (1), entry count
//     per entry, keys strictly ascending: key, byte length, UTF-8 text
//     CRC-32 of everything before it

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Resources.h"

namespace EditorRes {

// ---------------------------------------------------------------------------
// Catalogues

struct CatalogueEntry {
  UINT key = 0;
  std::string text;
  bool sameAsEnglish = false;  // written with "=="
  int line = 0;
};

// "116", "M128:57601", "M128:P1", "D131:1010".
std::string CatalogueKeyName(UINT key);
bool ParseCatalogueKey(std::string_view name, UINT& key);

// Reads a catalogue; syntax errors go to `errors` as "line N: ...".
std::vector<CatalogueEntry> ParseCatalogue(std::string_view text, std::vector<std::string>& errors);

// Checks a catalogue against the built-in table (InitResources first):
// every translatable text present and translated; markers %1..%9 and printf
// conversions, line breaks, the accelerator after "\t", the "&" mnemonic,
// the patterns of file filters and the fixed fields of the document string
// kept. Returns the problems, empty when the catalogue is complete.
std::vector<std::string> CheckCatalogue(const std::vector<CatalogueEntry>& entries);

// The texts of a pack: every built-in key, with the catalogue's translation
// or, for the texts that are the same in every language, the English one.
std::map<UINT, std::string> PackTexts(const std::vector<CatalogueEntry>& entries);

// A catalogue of every translatable text in English, to start a language.
std::string CatalogueTemplate();

// ---------------------------------------------------------------------------
// Pack files

std::vector<uint8_t> EncodePack(const std::map<UINT, std::string>& texts);
// Reads a pack's bytes; FALSE, leaving `texts` empty, on any fault of the
// format (size, magic, version, counts, lengths, order, UTF-8, checksum).
BOOL DecodePack(std::span<const uint8_t> bytes, std::map<UINT, std::string>& texts);
uint32_t Crc32(std::span<const uint8_t> bytes);

enum class PackStatus {
  None,          // no pack file
  Used,          // its texts replace the English ones
  WrongVersion,  // string 108 missing or different: not used
  Bad,           // unreadable or damaged, or a text with other markers: not used
};

// The pack beside an executable.
std::string LanguagePackPath(const std::string& exePath);

// The pack to use for an executable: with a language named (the
// environment's ZV_LANG, "de", "zh_CN"), the built pack of that name in the
// "lang" folder beside the executable, "en" none at all; otherwise, and
// for a name that is no language name, the pack named like the executable.
std::string ChosenLanguagePackPath(const std::string& exePath, const char* language);

// Reads and checks a pack and, when it is good and its string 108 matches,
// makes its texts the current ones (replacing an earlier pack's). A pack
// that is not used leaves the table as it was.
PackStatus LoadLanguagePack(const std::string& packPath);

// The start-up step: the editor's texts are registered first, then the
// pack named like `exePath` is tried.
PackStatus UseLanguagePack(const std::string& exePath);

}  // namespace EditorRes
