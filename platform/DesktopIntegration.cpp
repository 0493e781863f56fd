/*
 * Registers a program's file types, menu entry and icons in the user's data folder and takes them
 * out again. Files derives each path and its wanted content from the description; Install writes
 * those that differ and then runs the two database tools, Uninstall removes them and rebuilds or
 * deletes the databases. The two are linked by a list on disk, written before the first file, of
 * the folders and databases that were not there before. Failures are gathered in the report, where
 * the first message is kept.
 */
#include "platform/DesktopIntegration.h"

#include "common/SafeFileWriter.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <system_error>

extern char** environ;

namespace fs = std::filesystem;

namespace
{
constexpr const char* kListName = "desktop-install.list";
// Both cache paths are relative to the data folder and also serve as entries of the install list,
// so with other texts the entries in lists already on disk would no longer match.
constexpr const char* kMimeCache = "mime/mime.cache";
constexpr const char* kDesktopCache = "applications/mimeinfo.cache";

// What update-mime-database makes from the packages of a folder, besides the
// types' own files in a folder per media type.
const char* const kMimeDatabaseFiles[] = {"XMLnamespaces", "aliases",   "generic-icons", "globs",
                                          "globs2",        "icons",     "magic",         "mime.cache",
                                          "subclasses",    "treemagic", "types",         "version"};

// Fits element text and attributes in double quotes; an apostrophe passes unchanged, so the
// attributes must not be put in single quotes.
std::string Xml(const std::string& text)
{
    std::string out;
    for (char c : text)
    {
        switch (c)
        {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// A string value of a desktop entry.
std::string EntryString(const std::string& text)
{
    // A raw line break would end the value and start a new line of the entry. The bytes of UTF-8
    // letters match none of the cases and pass through.
    std::string out;
    for (char c : text)
    {
        switch (c)
        {
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
    return out;
}

bool HasControlCharacter(const std::string& text)
{
    // Without the cast, bytes above 0x7F would be negative where char is signed and would count as
    // control characters, which would refuse paths with Cyrillic letters.
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

bool ReadWhole(const fs::path& path, std::string& content)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream text;
    text << in.rdbuf();
    content = text.str();
    // The input stream is asked, not the string stream: inserting an empty file sets the fail bit
    // on the latter, yet an empty file counts as read.
    return !in.bad();
}

bool Exists(const fs::path& path)
{
    std::error_code ec;
    // Looks at the link itself, so a link to nothing still exists. A path that cannot be examined
    // counts as absent.
    return fs::exists(fs::symlink_status(path, ec));
}

bool IsEmptyFolder(const fs::path& path)
{
    std::error_code ec;
    // A link to a folder does not count as a folder here, and an error counts as not empty, so
    // neither leads to a removal.
    return fs::is_directory(fs::symlink_status(path, ec)) && fs::is_empty(path, ec) && !ec;
}

// The folder holds a file other than those named.
bool HoldsOtherFiles(const fs::path& folder, const std::string& suffix)
{
    // With an empty suffix any entry counts, a subfolder too. Otherwise the name must be longer
    // than the suffix and end in it. A folder that is missing or cannot be read answers false.
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    {
        const std::string name = it->path().filename().string();
        if (suffix.empty() || (name.size() > suffix.size() && name.ends_with(suffix)))
            return true;
    }
    return false;
}

// Runs the tool found through PATH and waits for it to end. Answers its exit code, -1 when it
// could not be started or waited for, or 128 plus the signal that ended it, such as 137 for signal
// 9. argv must hold at least the tool's name.
int RunOnPath(const std::vector<std::string>& argv)
{
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    // The spawn call finds the end of the arguments by this null. The pointers borrow the strings
    // of argv, which outlive the call.
    args.push_back(nullptr);
    // The tools' notes (a folder outside the search path, and such) are not the
    // user's business: the result is told by the exit code.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int started = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0)
        return -1;
    int status = 0;
    // A signal to this process can interrupt the wait; giving up then would lose the exit code and
    // leave the child unreaped.
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    if (WIFEXITED(status))
    {
        // The shell's "not found" after the spawn itself went through.
        const int code = WEXITSTATUS(status);
        return code == 127 ? -1 : code;
    }
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}
} // namespace

CDesktopIntegration::CDesktopIntegration(fs::path dataHome)
    : m_DataHome(std::move(dataHome)), m_Runner(RunOnPath)
{
}

fs::path CDesktopIntegration::DefaultDataHome()
{
    // An XDG variable that is not an absolute path is to be ignored.
    if (const char* value = std::getenv("XDG_DATA_HOME"); value && value[0] == '/')
        return fs::path(value);
    if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        return fs::path(home) / ".local" / "share";
    // An empty path means no usable folder; Install and Uninstall answer it with an error before
    // touching the disk.
    return {};
}

// Escapes in two layers, which a reader of the entry undoes in reverse: first the quoting of the
// Exec argument, then that of string values. A dollar sign gets one backslash from the first and
// the second doubles it; a literal backslash ends up as four.
std::string CDesktopIntegration::QuoteExecArgument(const std::string& argument)
{
    std::string quoted = "\"";
    for (char c : argument)
    {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        // A field code is a per cent sign and a letter; a literal one is doubled.
        if (c == '%')
            quoted += '%';
        quoted += c;
    }
    quoted += '"';
    return EntryString(quoted);
}

std::string CDesktopIntegration::MimePackageText(const DESKTOP_FILE_TYPES& types)
{
    // The text must depend on nothing but the types: Install and IsInstalled compare it byte for
    // byte with the file on disk, and anything that varies between runs would make each install
    // look outdated.
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
    for (const DESKTOP_MIME_TYPE& type : types.types)
    {
        text += "  <mime-type type=\"" + Xml(type.strType) + "\">\n";
        text += "    <comment>" + Xml(type.strComment) + "</comment>\n";
        if (!type.strCommentRu.empty())
            text += "    <comment xml:lang=\"ru\">" + Xml(type.strCommentRu) + "</comment>\n";
        if (!type.strSubClassOf.empty())
            text += "    <sub-class-of type=\"" + Xml(type.strSubClassOf) + "\"/>\n";
        if (!type.strIcon.empty())
            text += "    <icon name=\"" + Xml(type.strIcon) + "\"/>\n";
        for (const std::string& glob : type.globs)
            text += "    <glob pattern=\"" + Xml(glob) + "\" weight=\"" + std::to_string(type.nGlobWeight) +
                    "\"/>\n";
        text += "  </mime-type>\n";
    }
    text += "</mime-info>\n";
    return text;
}

// Answers an empty text when the program's path is empty, not absolute or holds control
// characters; Install takes that as the sign to refuse. Optional keys are left out when their
// value is empty.
std::string CDesktopIntegration::DesktopEntryText(const DESKTOP_FILE_TYPES& types)
{
    if (types.strProgram.empty() || types.strProgram[0] != '/' || HasControlCharacter(types.strProgram))
        return {};
    std::string text = "[Desktop Entry]\nType=Application\nVersion=1.4\n";
    text += "Name=" + EntryString(types.strName) + "\n";
    if (!types.strGenericName.empty())
        text += "GenericName=" + EntryString(types.strGenericName) + "\n";
    if (!types.strGenericNameRu.empty())
        text += "GenericName[ru]=" + EntryString(types.strGenericNameRu) + "\n";
    if (!types.strComment.empty())
        text += "Comment=" + EntryString(types.strComment) + "\n";
    if (!types.strCommentRu.empty())
        text += "Comment[ru]=" + EntryString(types.strCommentRu) + "\n";
    if (!types.strIcon.empty())
        text += "Icon=" + EntryString(types.strIcon) + "\n";
    // The entry disappears from the menus when the program is gone.
    text += "TryExec=" + EntryString(types.strProgram) + "\n";
    // The field code for the opened file stays outside the quoting, which would double its per
    // cent sign and make it literal text.
    text += "Exec=" + QuoteExecArgument(types.strProgram) + " %f\n";
    text += "Terminal=false\n";
    if (!types.categories.empty())
    {
        text += "Categories=";
        // Each item of a list value ends with a semicolon, the last one too.
        for (const std::string& category : types.categories)
            text += EntryString(category) + ";";
        text += "\n";
    }
    text += "MimeType=";
    for (const DESKTOP_MIME_TYPE& type : types.types)
        text += EntryString(type.strType) + ";";
    text += "\n";
    return text;
}

// The order is relied on: Install looks for the desktop entry at index 1. The first part of each
// path also matters, since mime and applications decide which database is rebuilt.
std::vector<DESKTOP_FILE> CDesktopIntegration::Files(const DESKTOP_FILE_TYPES& types)
{
    std::vector<DESKTOP_FILE> files;
    files.push_back({fs::path("mime") / "packages" / (types.strId + ".xml"), MimePackageText(types)});
    files.push_back({fs::path("applications") / (types.strId + ".desktop"), DesktopEntryText(types)});
    for (const DESKTOP_ICON& icon : types.icons)
        files.push_back(
            {fs::path("icons") / "hicolor" / "scalable" / icon.strContext / (icon.strName + ".svg"),
             icon.strSvg});
    return files;
}

fs::path CDesktopIntegration::ListFile(const DESKTOP_FILE_TYPES& types)
{
    return fs::path(types.strId) / kListName;
}

std::vector<fs::path> CDesktopIntegration::MadePaths(const DESKTOP_FILE_TYPES& types)
{
    // Every folder on the way to a file, parents first; the databases; the
    // folder of the install list.
    std::vector<fs::path> paths;
    auto add = [&paths](const fs::path& p)
    {
        // The files share folders such as icons/hicolor, which are to appear once.
        if (std::find(paths.begin(), paths.end(), p) == paths.end())
            paths.push_back(p);
    };
    std::vector<fs::path> files;
    for (const DESKTOP_FILE& file : Files(types))
        files.push_back(file.relative);
    files.push_back(ListFile(types));
    for (const fs::path& file : files)
    {
        fs::path folder;
        // Stops before the last part, the file's own name: mime/packages/a.xml adds mime and
        // mime/packages.
        for (auto it = file.begin(); std::next(it) != file.end(); ++it)
        {
            folder /= *it;
            add(folder);
        }
    }
    add(kMimeCache);
    add(kDesktopCache);
    return paths;
}

std::vector<fs::path> CDesktopIntegration::ReadList(const DESKTOP_FILE_TYPES& types) const
{
    // Only paths the install can have made count: whatever else the list says
    // is not acted on.
    std::vector<fs::path> made;
    std::string text;
    // Without a readable list nothing counts as made, so Uninstall leaves the databases and shared
    // folders in place.
    if (!ReadWhole(m_DataHome / ListFile(types), text))
        return made;
    const std::vector<fs::path> known = MadePaths(types);
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
    {
        const fs::path p(line);
        // Compared with whole known paths, so a line that leads out of the data folder matches
        // nothing. A repeated line counts once.
        if (std::find(known.begin(), known.end(), p) != known.end() &&
            std::find(made.begin(), made.end(), p) == made.end())
            made.push_back(p);
    }
    return made;
}

bool CDesktopIntegration::WriteList(const DESKTOP_FILE_TYPES& types, const std::vector<fs::path>& made)
{
    std::error_code ec;
    fs::create_directories(m_DataHome / types.strId, ec);
    std::string text;
    // One relative path a line with forward slashes, the form ReadList takes apart again.
    for (const fs::path& p : made)
        text += p.generic_string() + "\n";
    CSafeFileWriter writer;
    // Commit is reached after the whole text was written; a failure in any of the three steps
    // answers false.
    return writer.Open((m_DataHome / ListFile(types)).string()) && writer.Write(text.data(), text.size()) &&
           writer.Commit();
}

// A failed tool marks the report but undoes nothing: the files stay written. A negative code,
// which an empty runner gives too, is told as a missing program with the package to get it from.
bool CDesktopIntegration::RunTool(const std::vector<std::string>& argv, DESKTOP_REPORT& report)
{
    const int code = m_Runner ? m_Runner(argv) : -1;
    if (code == 0)
        return true;
    report.bOk = false;
    if (report.strMessage.empty())
    {
        const char* package = argv[0] == "update-mime-database" ? "shared-mime-info" : "desktop-file-utils";
        report.strMessage =
            code < 0 ? "Программа " + argv[0] + " не найдена (она входит в пакет " + package +
                           "): рабочий стол увидит типы файлов, когда она будет запущена."
                     : "Программа " + argv[0] + " завершилась с ошибкой " + std::to_string(code) + ".";
    }
    return false;
}

// True when each file is there with exactly the wanted bytes, so a moved program or a changed icon
// answers false. The databases are not looked at.
bool CDesktopIntegration::IsInstalled(const DESKTOP_FILE_TYPES& types) const
{
    for (const DESKTOP_FILE& file : Files(types))
    {
        std::string content;
        if (!ReadWhole(m_DataHome / file.relative, content) || content != file.strContent)
            return false;
    }
    return true;
}

// Can be repeated: files that already match are left alone. The path checks come before anything
// is written. When a file cannot be written, those before it stay, and the list lets Uninstall
// take them back.
DESKTOP_REPORT CDesktopIntegration::Install(const DESKTOP_FILE_TYPES& types)
{
    DESKTOP_REPORT report;
    const std::vector<DESKTOP_FILE> files = Files(types);
    if (m_DataHome.empty() || !m_DataHome.is_absolute())
    {
        report.bOk = false;
        report.strMessage = "Не найдена папка данных пользователя (XDG_DATA_HOME или ~/.local/share).";
        return report;
    }
    if (files[1].strContent.empty())
    {
        report.bOk = false;
        report.strMessage =
            "Путь программы \"" + types.strProgram + "\" нельзя записать в ярлык рабочего стола.";
        return report;
    }

    // First the list of what this install makes, so that a step cut short can
    // still be taken back.
    std::vector<fs::path> made = ReadList(types);
    // Earlier entries are kept: on a second install the folders exist already, and without the old
    // list they would pass for someone else's.
    const size_t listed = made.size();
    for (const fs::path& p : MadePaths(types))
        if (!Exists(m_DataHome / p) && std::find(made.begin(), made.end(), p) == made.end())
            made.push_back(p);
    // Written when something was added to it, so a repeat that makes nothing new leaves the list
    // alone.
    if (made.size() != listed && !WriteList(types, made))
    {
        report.bOk = false;
        report.strMessage = "Невозможно записать файл " + (m_DataHome / ListFile(types)).string() + ".";
        return report;
    }

    // A missing database calls for its tool even when no file changes, so an install made while
    // the tool was absent is completed by the next one.
    bool mimeChanged = !Exists(m_DataHome / kMimeCache);
    bool entryChanged = !Exists(m_DataHome / kDesktopCache);
    for (const DESKTOP_FILE& file : files)
    {
        const fs::path path = m_DataHome / file.relative;
        std::string content;
        if (ReadWhole(path, content) && content == file.strContent)
            continue;
        std::error_code ec;
        fs::create_directories(path.parent_path(), ec);
        CSafeFileWriter writer;
        if (!writer.Open(path.string()) || !writer.Write(file.strContent.data(), file.strContent.size()) ||
            !writer.Commit())
        {
            report.bOk = false;
            report.strMessage = "Невозможно записать файл " + path.string() + ".";
            return report;
        }
        report.bChanged = true;
        report.written.push_back(path);
        // Icons match neither name and start no tool.
        const std::string top = file.relative.begin()->string();
        mimeChanged |= top == "mime";
        entryChanged |= top == "applications";
    }
    if (mimeChanged)
    {
        report.bChanged = true;
        // A failure is in the report, which the caller shows.
        (void)RunTool({"update-mime-database", (m_DataHome / "mime").string()}, report);
    }
    if (entryChanged)
    {
        // Set before the tool runs, so a report can say both changed and failed. This tool runs
        // even if the other one failed.
        report.bChanged = true;
        // A failure is in the report, which the caller shows.
        (void)RunTool({"update-desktop-database", (m_DataHome / "applications").string()}, report);
    }
    return report;
}

// Removes the files by their derived paths, whatever their content, and uses the list for the
// databases and folders. If one of those files cannot be removed it stops before the list is
// deleted, so a later call can go on from there.
DESKTOP_REPORT CDesktopIntegration::Uninstall(const DESKTOP_FILE_TYPES& types)
{
    DESKTOP_REPORT report;
    if (m_DataHome.empty() || !m_DataHome.is_absolute())
    {
        report.bOk = false;
        report.strMessage = "Не найдена папка данных пользователя (XDG_DATA_HOME или ~/.local/share).";
        return report;
    }
    // Read into memory first, because the list file is deleted before the folders are dealt with.
    const std::vector<fs::path> made = ReadList(types);
    auto wasMade = [&made](const fs::path& p)
    { return std::find(made.begin(), made.end(), p) != made.end(); };
    auto remove = [this, &report](const fs::path& relative)
    {
        std::error_code ec;
        const fs::path path = m_DataHome / relative;
        // A path that is absent or a folder counts as done, which lets an uninstall run over a
        // partial install.
        if (!Exists(path) || fs::is_directory(fs::symlink_status(path, ec)))
            return true;
        if (!fs::remove(path, ec))
        {
            report.bOk = false;
            if (report.strMessage.empty())
                report.strMessage = "Невозможно удалить файл " + path.string() + ".";
            return false;
        }
        report.bChanged = true;
        // Here the report's written paths are those removed.
        report.written.push_back(path);
        return true;
    };

    bool mimeRemoved = false;
    bool entryRemoved = false;
    for (const DESKTOP_FILE& file : Files(types))
    {
        // Asked before the removal, as remove also answers true for a file that was not there, and
        // that alone needs no rebuild.
        const bool existed = Exists(m_DataHome / file.relative);
        if (!remove(file.relative))
            return report;
        const std::string top = file.relative.begin()->string();
        mimeRemoved |= existed && top == "mime";
        entryRemoved |= existed && top == "applications";
    }

    // The databases: rebuilt for the others' files that are left; taken away
    // when this install made them and nothing is left to be in them.
    const fs::path mime = m_DataHome / "mime";
    // Entered also when the package was already gone but the list names the database, which would
    // otherwise stay behind.
    if (mimeRemoved || wasMade(kMimeCache))
    {
        // Both conditions are needed: a database that was there before the install is rebuilt even
        // with no packages left, and one still serving other packages is not deleted.
        if (!HoldsOtherFiles(mime / "packages", "") && wasMade(kMimeCache))
        {
            for (const char* name : kMimeDatabaseFiles)
                remove(fs::path("mime") / name);
            // With no package left, every type's file in the media folders is
            // one of ours.
            std::error_code ec;
            for (fs::directory_iterator it(mime, ec), end; !ec && it != end; it.increment(ec))
            {
                // Links to folders are not followed. The packages folder is on the install list if
                // it was made, and is dealt with at the end.
                if (!fs::is_directory(it->symlink_status()) || it->path().filename() == "packages")
                    continue;
                std::error_code inner;
                for (fs::directory_iterator file(it->path(), inner); !inner && file != end;
                     file.increment(inner))
                    if (file->path().extension() == ".xml")
                        remove(fs::relative(file->path(), m_DataHome));
                // Files without the .xml ending stay, and keep their folder.
                if (IsEmptyFolder(it->path()))
                    fs::remove(it->path(), inner);
            }
        }
        else if (Exists(mime))
            // A failure is in the report, which the caller shows.
            (void)RunTool({"update-mime-database", mime.string()}, report);
    }
    const fs::path applications = m_DataHome / "applications";
    if (entryRemoved || wasMade(kDesktopCache))
    {
        // The suffix keeps the database itself, which lies in this same folder, from counting as
        // another program's entry.
        if (!HoldsOtherFiles(applications, ".desktop") && wasMade(kDesktopCache))
            remove(kDesktopCache);
        else if (Exists(applications))
            // A failure is in the report, which the caller shows.
            (void)RunTool({"update-desktop-database", applications.string()}, report);
    }

    // The list and its folder (this program's own), then the folders made,
    // deepest first, where they are empty.
    remove(ListFile(types));
    // The list's own folder is tried even when the list does not name it; the loop leaves it out
    // so that it is not entered twice.
    std::vector<fs::path> folders = {ListFile(types).parent_path()};
    for (const fs::path& p : made)
        if (p != kMimeCache && p != kDesktopCache && p != folders[0])
            folders.push_back(p);
    // Sorted by the number of path parts: icons/hicolor/scalable has three and comes before
    // icons/hicolor with two, because a parent is empty only once its subfolders are gone.
    std::sort(folders.begin(), folders.end(),
              [](const fs::path& a, const fs::path& b)
              { return std::distance(a.begin(), a.end()) > std::distance(b.begin(), b.end()); });
    for (const fs::path& folder : folders)
    {
        std::error_code ec;
        // A folder that has since received other files is kept, and this is not reported as a
        // failure.
        if (IsEmptyFolder(m_DataHome / folder) && fs::remove(m_DataHome / folder, ec))
            report.bChanged = true;
    }
    return report;
}
