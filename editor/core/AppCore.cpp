#include "AppCore.h"

#include <cstdio>

#include "base/FileHelpers.h"
#include "platform/Module.h"
#include "platform/StringTable.h"
#include "editor/res/Resources.h"

void FindPlayer(tagPLAYER_INFO& info, const SettingsOpener& open) {
  info.path.clear();
  if (!open) return;
  for (const char* program : {"Skorvan Player 4", "Skorvan Player"}) {
    std::unique_ptr<IProfileStore> settings = open(program, true);
    if (settings == nullptr) settings = open(program, false);
    if (settings == nullptr) continue;
    // A missing value ends the lookup, as an unreadable value would.
    const std::string path = settings->GetProfileString("Folder", "Path", std::string());
    if (path.empty()) return;
    info.path = path;
    if (std::string(program) == "Skorvan Player") {
      info.useBin3D = TRUE;
    } else {
      DWORD most = 0, least = 0;
      if (GetFileVersion(path, most, least, nullptr)) info.useBin3D = most >= ((1u << 16) | 2u);
    }
    return;
  }
}

std::string HelpBookPath(const std::string& exePath) {
  const size_t slash = exePath.rfind('/');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = exePath.rfind('.');
  // Only a dot inside the file name starts an extension; a leading dot
  // names a hidden file.
  if (dot != std::string::npos && dot > nameStart) return exePath.substr(0, dot) + ".htb";
  return exePath + ".htb";
}

std::string OpenFileFilter(bool xvl) {
  std::string filter = LoadString(IDS_FILTER_OPEN);
  if (xvl) filter += LoadString(IDS_FILTER_XVL);
  filter += LoadString(AFX_IDS_ALLFILTER);
  filter += "|*";
  return filter;
}

std::string FormatVersionLine(const std::string& appName, DWORD most, DWORD least) {
  char buf[96];
  if (least != 0)
    std::snprintf(buf, sizeof buf, " Ver. %u.%u.%u.%u", most >> 16, most & 0xFFFF, least >> 16, least & 0xFFFF);
  else
    std::snprintf(buf, sizeof buf, " Ver. %u.%u", most >> 16, most & 0xFFFF);
  return appName + buf;
}

tagABOUT_TEXTS MakeAboutTexts(const CPelorixIf* pelorix, const std::string& exePath) {
  tagABOUT_TEXTS texts;
  texts.templateId = pelorix != nullptr ? IDD_ABOUTBOX_XVL : IDD_ABOUTBOX;
  DWORD most = 0, least = 0;
  std::string legal;
  if (GetFileVersion(exePath, most, least, &legal)) {
    texts.version = FormatVersionLine(LoadString(AFX_IDS_APP_TITLE), most, least);
    texts.copyright = legal;
  } else {
    // No record in the file: the version this build was made with.
    const CVersionRecord& v = GetBuildVersion();
    texts.version = FormatVersionLine(LoadString(AFX_IDS_APP_TITLE), v.Most(), v.Least());
    texts.copyright = v.legalCopyright;
  }
  if (pelorix != nullptr) texts.kitNotice = pelorix->GetCopyright();
  return texts;
}

CZelvaneAppCore::CZelvaneAppCore() : m_preference() {}

CZelvaneAppCore::~CZelvaneAppCore() {
  // Never leave the file layer holding a binding that is about to go.
  if (GetPelorixIf() == m_pPelorixIf.get()) SetPelorixIf(nullptr);
}

std::string CZelvaneAppCore::FileArgument(const std::vector<std::string>& args) {
  bool options = true;
  for (const std::string& a : args) {
    if (options && a == "--") {
      options = false;
      continue;
    }
    if (options && !a.empty() && a[0] == '-') continue;
    if (!a.empty()) return a;
  }
  return std::string();
}

BOOL CZelvaneAppCore::InitInstance(const tagSTARTUP_ENV& env, const std::vector<std::string>& args,
                                   IAppShell& shell) {
  m_exePath = env.exePath;
  m_profile = env.profile;

  // 1. Pelorix, silently without it.
  try {
    m_pPelorixIf = std::make_unique<CPelorixIf>(env.pelorixPath.empty() ? CPelorixIf::DefaultPath(m_exePath)
                                                                         : env.pelorixPath);
  } catch (CPelorixIf::PELORIXIF_INIT_ERROR) {
    m_pPelorixIf.reset();
  }
  // The file layer offers XVL while the binding lives.
  SetPelorixIf(m_pPelorixIf.get());

  // 2. The splash only for a plain start.
  const std::string file = FileArgument(args);
  m_bSplash = file.empty();

  // 3. The language: a pack beside the executable when it is of this
  // version, else English.
  m_packStatus = EditorRes::UseLanguagePack(m_exePath);
  shell.UseLanguage(LoadString(IDS_LANGUAGE_CODE));

  // 4. Settings: the executable's path, written at every start.
  if (m_profile != nullptr) m_profile->WriteProfileString("Folder", "Path", m_exePath);

  // 5. Recent files, the player, the preferences.
  shell.LoadRecentFiles(kRecentFileCount);
  FindPlayer(m_playerInfo, env.openSettings);
  if (m_profile != nullptr) m_preference.Load(*m_profile, env.machine);

  // 6. The document template and the desktop's file association.
  if (!shell.CreateDocTemplate()) return FALSE;
  m_strDefExt = ".zvx";
  shell.RegisterFileType();

  // 7. The command line, then the main window.
  if (!shell.ProcessShellCommand(file)) return FALSE;
  shell.ShowMainWindow();
  return TRUE;
}

int CZelvaneAppCore::ExitInstance() {
  if (m_profile != nullptr) m_preference.Save(*m_profile);
  SetPelorixIf(nullptr);
  m_pPelorixIf.reset();
  return 0;
}
