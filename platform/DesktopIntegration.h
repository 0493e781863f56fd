#pragma once
// A program's file types on a freedesktop.org desktop, in one user's data folder
// (XDG_DATA_HOME): a shared-mime-info package that declares the types, a
// desktop entry that opens such files with the program, and the icons of both;
// then the two databases the desktop reads them through (update-mime-database,
// update-desktop-database).
//
// Nothing here runs by itself: the program writes its types only when the user
// asks, and only the files that changed. The user's choices of default
// applications (mimeapps.list) are never read or written; the desktop entry
// only offers the program for its types. Removing takes away exactly what
// installing wrote: the files, the folders and databases that were not there
// before (a list of those is kept beside the files), and it rebuilds the
// databases that others' files still need.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

struct DESKTOP_MIME_TYPE
{
    std::string strType;            // "application/x-name"
    std::string strComment;         // English
    std::string strCommentRu;       // Russian; empty: none
    std::string strIcon;            // icon name; empty: the desktop's generic one
    std::string strSubClassOf;      // empty: none
    std::vector<std::string> globs; // "*.ext"
    // 50 is the desktop's default; an extension other programs use too gets
    // less, so that their types win where both claim a file.
    int nGlobWeight = 50;
};

struct DESKTOP_ICON
{
    std::string strName;    // without ".svg"
    std::string strContext; // "apps" or "mimetypes"
    std::string strSvg;     // the drawing
};

struct DESKTOP_FILE_TYPES
{
    // Names the desktop entry ("<id>.desktop"), the package ("<id>.xml") and
    // the folder of the install list.
    std::string strId;
    std::string strName;
    std::string strGenericName;
    std::string strGenericNameRu;
    std::string strComment;
    std::string strCommentRu;
    std::string strProgram; // absolute path of the program the entry runs
    std::string strIcon;    // the program's icon name
    std::vector<std::string> categories;
    // The types declared, and the ones the entry opens.
    std::vector<DESKTOP_MIME_TYPE> types;
    std::vector<DESKTOP_ICON> icons;
};

struct DESKTOP_FILE
{
    std::filesystem::path relative; // below the data folder
    std::string strContent;
};

struct DESKTOP_REPORT
{
    bool bOk = true;
    // Something was written or removed (false: everything already was as asked).
    bool bChanged = false;
    std::vector<std::filesystem::path> written; // or removed
    // What failed (the first failure ends the step), or what could not be done
    // afterwards (a database tool missing): for the user, in Russian.
    std::string strMessage;
};

class CDesktopIntegration
{
public:
    // Runs a database tool (its name and arguments); its exit code, or -1 when it
    // could not be started. The default looks the tool up on PATH.
    using ToolRunner = std::function<int(const std::vector<std::string>& argv)>;

    explicit CDesktopIntegration(std::filesystem::path dataHome);

    // XDG_DATA_HOME when it is an absolute path, else ~/.local/share; empty when
    // there is no home folder either.
    static std::filesystem::path DefaultDataHome();
    const std::filesystem::path& DataHome() const { return m_DataHome; }
    void SetToolRunner(ToolRunner runner) { m_Runner = std::move(runner); }

    // The files that describe the types, relative to the data folder.
    static std::vector<DESKTOP_FILE> Files(const DESKTOP_FILE_TYPES& types);
    static std::string MimePackageText(const DESKTOP_FILE_TYPES& types);
    // Empty when the program's path cannot be written into an entry (it holds
    // a control character, or is not absolute).
    static std::string DesktopEntryText(const DESKTOP_FILE_TYPES& types);
    // One argument of an entry's Exec line, quoted by the entry's rules and
    // escaped as the entry's string values are.
    static std::string QuoteExecArgument(const std::string& argument);

    // Every file is there as described.
    bool IsInstalled(const DESKTOP_FILE_TYPES& types) const;
    // Writes the files that differ and rebuilds the databases they change.
    [[nodiscard]] DESKTOP_REPORT Install(const DESKTOP_FILE_TYPES& types);
    // Removes the files, and the folders and databases the install made.
    [[nodiscard]] DESKTOP_REPORT Uninstall(const DESKTOP_FILE_TYPES& types);

private:
    static std::filesystem::path ListFile(const DESKTOP_FILE_TYPES& types);
    // The folders and databases the install may have made, below the data folder.
    static std::vector<std::filesystem::path> MadePaths(const DESKTOP_FILE_TYPES& types);
    std::vector<std::filesystem::path> ReadList(const DESKTOP_FILE_TYPES& types) const;
    [[nodiscard]] bool WriteList(const DESKTOP_FILE_TYPES& types,
                                 const std::vector<std::filesystem::path>& made);
    // False when the tool failed; the report then says so (its callers need not).
    [[nodiscard]] bool RunTool(const std::vector<std::string>& argv, DESKTOP_REPORT& report);

    std::filesystem::path m_DataHome;
    ToolRunner m_Runner;
};
