#pragma once
// The settings store: named values in named sections, as the preferences,
// window placements and bar state are kept. The editor keeps them in the
// user's configuration file; tests keep them in memory.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <variant>
#include <vector>

class IProfileStore {
 public:
  virtual ~IProfileStore() = default;
  virtual int GetProfileInt(const std::string& section, const std::string& entry, int defaultValue) = 0;
  virtual bool WriteProfileInt(const std::string& section, const std::string& entry, int value) = 0;
  virtual std::string GetProfileString(const std::string& section, const std::string& entry,
                                       const std::string& defaultValue) = 0;
  virtual bool WriteProfileString(const std::string& section, const std::string& entry, const std::string& value) = 0;
  // FALSE when there is no such value (or it is not binary).
  virtual bool GetProfileBinary(const std::string& section, const std::string& entry, std::vector<uint8_t>& data) = 0;
  virtual bool WriteProfileBinary(const std::string& section, const std::string& entry, const void* data,
                                  size_t size) = 0;
};

class CMemoryProfileStore : public IProfileStore {
 public:
  using Value = std::variant<int, std::string, std::vector<uint8_t>>;

  int GetProfileInt(const std::string& section, const std::string& entry, int defaultValue) override;
  bool WriteProfileInt(const std::string& section, const std::string& entry, int value) override;
  std::string GetProfileString(const std::string& section, const std::string& entry,
                               const std::string& defaultValue) override;
  bool WriteProfileString(const std::string& section, const std::string& entry, const std::string& value) override;
  bool GetProfileBinary(const std::string& section, const std::string& entry, std::vector<uint8_t>& data) override;
  bool WriteProfileBinary(const std::string& section, const std::string& entry, const void* data,
                          size_t size) override;

  bool Has(const std::string& section, const std::string& entry) const;
  void Remove(const std::string& section, const std::string& entry);
  // Every write in order, "section/entry", for tests of the write order.
  std::vector<std::string> m_writes;
  std::map<std::pair<std::string, std::string>, Value> m_values;
};
