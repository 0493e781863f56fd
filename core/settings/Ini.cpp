#include "settings/Ini.h"

#include "common/StringTable.h"
#include "common/TextHelpers.h"
#include "text/Utf8.h"

#include <cerrno>
#include <cstdio>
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

// A value that would not read back as itself is written in double quotes.
bool NeedsQuotes(std::string_view value)
{
    if (value.empty())
        return false;
    if (IsBlank(value.front()) || IsBlank(value.back()))
        return true;
    return value.find_first_of(";#") != std::string_view::npos || value.find("//") != std::string_view::npos;
}

// A line break inside a name or value would start a new line of the file.
void AppendField(std::string& out, std::string_view text)
{
    for (char c : text)
        out += (c == '\r' || c == '\n' || c == '\0') ? ' ' : c;
}

bool FileExists(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// The whole file, or false when it cannot be opened or read or is too large.
bool ReadWholeFile(const std::string& path, std::string& content)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    content.clear();
    char buffer[16384];
    while (ok)
    {
        const ssize_t n = ::read(fd, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            ok = false;
        else if (n == 0)
            break;
        else if (content.size() + static_cast<size_t>(n) > kMaxFileSize)
            ok = false;
        else
            content.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return ok;
}

bool WriteWholeFile(const std::string& path, const std::string& content)
{
    const std::string temporary = path + ".tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    struct stat st;
    if (::stat(path.c_str(), &st) == 0)
        (void)::fchmod(fd, st.st_mode & 07777);
    bool ok = true;
    size_t done = 0;
    while (ok && done < content.size())
    {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            ok = false;
        else
            done += static_cast<size_t>(n);
    }
    ok = ok && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    ok = ok && std::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok)
        std::remove(temporary.c_str());
    return ok;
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
    if (m_strFileName.empty())
        return false;
    std::string content;
    if (!ReadWholeFile(m_strFileName, content))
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
        const std::string line = IsValidUtf8(raw) ? std::string(raw) : Cp1251ToUtf8(raw);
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
        ParseLine(trimmed, currentSection);
        start = next;
    }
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
    const std::string_view rest = line.substr(equals + 1);
    const size_t marker = FindCommentMarker(rest);
    std::string_view value = rest;
    std::string_view comment;
    if (marker != std::string_view::npos)
    {
        value = rest.substr(0, marker);
        comment = rest.substr(marker);
    }
    value = TrimQuotes(Trim(value));
    if (currentSection.empty() || key.empty())
        return;
    StoreValue(currentSection, key, value, comment);
}

bool CIni::StoreValue(std::string_view section, std::string_view key, std::string_view value,
                      std::string_view comment)
{
    const uint32_t sectionHash = Hash(section);
    INI_SECTION* pSection = nullptr;
    for (INI_SECTION& s : m_Sections)
    {
        if (s.nHash == sectionHash && s.strName == section)
        {
            pSection = &s;
            break;
        }
    }
    if (!pSection)
    {
        m_Sections.push_back(INI_SECTION{sectionHash, std::string(section), {}});
        pSection = &m_Sections.back();
    }
    const uint32_t keyHash = Hash(key);
    for (INI_KEY& k : pSection->keys)
    {
        if (k.nHash == keyHash && k.strName == key)
        {
            if (k.strValue == value)
                return false;
            k.strValue = std::string(value);
            return true;
        }
    }
    pSection->keys.push_back(INI_KEY{keyHash, std::string(key), std::string(value), std::string(comment)});
    return true;
}

const INI_KEY* CIni::FindKey(std::string_view section, std::string_view key) const
{
    const uint32_t sectionHash = Hash(section);
    const uint32_t keyHash = Hash(key);
    for (const INI_SECTION& s : m_Sections)
    {
        if (s.nHash != sectionHash || s.strName != section)
            continue;
        for (const INI_KEY& k : s.keys)
        {
            if (k.nHash == keyHash && k.strName == key)
                return &k;
        }
        return nullptr;
    }
    return nullptr;
}

bool CIni::WriteFile()
{
    if (m_nState == INI_STATE_UNREAD || m_Sections.empty() || m_strFileName.empty())
        return false;
    if (m_nState == INI_STATE_WRITTEN)
        return true;
    // A file that is there but could not be read holds the user's settings, which
    // the defaults in memory must not replace.
    if (m_nError == INI_ERROR_READ && FileExists(m_strFileName))
        return false;

    std::string text;
    for (const INI_SECTION& section : m_Sections)
    {
        text += '[';
        AppendField(text, section.strName);
        text += "]\r\n";
        for (const INI_KEY& key : section.keys)
        {
            AppendField(text, key.strName);
            text += " = ";
            const bool quotes = NeedsQuotes(key.strValue);
            if (quotes)
                text += '"';
            AppendField(text, key.strValue);
            if (quotes)
                text += '"';
            if (!key.strComment.empty())
            {
                text += '\t';
                AppendField(text, key.strComment);
            }
            text += "\r\n";
        }
        text += "\r\n";
    }
    text += m_strUnreadTail;

    if (!WriteWholeFile(m_strFileName, text))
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
    if (m_nError != INI_ERROR_READ && m_nError != INI_ERROR_WRITE)
        WriteFile();
    Discard();
}

void CIni::Discard()
{
    m_Sections.clear();
    m_strUnreadTail.clear();
    m_nState = INI_STATE_UNREAD;
}

std::string CIni::GetValueString(std::string_view section, std::string_view key,
                                 const std::string& defaultValue)
{
    if (m_nState == INI_STATE_UNREAD)
        ReadFile();
    if (const INI_KEY* k = FindKey(section, key))
        return k->strValue;
    SetValueString(section, key, defaultValue);
    return defaultValue;
}

std::string CIni::GetValueString(int sectionId, int keyId, const std::string& defaultValue)
{
    return GetValueString(LoadQxString(sectionId), LoadQxString(keyId), defaultValue);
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
    // The reader drops entries without a section or key name; so does the writer's side.
    if (section.empty() || key.empty())
        return false;
    if (!StoreValue(section, key, value, std::string_view()))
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
