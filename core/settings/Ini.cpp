#include "settings/Ini.h"

#include "common/SafeFileWriter.h"
#include "common/StringTable.h"
#include "common/TextHelpers.h"
#include "text/Utf8.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// A settings file is a few kilobytes; anything far larger is not one, and is left alone.
constexpr size_t kMaxFileSize = 4 * 1024 * 1024;

constexpr std::string_view kBom = "\xEF\xBB\xBF";

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string_view TrimQuotes(std::string_view text)
{
    while (!text.empty() && text.front() == '"')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == '"')
        text.remove_suffix(1);
    return text;
}

// Position of the comment marker in the text after "=": the first ";", else the
// first "#", else the first "//". A value that opens with a double quote is
// searched only after its closing quote, so a quoted value may hold the markers.
size_t FindCommentMarker(std::string_view rest)
{
    size_t from = 0;
    while (from < rest.size() && IsBlank(rest[from]))
        from++;
    if (from < rest.size() && rest[from] == '"')
    {
        const size_t close = rest.find('"', from + 1);
        from = close == std::string_view::npos ? 0 : close + 1;
    }
    else
    {
        from = 0;
    }
    const std::string_view search = rest.substr(from);
    size_t marker = search.find(';');
    if (marker == std::string_view::npos)
        marker = search.find('#');
    if (marker == std::string_view::npos)
        marker = search.find("//");
    return marker == std::string_view::npos ? marker : from + marker;
}

// The value and the comment of the text after a line's "=": the value is
// trimmed of blanks and then of double quotes at both ends.
std::pair<std::string_view, std::string_view> SplitValue(std::string_view rest)
{
    const size_t marker = FindCommentMarker(rest);
    std::string_view value = rest;
    std::string_view comment;
    if (marker != std::string_view::npos)
    {
        value = rest.substr(0, marker);
        comment = rest.substr(marker);
    }
    return {TrimQuotes(Trim(value)), comment};
}

// Whether the line's text after "=" as the writer puts it (the value as shown,
// then a tab and the comment) reads back as this value and comment.
bool ReadsBackAs(std::string_view shown, std::string_view value, std::string_view comment)
{
    std::string written = " " + std::string(shown);
    if (!comment.empty())
        written += "\t" + std::string(comment);
    const auto [readValue, readComment] = SplitValue(written);
    return readValue == value && readComment == comment;
}

// The value as it goes into the file before its comment: as it stands when that
// reads back as it, else in double quotes (blanks at the ends, comment markers).
// Values that read back neither way are refused when they are set
// (CanStoreValue), so only a value as odd as that in a file that was read could
// land in the last case.
std::string FormatValue(std::string_view value, std::string_view comment)
{
    if (ReadsBackAs(value, value, comment))
        return std::string(value);
    return "\"" + std::string(value) + "\"";
}

bool CanWriteBack(std::string_view value, std::string_view comment)
{
    return ReadsBackAs(FormatValue(value, comment), value, comment);
}

// A line end or a zero byte would end the line early, and bytes that are not
// UTF-8 would read back converted as CP1251.
bool IsLineText(std::string_view text)
{
    return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos && IsValidUtf8(text);
}

bool CanStoreValue(std::string_view value, std::string_view comment)
{
    return IsLineText(value) && CanWriteBack(value, comment);
}

// Names the reader would give back unchanged: a section name without "]", a key
// name without "=" that does not start like a comment or a section line.
bool CanStoreSection(std::string_view name)
{
    return !name.empty() && IsLineText(name) && Trim(name) == name &&
           name.find(']') == std::string_view::npos;
}

bool CanStoreKey(std::string_view name)
{
    return !name.empty() && IsLineText(name) && Trim(name) == name &&
           name.find('=') == std::string_view::npos && name.front() != '[' && name.front() != ';' &&
           name.front() != '#' && name.substr(0, 2) != "//";
}

// Key lines (lines with a "=") from start up to the next line that opens a
// section: at most that many keys follow a section line, so its section gets
// room for them at once (a large file would otherwise be copied again and
// again as it grows).
size_t KeyLinesBeforeNextSection(std::string_view text, size_t start)
{
    size_t lines = 0;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = Trim(text.substr(start, end - start));
        if (!line.empty() && line.front() == '[')
            break;
        if (line.find('=') != std::string_view::npos)
            lines++;
        start = end + 1;
    }
    return lines;
}

bool FileExists(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// The whole file, or false (and why in error) when it cannot be opened or read or
// is too large.
bool ReadWholeFile(const std::string& path, std::string& content, std::string& error)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
    {
        error = std::strerror(errno);
        return false;
    }
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (!ok)
        error = "not a regular file";
    content.clear();
    char buffer[16384];
    while (ok)
    {
        const ssize_t n = ::read(fd, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
        {
            error = std::string("read: ") + std::strerror(errno);
            ok = false;
        }
        else if (n == 0)
            break;
        else if (content.size() + static_cast<size_t>(n) > kMaxFileSize)
        {
            error = "too large for a settings file";
            ok = false;
        }
        else
            content.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return ok;
}

// Under a temporary name of its own beside the file, renamed over it once all of the
// text is on disk: a failed save leaves the old file as it was.
bool WriteWholeFile(const std::string& path, const std::string& content, std::string& error)
{
    CSafeFileWriter writer;
    if (writer.Open(path) && writer.Write(content.data(), content.size()) && writer.Commit())
        return true;
    error = writer.GetError();
    return false;
}
} // namespace

CIni::~CIni()
{
    Clear();
}

uint32_t CIni::Hash(std::string_view name)
{
    const std::u16string s = Utf8ToUtf16(name);
    const size_t n = s.size();
    if (n == 0)
        return 0;
    if (n == 1)
        return s[0];
    uint32_t hash = 0;
    for (uint32_t i = 1; i < n; i++)
    {
        hash += (256 * i + s[i - 1]) * (256 * (i + 1) + s[i]);
        if (i & 1)
            hash += uint32_t{s[i]} * 256;
    }
    return hash;
}

bool CIni::ReadFile()
{
    m_nState = INI_STATE_UNREAD;
    m_nError = INI_ERROR_NONE;
    m_strUnreadTail.clear();
    m_strReadError.clear();
    if (m_strFileName.empty())
        return false;
    std::string content;
    if (!ReadWholeFile(m_strFileName, content, m_strReadError))
    {
        m_nError = INI_ERROR_READ;
        return false;
    }

    std::string_view text = content;
    // Editors that add a byte-order mark would otherwise hide the first section.
    if (text.substr(0, kBom.size()) == kBom)
        text.remove_prefix(kBom.size());

    std::string currentSection;
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        const size_t next = end == std::string_view::npos ? text.size() : end + 1;
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view raw = text.substr(start, end - start);
        if (raw.empty())
        {
            start = next;
            continue;
        }
        if (raw.front() == '\0')
        {
            // A line that starts with a zero byte ends the text; the rest is kept as it is.
            m_strUnreadTail = std::string(text.substr(start));
            break;
        }
        // The line as a C string: a zero byte ends it.
        raw = raw.substr(0, raw.find('\0'));
        std::string converted;
        std::string_view line = raw;
        if (!IsValidUtf8(raw))
            line = converted = Cp1251ToUtf8(raw);
        const std::string_view trimmed = Trim(line);
        if (!trimmed.empty() && trimmed.front() == '[' && trimmed.find(']') == std::string_view::npos)
        {
            // The reading ends here; the unread rest is written back after the
            // sections so that nothing of it is lost.
            m_strUnreadTail = std::string(text.substr(start));
            m_nError = INI_ERROR_SECTION;
            m_nState = INI_STATE_CHANGED;
            return false;
        }
        if (!trimmed.empty() && trimmed.front() == '[')
            m_nReserveHint = KeyLinesBeforeNextSection(text, next);
        ParseLine(trimmed, currentSection);
        start = next;
    }
    m_nReserveHint = 0;
    m_nState = INI_STATE_CHANGED;
    return true;
}

void CIni::ParseLine(std::string_view line, std::string& currentSection)
{
    if (line.empty() || line.front() == ';' || line.front() == '#' || line.substr(0, 2) == "//")
        return;
    if (line.front() == '[')
    {
        const size_t close = line.find(']');
        currentSection = std::string(Trim(line.substr(1, close - 1)));
        return;
    }
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos || equals == 0)
        return;
    const std::string_view key = Trim(line.substr(0, equals));
    const auto [value, comment] = SplitValue(line.substr(equals + 1));
    if (currentSection.empty() || key.empty())
        return;
    StoreValue(currentSection, key, value, comment, true);
}

bool CIni::StoreValue(std::string_view section, std::string_view key, std::string_view value,
                      std::string_view comment, bool bFromFile)
{
    // Lines of a file mostly follow the section before them.
    if (m_nLastSection >= m_Sections.size() || m_Sections[m_nLastSection].strName != section)
    {
        const auto [it, added] = m_SectionIndex.try_emplace(std::string(section), m_Sections.size());
        if (added)
        {
            m_Sections.push_back(INI_SECTION{Hash(section), std::string(section), {}});
            m_KeyIndex.emplace_back();
        }
        m_nLastSection = it->second;
    }
    INI_SECTION& s = m_Sections[m_nLastSection];
    if (m_nReserveHint > 0)
    {
        s.keys.reserve(s.keys.size() + m_nReserveHint);
        m_nReserveHint = 0;
    }
    const auto [keyIt, newKey] = m_KeyIndex[m_nLastSection].try_emplace(std::string(key), s.keys.size());
    if (newKey)
    {
        INI_KEY& k = s.keys.emplace_back();
        k.nHash = Hash(key);
        k.strName = keyIt->first;
        k.strValue = value;
        k.strComment = comment;
        return true;
    }
    INI_KEY& k = s.keys[keyIt->second];
    if (k.strValue == value)
        return false;
    k.strValue = std::string(value);
    // A later line of the file for the same key whose value the file can give
    // back only before its own comment ("a\"#;" is a"# and ";") brings that
    // comment along; otherwise writing the file back would change the value.
    if (bFromFile && !CanWriteBack(k.strValue, k.strComment))
        k.strComment = std::string(comment);
    return true;
}

const INI_KEY* CIni::FindKey(std::string_view section, std::string_view key) const
{
    const auto sectionIt = m_SectionIndex.find(std::string(section));
    if (sectionIt == m_SectionIndex.end())
        return nullptr;
    const auto& keys = m_KeyIndex[sectionIt->second];
    const auto keyIt = keys.find(std::string(key));
    return keyIt == keys.end() ? nullptr : &m_Sections[sectionIt->second].keys[keyIt->second];
}

bool CIni::WriteFile()
{
    m_strWriteError.clear();
    if (m_nState == INI_STATE_UNREAD || m_Sections.empty() || m_strFileName.empty())
    {
        m_strWriteError = "nothing has been read or set to write";
        return false;
    }
    if (m_nState == INI_STATE_WRITTEN)
        return true;
    // A file that is there but could not be read holds the user's settings, which
    // the defaults in memory must not replace.
    if (m_nError == INI_ERROR_READ && FileExists(m_strFileName))
    {
        m_strWriteError = "the file could not be read at start, so it is not replaced";
        return false;
    }

    std::string text;
    for (const INI_SECTION& section : m_Sections)
    {
        text += '[';
        text += section.strName;
        text += "]\r\n";
        for (const INI_KEY& key : section.keys)
        {
            text += key.strName;
            text += " = ";
            text += FormatValue(key.strValue, key.strComment);
            if (!key.strComment.empty())
            {
                text += '\t';
                text += key.strComment;
            }
            text += "\r\n";
        }
        text += "\r\n";
    }
    text += m_strUnreadTail;

    if (!WriteWholeFile(m_strFileName, text, m_strWriteError))
    {
        m_nError = INI_ERROR_WRITE;
        return false;
    }
    m_nState = INI_STATE_WRITTEN;
    m_nError = INI_ERROR_NONE;
    return true;
}

void CIni::Clear()
{
    // The last chance of a file nobody wrote before (the settings object writes and
    // reports itself first): there is nobody left to tell here.
    if (m_nError != INI_ERROR_READ && m_nError != INI_ERROR_WRITE)
        (void)WriteFile();
    Discard();
}

void CIni::Discard()
{
    m_Sections.clear();
    m_SectionIndex.clear();
    m_KeyIndex.clear();
    m_nLastSection = 0;
    m_strUnreadTail.clear();
    m_nState = INI_STATE_UNREAD;
}

std::string CIni::GetValueString(std::string_view section, std::string_view key,
                                 const std::string& defaultValue)
{
    // A file that cannot be read leaves the defaults; m_nError and GetReadError tell
    // the settings object, which says so.
    if (m_nState == INI_STATE_UNREAD)
        (void)ReadFile();
    if (const INI_KEY* k = FindKey(section, key))
        return k->strValue;
    SetValueString(section, key, defaultValue);
    return defaultValue;
}

std::string CIni::GetValueString(int sectionId, int keyId, const std::string& defaultValue)
{
    return GetValueString(LoadQxString(sectionId), LoadQxString(keyId), defaultValue);
}

bool CIni::FindValue(int sectionId, int keyId, std::string& value) const
{
    const INI_KEY* k = FindKey(LoadQxString(sectionId), LoadQxString(keyId));
    if (k == nullptr)
        return false;
    value = k->strValue;
    return true;
}

int32_t CIni::GetValueInt(int keyId, int32_t defaultValue)
{
    const std::string value = GetValueString(IDS_SECTION_PARAMETERS, keyId, std::string());
    return value.empty() ? defaultValue : ParseDecimalInt(value);
}

uint16_t CIni::GetValueOctal()
{
    return ParseOctalWord(GetValueString(IDS_SECTION_PARAMETERS, IDS_KEY_CPU_START_ADDRESS, std::string()));
}

double CIni::GetValueDouble(double defaultValue)
{
    const std::string value = GetValueString(IDS_SECTION_PARAMETERS, IDS_KEY_CPU_SPEED, std::string());
    return value.empty() ? defaultValue : ParseCommaDouble(value);
}

bool CIni::GetValueBool(int sectionId, int keyId, bool defaultValue)
{
    const std::string value = GetValueString(sectionId, keyId, std::string());
    if (value.empty())
        return defaultValue;
    if (value == "1")
        return true;
    return value.size() == 3 && (value[0] | 0x20) == 'y' && (value[1] | 0x20) == 'e' &&
           (value[2] | 0x20) == 's';
}

bool CIni::SetValueString(std::string_view section, std::string_view key, const std::string& value)
{
    // What the file could not give back as it was set is not stored: no line
    // breaks or zero bytes, nothing that changes when read again.
    if (!CanStoreSection(section) || !CanStoreKey(key))
        return false;
    // An existing key keeps its comment, which the value is written before.
    const INI_KEY* existing = FindKey(section, key);
    if (!CanStoreValue(value, existing ? std::string_view(existing->strComment) : std::string_view()))
        return false;
    if (!StoreValue(section, key, value, std::string_view(), false))
        return false;
    m_nState = INI_STATE_CHANGED;
    return true;
}

bool CIni::SetValueString(int sectionId, int keyId, const std::string& value)
{
    return SetValueString(LoadQxString(sectionId), LoadQxString(keyId), value);
}

void CIni::SetValueInt(int keyId, int32_t value)
{
    SetValueString(IDS_SECTION_PARAMETERS, keyId, std::to_string(value));
}

void CIni::SetValueOctal(uint16_t value)
{
    char text[8];
    std::snprintf(text, sizeof(text), "%o", static_cast<unsigned>(value));
    SetValueString(IDS_SECTION_PARAMETERS, IDS_KEY_CPU_START_ADDRESS, text);
}

void CIni::SetValueDouble(double value)
{
    SetValueString(IDS_SECTION_PARAMETERS, IDS_KEY_CPU_SPEED, FormatCommaExponent(value));
}

void CIni::SetValueBool(int sectionId, int keyId, bool value)
{
    SetValueString(sectionId, keyId, value ? "Yes" : "No");
}
