/*
 * Maps the profile interface onto a wxConfigBase that it does not own: each section and entry pair
 * becomes an absolute key, integers are kept as text written with FormatC and read back with
 * ParseIntC, strings are converted to and from UTF-8, and binary values go through wxMemoryBuffer.
 * A read that finds nothing returns the caller's default or false.
 */
#include "ConfigProfileStore.h"

#include <wx/buffer.h>
#include <wx/config.h>

#include "Numbers.h"

namespace {

wxString KeyOf(const std::string& section, const std::string& entry) {
  std::string s = section;
  // Backslashes become group separators: section "CtrlBar\TB" with entry "X" gives the key
  // "/CtrlBar/TB/X".
  for (char& c : s)
    if (c == '\\') c = '/';
  return wxString::FromUTF8("/" + s + "/" + entry);
}

}  // namespace

int CConfigProfileStore::GetProfileInt(const std::string& section, const std::string& entry, int defaultValue) {
  wxString text;
  if (!m_config->Read(KeyOf(section, entry), &text)) return defaultValue;
  int v = 0;
  // A stored value that does not parse as an integer also gives the default.
  return ParseIntC(std::string(text.utf8_str()), v) ? v : defaultValue;
}

bool CConfigProfileStore::WriteProfileInt(const std::string& section, const std::string& entry, int value) {
  return m_config->Write(KeyOf(section, entry), wxString::FromUTF8(FormatC("%d", value)));
}

std::string CConfigProfileStore::GetProfileString(const std::string& section, const std::string& entry,
                                                  const std::string& defaultValue) {
  wxString text;
  if (!m_config->Read(KeyOf(section, entry), &text)) return defaultValue;
  return std::string(text.utf8_str());
}

bool CConfigProfileStore::WriteProfileString(const std::string& section, const std::string& entry,
                                             const std::string& value) {
  return m_config->Write(KeyOf(section, entry), wxString::FromUTF8(value));
}

bool CConfigProfileStore::GetProfileBinary(const std::string& section, const std::string& entry,
                                           std::vector<uint8_t>& data) {
  wxMemoryBuffer buf;
  // The entry's existence is checked first, so a missing entry returns false and leaves data as it
  // was.
  if (!m_config->HasEntry(KeyOf(section, entry))) return false;
  if (!m_config->Read(KeyOf(section, entry), &buf)) return false;
  const auto* p = static_cast<const uint8_t*>(buf.GetData());
  // data is replaced, not appended to.
  data.assign(p, p + buf.GetDataLen());
  return true;
}

bool CConfigProfileStore::WriteProfileBinary(const std::string& section, const std::string& entry, const void* data,
                                             size_t size) {
  wxMemoryBuffer buf;
  buf.AppendData(data, size);
  return m_config->Write(KeyOf(section, entry), buf);
}
