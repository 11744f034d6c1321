/*
 * Keeps profile values in memory, keyed by section and entry, as an int, a string or a byte
 * vector. Each write replaces whatever type was there and appends "section/entry" to m_writes, so
 * tests can see which keys were written and in what order. Remove does not add to that log.
 */
#include "Profile.h"

#include "Numbers.h"

int CMemoryProfileStore::GetProfileInt(const std::string& section, const std::string& entry, int defaultValue) {
  auto it = m_values.find({section, entry});
  if (it == m_values.end()) return defaultValue;
  if (const int* v = std::get_if<int>(&it->second)) return *v;
  // A number stored as text reads as that number, as the registry does.
  if (const std::string* s = std::get_if<std::string>(&it->second)) {
    int v = 0;
    if (ParseIntC(*s, v)) return v;
  }
  // Text that is not a whole integer, and binary values, give the default.
  return defaultValue;
}

bool CMemoryProfileStore::WriteProfileInt(const std::string& section, const std::string& entry, int value) {
  m_values[{section, entry}] = value;
  // Repeated writes to one key each add an entry.
  m_writes.push_back(section + "/" + entry);
  return true;
}

std::string CMemoryProfileStore::GetProfileString(const std::string& section, const std::string& entry,
                                                  const std::string& defaultValue) {
  auto it = m_values.find({section, entry});
  if (it == m_values.end()) return defaultValue;
  // An int stored under the key is not turned into text; the default is returned instead.
  if (const std::string* s = std::get_if<std::string>(&it->second)) return *s;
  return defaultValue;
}

bool CMemoryProfileStore::WriteProfileString(const std::string& section, const std::string& entry,
                                             const std::string& value) {
  m_values[{section, entry}] = value;
  m_writes.push_back(section + "/" + entry);
  return true;
}

bool CMemoryProfileStore::GetProfileBinary(const std::string& section, const std::string& entry,
                                           std::vector<uint8_t>& data) {
  auto it = m_values.find({section, entry});
  if (it == m_values.end()) return false;
  const auto* v = std::get_if<std::vector<uint8_t>>(&it->second);
  // A value of another type counts as absent and leaves data untouched.
  if (!v) return false;
  data = *v;
  return true;
}

bool CMemoryProfileStore::WriteProfileBinary(const std::string& section, const std::string& entry, const void* data,
                                             size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  // The bytes are copied, so the caller's buffer may change afterwards; a size of 0 stores an
  // empty vector.
  m_values[{section, entry}] = std::vector<uint8_t>(p, p + size);
  m_writes.push_back(section + "/" + entry);
  return true;
}

bool CMemoryProfileStore::Has(const std::string& section, const std::string& entry) const {
  return m_values.count({section, entry}) != 0;
}

void CMemoryProfileStore::Remove(const std::string& section, const std::string& entry) {
  m_values.erase({section, entry});
}
