#pragma once
// Where a program keeps its settings file and the folders that file names.
//
// A portable copy keeps everything next to the program, as the settings always
// had it: its folder already holds the settings file, or the folder can be
// written and is not the program folder of an installed tree. An installed
// program (or one whose folder it cannot write) keeps the file in the user's
// settings folder, $XDG_CONFIG_HOME/qx (else ~/.config/qx), and the folders the
// file names in the user's data folder, $XDG_DATA_HOME/qx (else
// ~/.local/share/qx), as the desktop's base-directory rules ask. The file's
// content is the same either way.
//
// An installed tree is told by its tools folder: the folder the install puts
// beside the program's (InstalledToolsRelative), which a build or a copied
// program never has. Without it root, who may write /usr/bin, would keep its
// settings there.
//
// The home folder is HOME when that is an absolute path; a program started
// without it (cron, a service, env -i) or with a relative one takes the
// user's home from the password database. When neither gives one,
// XDG_CONFIG_HOME alone still places the settings, and the folders beside
// them when XDG_DATA_HOME is not set either; without it there is no place for
// an installed program's settings: Find says so (Problem) and names no
// folder, so that nothing is written next to the program or in the working
// folder.
#include <string>

// The variables the base-directory rules read; an unset one is empty.
struct SETTINGS_ENVIRONMENT
{
    std::string strConfigHome; // XDG_CONFIG_HOME
    std::string strDataHome;   // XDG_DATA_HOME
    std::string strHome;       // HOME
    // The home folder of the user's entry in the password database, asked only
    // when HOME is not an absolute path; empty when there is no such entry.
    std::string strPasswordHome;
};

class CSettingsLocation
{
public:
    // The folder below the user's settings and data folders that both programs share.
    static constexpr const char* kFolderName = "qx";

    static SETTINGS_ENVIRONMENT ProcessEnvironment();

    // The place of the settings file fileName of the program in programDir (a
    // folder ending in "/").
    static CSettingsLocation Find(const std::string& programDir, const std::string& fileName,
                                  const SETTINGS_ENVIRONMENT& env = ProcessEnvironment());

    // The tools folder of the installed tree the program in programDir belongs
    // to, ending in "/"; empty when it belongs to none.
    static std::string InstalledToolsFolder(const std::string& programDir);
    // That folder relative to the program's, as the build's install layout has it.
    static const char* InstalledToolsRelative();

    // The window layout of the program whose settings folder (ending in "/")
    // is given: a file beside the settings file, so that a portable copy and an
    // installed one keep layouts of their own. When it is not there yet, the
    // layout every copy used to share ($XDG_CONFIG_HOME, else ~/.config, then
    // sharedFolder/sharedName) is copied there once, and left where it was.
    // Empty for an empty settings folder.
    static std::string WindowLayoutFile(const std::string& settingsFolder, const std::string& sharedFolder,
                                        const std::string& sharedName,
                                        const SETTINGS_ENVIRONMENT& env = ProcessEnvironment());
    // The layout file's name beside the settings file.
    static constexpr const char* kWindowLayoutName = "qx-layout.ini";

    bool IsPortable() const { return m_bPortable; }
    // There is a place for the settings; when not, Problem says why and the
    // folders are empty.
    bool IsFound() const { return m_strProblem.empty(); }
    const std::string& Problem() const { return m_strProblem; }
    // The folder of the settings file, ending in "/".
    const std::string& SettingsFolder() const { return m_strSettingsFolder; }
    // The folder the settings' folder names are taken below, ending in "/".
    const std::string& DataFolder() const { return m_strDataFolder; }
    // Empty when there is no place.
    std::string SettingsFile() const
    {
        return IsFound() ? m_strSettingsFolder + m_strFileName : std::string();
    }

    // Makes the settings and data folders where they are missing, each new folder
    // private to the user (as the base-directory rules ask); false when one cannot
    // be made, or when there is no place, with the folder and the system's reason
    // in *pWhy when given. A portable copy's folder is the program's own and is
    // there already.
    [[nodiscard]] bool MakeFolders(std::string* pWhy = nullptr) const;

private:
    bool m_bPortable = true;
    std::string m_strSettingsFolder;
    std::string m_strDataFolder;
    std::string m_strFileName;
    std::string m_strProblem;
};
