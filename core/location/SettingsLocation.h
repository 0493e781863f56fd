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
#include <string>

// The variables the base-directory rules read; an unset one is empty.
struct SETTINGS_ENVIRONMENT
{
    std::string strConfigHome; // XDG_CONFIG_HOME
    std::string strDataHome;   // XDG_DATA_HOME
    std::string strHome;       // HOME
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

    bool IsPortable() const { return m_bPortable; }
    // The folder of the settings file, ending in "/".
    const std::string& SettingsFolder() const { return m_strSettingsFolder; }
    // The folder the settings' folder names are taken below, ending in "/".
    const std::string& DataFolder() const { return m_strDataFolder; }
    std::string SettingsFile() const { return m_strSettingsFolder + m_strFileName; }

    // Makes the settings and data folders where they are missing, each new folder
    // private to the user (as the base-directory rules ask); false when one cannot
    // be made. A portable copy's folder is the program's own and is there already.
    bool MakeFolders() const;

private:
    bool m_bPortable = true;
    std::string m_strSettingsFolder;
    std::string m_strDataFolder;
    std::string m_strFileName;
};
