/*
 * Turns translation catalogues into language packs and loads them. A catalogue is lines of "KEY =
 * text"; it is parsed, checked against the built-in English strings, and merged over them by
 * PackTexts. EncodePack writes the result as magic, version, key-sorted entries and a checksum. At
 * start-up UseLanguagePack picks a pack file and DecodePack verifies it. LoadLanguagePack swaps
 * the string table only once every check has passed.
 */
#include "LanguagePack.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdlib>

#include "ResourceTables.h"
#include "platform/Utf8.h"

namespace EditorRes {
namespace {

constexpr uint8_t kMagic[8] = {0x89, 'Z', 'V', 'L', '\r', '\n', 0x1A, '\n'};
constexpr uint32_t kVersion = 1;
// Caps on a whole pack (8 MiB) and on one text (64 KiB), applied by ReadSmallFile and DecodePack.
constexpr size_t kMaxPackSize = 8u << 20;
constexpr uint32_t kMaxTextSize = 64u << 10;

}  // namespace

bool IsValidUtf8(std::string_view s) { return s.find('\0') == std::string_view::npos && IsUtf8(s); }

namespace {

// ---------------------------------------------------------------------------
// Text checks of catalogues and packs

int CountOf(std::string_view s, char c) {
  int n = 0;
  for (char x : s) n += x == c;
  return n;
}

// Mnemonic markers: an "&" that is not part of "&&".
int CountMnemonics(std::string_view s) {
  int n = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '&') continue;
    // A doubled "&&" is a literal ampersand and is skipped as a pair: "Save && &Exit" has one
    // mnemonic, and so does "&&&A".
    if (i + 1 < s.size() && s[i + 1] == '&') {
      ++i;
      continue;
    }
    ++n;
  }
  return n;
}

std::string_view AfterTab(std::string_view s) {
  size_t t = s.find('\t');
  // The part from the tab on, tab included, or empty without a tab: "&Open\tCtrl+O" and its
  // translation must both end in "\tCtrl+O".
  return t == std::string_view::npos ? std::string_view() : s.substr(t);
}

std::vector<std::string_view> Split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    size_t p = s.find(sep, start);
    // Always yields at least one part: "a||b" gives "a", "" and "b", and an empty string gives one
    // empty part.
    parts.push_back(s.substr(start, p == std::string_view::npos ? std::string_view::npos : p - start));
    if (p == std::string_view::npos) break;
    start = p + 1;
  }
  return parts;
}

// What a translation must keep of the English text; empty when it does.
std::string StructureProblem(UINT key, std::string_view english, std::string_view text) {
  if (!SameFormatMarkers(english, text)) return "format markers differ from the English text";
  if (CountOf(english, '\n') != CountOf(text, '\n')) return "number of line breaks differs";
  if (AfterTab(english) != AfterTab(text)) return "the accelerator after the tab differs";
  if (CountMnemonics(english) != CountMnemonics(text)) return "number of & mnemonics differs";
  // Filter parts alternate name and pattern, and only the odd-indexed patterns must match; in
  // "Text (*.txt)|*.txt|" that is part 1, "*.txt".
  if (CountOf(english, '|') != 0 || CountOf(text, '|') != 0) {
    auto e = Split(english, '|'), t = Split(text, '|');
    if (e.size() != t.size()) return "file filter has another number of parts";
    for (size_t i = 1; i < e.size(); i += 2)
      if (e[i] != t[i]) return "file filter patterns differ";
  }
  if (key == IDR_MAINFRAME) {
    // Only the filter name (3) and the type name (6) are shown to people.
    auto e = Split(english, '\n'), t = Split(text, '\n');
    // Fields past the shorter list are not compared; a differing field count is already caught by
    // the line-break check.
    for (size_t i = 0; i < e.size() && i < t.size(); ++i)
      if (i != 3 && i != 6 && e[i] != t[i]) return "document string field " + std::to_string(i) + " must stay";
  }
  for (char c : text)
    if (static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\t') return "control character in the text";
  return {};
}

std::string Escape(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\\') {
      out += "\\\\";
    } else {
      out += c;
    }
  }
  return out;
}

bool Unescape(std::string_view s, std::string& out) {
  out.clear();
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\') {
      out += s[i];
      continue;
    }
    // A lone trailing backslash fails, as does any escape other than \n, \t and \\, which makes
    // this the exact inverse of Escape.
    if (++i == s.size()) return false;
    switch (s[i]) {
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case '\\': out += '\\'; break;
      default: return false;
    }
  }
  return true;
}

bool ParseUInt(std::string_view s, UINT& value) {
  // More than 10 characters are refused outright. from_chars rejects a sign and out-of-range
  // values, and the end check rejects trailing characters.
  if (s.empty() || s.size() > 10) return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  return ec == std::errc() && end == s.data() + s.size();
}

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

uint32_t GetU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// Reads a whole file of at most kMaxPackSize bytes. errno-free results:
// 0 read, 1 no such file, 2 any other failure.
int ReadSmallFile(const std::string& path, std::vector<uint8_t>& bytes) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? 1 : 2;
  int result = 2;
  struct stat st;
  // Only regular files within kMaxPackSize are read; a folder or an oversized file is failure 2.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 &&
      static_cast<uint64_t>(st.st_size) <= kMaxPackSize) {
    bytes.resize(static_cast<size_t>(st.st_size));
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      // A zero return means the file ended early; done then stays short and the read fails.
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    // The file must end where its size said it would.
    uint8_t extra;
    if (done == bytes.size() && ::read(fd, &extra, 1) == 0) result = 0;
  }
  ::close(fd);
  if (result != 0) bytes.clear();
  return result;
}

}  // namespace

// ---------------------------------------------------------------------------
// Catalogues

std::string CatalogueKeyName(UINT key) {
  // The top 4 bits pick the kind, the next 12 the owner and the low 16 the item: a dialog key with
  // owner 130 and item 1001 prints as "D130:1001". Menu items above kPopupKey print as "P" plus
  // their offset.
  UINT kind = key & 0xF0000000u, owner = (key >> 16) & 0x0FFF, item = key & 0xFFFF;
  if (kind == kMenuTextBase) {
    if (item > kPopupKey) return "M" + std::to_string(owner) + ":P" + std::to_string(item - kPopupKey);
    return "M" + std::to_string(owner) + ":" + std::to_string(item);
  }
  if (kind == kDialogTextBase) return "D" + std::to_string(owner) + ":" + std::to_string(item);
  return std::to_string(key);
}

bool ParseCatalogueKey(std::string_view name, UINT& key) {
  if (name.empty()) return false;
  if (name[0] != 'M' && name[0] != 'D') return ParseUInt(name, key) && key < kMenuTextBase;
  size_t colon = name.find(':');
  if (colon == std::string_view::npos) return false;
  UINT owner, item;
  if (!ParseUInt(name.substr(1, colon - 1), owner) || owner > 0x0FFF) return false;
  std::string_view itemText = name.substr(colon + 1);
  bool popup = name[0] == 'M' && !itemText.empty() && itemText[0] == 'P';
  if (popup) itemText.remove_prefix(1);
  if (!ParseUInt(itemText, item)) return false;
  if (popup) {
    // Menu items above kPopupKey can only be written as P numbers (1..255), so each menu key has
    // exactly one spelling; D keys have no P form.
    if (item == 0 || item > 0xFF) return false;
    item += kPopupKey;
  } else if (item > 0xFFFF || (name[0] == 'M' && item > kPopupKey)) {
    return false;
  }
  key = (name[0] == 'M' ? MenuTextKey(owner, item) : DialogTextKey(owner, item));
  return true;
}

std::vector<CatalogueEntry> ParseCatalogue(std::string_view text, std::vector<std::string>& errors) {
  std::vector<CatalogueEntry> entries;
  std::map<UINT, int> seen;
  int lineNo = 0;
  for (std::string_view line : Split(text, '\n')) {
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line[0] == '#') continue;
    auto fail = [&](const std::string& what) { errors.push_back("line " + std::to_string(lineNo) + ": " + what); };
    // The key ends at the first space; the text after " = " may hold further spaces.
    size_t sp = line.find(' ');
    if (sp == std::string_view::npos) {
      fail("expected \"KEY = text\"");
      continue;
    }
    CatalogueEntry e;
    e.line = lineNo;
    if (!ParseCatalogueKey(line.substr(0, sp), e.key)) {
      fail("bad key \"" + std::string(line.substr(0, sp)) + "\"");
      continue;
    }
    std::string_view rest = line.substr(sp);
    // "==" marks a text kept in English on purpose; the text must still be written out so
    // CheckCatalogue can compare it.
    if (rest.starts_with(" == ")) {
      e.sameAsEnglish = true;
      rest.remove_prefix(4);
    } else if (rest.starts_with(" = ")) {
      rest.remove_prefix(3);
    } else {
      fail("expected \" = \" or \" == \" after the key");
      continue;
    }
    if (!Unescape(rest, e.text)) {
      fail("unknown escape (only \\n, \\t and \\\\)");
      continue;
    }
    if (e.text.empty() || !IsValidUtf8(e.text)) {
      fail("empty text or invalid UTF-8");
      continue;
    }
    auto [it, fresh] = seen.emplace(e.key, lineNo);
    if (!fresh) {
      fail("key given twice (first on line " + std::to_string(it->second) + ")");
      continue;
    }
    entries.push_back(std::move(e));
  }
  return entries;
}

std::vector<std::string> CheckCatalogue(const std::vector<CatalogueEntry>& entries) {
  std::vector<std::string> problems;
  std::map<UINT, const CatalogueEntry*> byKey;
  for (const auto& e : entries) byKey[e.key] = &e;
  std::map<UINT, StringEntry> builtIn;
  for (const auto& s : GetBuiltInStrings()) builtIn[s.id] = s;

  for (const auto& [key, e] : byKey) {
    auto where = [&, &e = e] { return "line " + std::to_string(e->line) + " (" + CatalogueKeyName(key) + "): "; };
    auto b = builtIn.find(key);
    if (b == builtIn.end()) {
      problems.push_back(where() + "no such text");
      continue;
    }
    std::string_view english = b->second.text;
    if (b->second.fixed) {
      problems.push_back(where() + "this text is the same in every language; leave it out");
      continue;
    }
    if (e->sameAsEnglish && e->text != english) problems.push_back(where() + "\"==\" but not the English text");
    // Writing "==" is how a translator confirms that a text stays English; without it, English
    // text counts as not translated.
    if (!e->sameAsEnglish && e->text == english)
      problems.push_back(where() + "left in English (write \"==\" if that is meant)");
    std::string structure = StructureProblem(key, english, e->text);
    if (!structure.empty()) problems.push_back(where() + structure);
  }
  // Missing entries are listed with the English text already escaped, so each line can be pasted
  // into the catalogue as it stands.
  for (const auto& [key, s] : builtIn)
    if (!s.fixed && byKey.count(key) == 0)
      problems.push_back("missing " + CatalogueKeyName(key) + " = " + Escape(s.text));
  return problems;
}

std::map<UINT, std::string> PackTexts(const std::vector<CatalogueEntry>& entries) {
  std::map<UINT, std::string> texts;
  // Starts from every built-in text, fixed ones included, so a pack is complete even when the
  // catalogue is not; entries for keys this build does not know are dropped.
  for (const auto& s : GetBuiltInStrings()) texts[s.id] = s.text;
  for (const auto& e : entries) {
    auto it = texts.find(e.key);
    if (it != texts.end()) it->second = e.text;
  }
  return texts;
}

std::string CatalogueTemplate() {
  std::string out = "# Zelvane language catalogue. One line per text: KEY = translation\n";
  // Each line is written with " = " and the English text, so CheckCatalogue flags it until it is
  // translated or changed to "==".
  for (const auto& s : GetBuiltInStrings())
    if (!s.fixed) out += CatalogueKeyName(s.id) + " = " + Escape(s.text) + "\n";
  return out;
}

// ---------------------------------------------------------------------------
// Pack files

uint32_t Crc32(std::span<const uint8_t> bytes) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      // A right-shifting table-driven CRC: the table holds each byte value run through eight shift
      // steps, and the running value starts and ends inverted.
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  uint32_t crc = 0xFFFFFFFFu;
  for (uint8_t b : bytes) crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

std::vector<uint8_t> EncodePack(const std::map<UINT, std::string>& texts) {
  // Layout: the 8 magic bytes, the version, the entry count, then key, length and text bytes for
  // each entry, and last the checksum of everything before it. All numbers are 4-byte
  // little-endian, and std::map supplies the keys in ascending order.
  std::vector<uint8_t> out(kMagic, kMagic + sizeof kMagic);
  PutU32(out, kVersion);
  PutU32(out, static_cast<uint32_t>(texts.size()));
  for (const auto& [key, text] : texts) {
    PutU32(out, key);
    PutU32(out, static_cast<uint32_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
  }
  PutU32(out, Crc32(out));
  return out;
}

BOOL DecodePack(std::span<const uint8_t> bytes, std::map<UINT, std::string>& texts) {
  texts.clear();
  // Magic, version, count and checksum: a pack with no entries is exactly this long.
  const size_t fixedPart = sizeof kMagic + 4 + 4 + 4;
  if (bytes.size() < fixedPart || bytes.size() > kMaxPackSize) return FALSE;
  if (!std::equal(kMagic, kMagic + sizeof kMagic, bytes.begin())) return FALSE;
  const size_t end = bytes.size() - 4;  // the checksum follows the entries
  if (Crc32(bytes.first(end)) != GetU32(bytes.data() + end)) return FALSE;
  const uint8_t* p = bytes.data() + sizeof kMagic;
  if (GetU32(p) != kVersion) return FALSE;
  const uint32_t count = GetU32(p + 4);
  size_t pos = sizeof kMagic + 8;
  // Each entry takes at least 8 bytes, so a count above the remaining bytes divided by 8 cannot
  // fit; with 20 bytes left, at most 2 entries can.
  if (count > (end - pos) / 8) return FALSE;

  std::map<UINT, std::string> out;
  bool first = true;
  UINT lastKey = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (end - pos < 8) return FALSE;
    UINT key = GetU32(bytes.data() + pos);
    uint32_t length = GetU32(bytes.data() + pos + 4);
    pos += 8;
    if (length > kMaxTextSize || length > end - pos) return FALSE;
    // Keys must rise strictly, which rules out duplicates and matches the order EncodePack writes.
    if (!first && key <= lastKey) return FALSE;
    std::string text(reinterpret_cast<const char*>(bytes.data() + pos), length);
    if (!IsValidUtf8(text)) return FALSE;
    out.emplace_hint(out.end(), key, std::move(text));
    pos += length;
    first = false;
    lastKey = key;
  }
  // Bytes left over between the last entry and the checksum make the pack bad; `texts` is filled
  // only once the whole pack has parsed.
  if (pos != end) return FALSE;
  texts = std::move(out);
  return TRUE;
}

std::string LanguagePackPath(const std::string& exePath) { return exePath + ".lang"; }

PackStatus LoadLanguagePack(const std::string& packPath) {
  std::vector<uint8_t> bytes;
  int read = ReadSmallFile(packPath, bytes);
  // Only an absent file means there is no pack; a file that is present but unreadable is Bad.
  if (read == 1) return PackStatus::None;
  std::map<UINT, std::string> texts;
  if (read != 0 || !DecodePack(bytes, texts)) return PackStatus::Bad;

  auto id = texts.find(IDS_RESOURCE_ID);
  // IDS_RESOURCE_ID must equal this build's own text, so a pack made for other tables is refused
  // as WrongVersion.
  if (id == texts.end() || id->second != LoadBuiltInString(IDS_RESOURCE_ID)) return PackStatus::WrongVersion;

  // A translated format text reaches FormatString and printf-style calls:
  // its markers must be exactly those of the built-in text.
  std::vector<std::pair<UINT, std::string>> known;
  for (auto& [key, text] : texts) {
    if (!IsBuiltInString(key)) continue;  // from another build's tables: not needed here
    if (!SameFormatMarkers(LoadBuiltInString(key), text)) return PackStatus::Bad;
    known.emplace_back(key, std::move(text));
  }
  // The table is reset only after every check has passed, so a refused pack leaves the current
  // texts untouched.
  ResetStringTable();
  for (auto& [key, text] : known) SetString(key, std::move(text));
  return PackStatus::Used;
}

std::string ChosenLanguagePackPath(const std::string& exePath, const char* language) {
  const std::string name = language != nullptr ? language : "";
  // Letters and "_" only: the name never leaves the "lang" folder.
  const bool isName = !name.empty() && name.size() <= 16 &&
                      name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_") == std::string::npos;
  // An unset or unusable ZV_LANG falls back to the pack beside the executable: /opt/zv/zelvane
  // gives /opt/zv/zelvane.lang. "de-DE" is unusable because of its hyphen.
  if (!isName) return LanguagePackPath(exePath);
  // "en" asks for the built-in texts, so no path is returned and UseLanguagePack reports None;
  // ZV_LANG=de gives /opt/zv/lang/de.lang.
  if (name == "en") return std::string();
  const size_t slash = exePath.rfind('/');
  return (slash == std::string::npos ? std::string(".") : exePath.substr(0, slash)) + "/lang/" + name + ".lang";
}

PackStatus UseLanguagePack(const std::string& exePath) {
  InitResources();
  const std::string path = ChosenLanguagePackPath(exePath, std::getenv("ZV_LANG"));
  if (path.empty()) return PackStatus::None;
  return LoadLanguagePack(path);
}

}  // namespace EditorRes
