#pragma once
// The settings store over wxConfig (the user's configuration file in the
// XDG layout). Sections become groups; a section written with backslashes
// ("CtrlBar\TB") becomes nested groups.

#include "Profile.h"

class wxConfigBase;

class CConfigProfileStore : public IProfileStore {
 public:
  // Does not take ownership.
  explicit CConfigProfileStore(wxConfigBase* config) : m_config(config) {}

  int GetProfileInt(const std::string& section, const std::string& entry, int defaultValue) override;
  bool WriteProfileInt(const std::string& section, const std::string& entry, int value) override;
  std::string GetProfileString(const std::string& section, const std::string& entry,
                               const std::string& defaultValue) override;
  bool WriteProfileString(const std::string& section, const std::string& entry, const std::string& value) override;
  bool GetProfileBinary(const std::string& section, const std::string& entry, std::vector<uint8_t>& data) override;
  bool WriteProfileBinary(const std::string& section, const std::string& entry, const void* data,
                          size_t size) override;

 private:
  wxConfigBase* m_config;
};
