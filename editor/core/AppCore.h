#pragma once
// The application's start-up and its toolkit-free commands: binding
// Pelorix, the language pack, the settings, the player lookup, the
// preferences, and the texts of the File Open filter, the About box and the
// help book. The wx application runs InitInstance with a shell that does
// the toolkit's part (recent files, the document template, the main
// window); tests run it with a recording fake.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fileio/PelorixIf.h"
#include "base/Preference.h"
#include "platform/Profile.h"
#include "editor/res/LanguagePack.h"

// Where the player program is and what it is handed.
struct tagPLAYER_INFO {
  std::string path;      // empty when not found
  BOOL useBin3D = TRUE;  // FALSE: it is handed a DXF file
};

// Opens the settings of another program of the maker ("Skorvan Player 4")
// for reading, from the machine's settings (machine TRUE) or the user's;
// nullptr when there are none.
using SettingsOpener = std::function<std::unique_ptr<IProfileStore>(const std::string& program, bool machine)>;

// Looks the player up: "Skorvan Player 4", then "Skorvan Player", each in
// the machine's settings first, then the user's; value "Path" of section
// "Folder". A player 4 older than 1.2 is handed DXF files.
void FindPlayer(tagPLAYER_INFO& info, const SettingsOpener& open);

// The help book: the executable's path with its final extension (if its
// file name has one) replaced by ".htb".
std::string HelpBookPath(const std::string& exePath);

// The File Open filter in the toolkit's "name|pattern|" form, without the
// trailing "|": the native and readable formats, XVL when Pelorix is bound,
// and all files.
std::string OpenFileFilter(bool xvl);

// What the About box shows.
struct tagABOUT_TEXTS {
  UINT templateId = 0;    // IDD_ABOUTBOX, or IDD_ABOUTBOX_XVL with the kit's notice
  std::string version;    // "Zelvane Ver. 1.0.0.1"
  std::string copyright;  // the legal notice of the version record
  std::string kitNotice;  // empty without Pelorix
};
// The version line from the two double words of a version record.
std::string FormatVersionLine(const std::string& appName, DWORD most, DWORD least);
tagABOUT_TEXTS MakeAboutTexts(const CPelorixIf* pelorix, const std::string& exePath);

// The toolkit's part of the start-up, called in this order by InitInstance.
class IAppShell {
 public:
  virtual ~IAppShell() = default;
  // The recent-file list, `count` entries.
  virtual void LoadRecentFiles(int count) = 0;
  // The single-document template; FALSE when it cannot be made.
  virtual bool CreateDocTemplate() = 0;
  // The desktop's association of ".zvx" files; failures are ignored.
  virtual void RegisterFileType() = 0;
  // The language of the texts in use ("de", "zh_CN"; "en" without a pack):
  // the toolkit's own texts follow it.
  virtual void UseLanguage(const std::string& code) { (void)code; }
  // A new document, or the file opened; FALSE ends the start-up.
  virtual bool ProcessShellCommand(const std::string& file) = 0;
  virtual void ShowMainWindow() = 0;
};

struct tagSTARTUP_ENV {
  std::string exePath;               // absolute path of the executable
  IProfileStore* profile = nullptr;  // the application's settings
  SettingsOpener openSettings;       // other programs' settings, read-only
  PreferenceEnvironment machine = PreferenceEnvironment::System();
  std::string pelorixPath;  // empty: beside the executable
};

class CZelvaneAppCore {
 public:
  static constexpr const char* kRegistryKey = "Corvantis Corporation";
  static constexpr int kRecentFileCount = 10;

  CZelvaneAppCore();
  virtual ~CZelvaneAppCore();

  // The start-up in its fixed order. FALSE only when the command line
  // cannot be processed.
  BOOL InitInstance(const tagSTARTUP_ENV& env, const std::vector<std::string>& args, IAppShell& shell);
  // Saves the preferences and unbinds Pelorix.
  int ExitInstance();

  // The file named on the command line: the first argument that is not an
  // option; empty when there is none.
  static std::string FileArgument(const std::vector<std::string>& args);

  IProfileStore* GetProfile() const { return m_profile; }
  const std::string& GetExePath() const { return m_exePath; }

  tagPLAYER_INFO m_playerInfo;
  std::string m_strDefExt;
  EditorRes::PackStatus m_packStatus = EditorRes::PackStatus::None;
  tagPREFERENCE m_preference;
  std::unique_ptr<CPelorixIf> m_pPelorixIf;
  BOOL m_bSplash = FALSE;

 private:
  IProfileStore* m_profile = nullptr;
  std::string m_exePath;
};
