#pragma once
// Reader and writer of the settings file: UTF-8 text of "[section]" lines and
// "key = value" lines with an optional trailing comment. Sections and keys keep
// file order and are found by name through hash tables. The whole file is held in
// memory; it is written back only when it changed.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct INI_KEY
{
    uint32_t nHash = 0;
    std::string strName;
    std::string strValue;
    std::string strComment; // the trailing comment with its marker, empty when none
};

struct INI_SECTION
{
    uint32_t nHash = 0;
    std::string strName;
    std::vector<INI_KEY> keys;
};

enum : int32_t
{
    INI_STATE_UNREAD = 0,  // nothing read yet
    INI_STATE_CHANGED = 1, // the lists differ from the file
    INI_STATE_WRITTEN = 2, // the lists equal the file
};

enum : int32_t
{
    INI_ERROR_NONE = 0,
    INI_ERROR_READ = 1,    // the file could not be opened or read
    INI_ERROR_WRITE = 2,   // the file could not be written
    INI_ERROR_SECTION = 3, // reading stopped at a "[" line without "]"
};

class CIni
{
public:
    CIni() = default;
    virtual ~CIni();
    CIni(const CIni&) = delete;
    CIni& operator=(const CIni&) = delete;

    // The 32-bit hash of a name over its UTF-16 code units, kept with each section
    // and key. Lookups go by the whole name: short names can share this hash.
    static uint32_t Hash(std::string_view name);

    // Reads m_strFileName into the lists. False for an empty name, a file that
    // cannot be read (m_nError 1) or a malformed section line (m_nError 3; what came
    // before it is kept, and the rest of the file is written back unchanged after
    // the sections).
    [[nodiscard]] bool ReadFile();
    // Writes the lists when they changed (TRUE without writing when they did not).
    // The text goes to a temporary file that then replaces the old one. Refuses to
    // overwrite an existing file that could not be read. False: GetWriteError says why,
    // and the old file is as it was.
    [[nodiscard]] bool WriteFile();
    const std::string& GetWriteError() const { return m_strWriteError; }
    // Why the last ReadFile could not read the file (m_nError 1).
    const std::string& GetReadError() const { return m_strReadError; }
    // Writes the file unless reading or writing failed, then empties the lists; a
    // failure is not reported (see WriteFile).
    void Clear();
    // Empties the lists without writing.
    void Discard();

    // Section and key ids are string-table ids.
    std::string GetValueString(int sectionId, int keyId, const std::string& defaultValue);
    std::string GetValueString(std::string_view section, std::string_view key,
                               const std::string& defaultValue);
    int32_t GetValueInt(int keyId, int32_t defaultValue); // "Parameters"
    uint16_t GetValueOctal();                             // "CPU start address" in "Parameters"
    double GetValueDouble(double defaultValue);           // "CPU speed" in "Parameters"
    bool GetValueBool(int sectionId, int keyId, bool defaultValue);
    // The value of an entry the file has; false, and nothing added, when it has none.
    bool FindValue(int sectionId, int keyId, std::string& value) const;

    // True when the entry was added or its value changed.
    bool SetValueString(int sectionId, int keyId, const std::string& value);
    bool SetValueString(std::string_view section, std::string_view key, const std::string& value);
    void SetValueInt(int keyId, int32_t value); // "Parameters", decimal
    void SetValueOctal(uint16_t value);         // "CPU start address" in "Parameters", octal
    void SetValueDouble(double value);          // "CPU speed" in "Parameters", "%e" with a comma
    void SetValueBool(int sectionId, int keyId, bool value);

    const std::vector<INI_SECTION>& GetSections() const { return m_Sections; }
    // The raw bytes from a malformed section line to the end of the file.
    const std::string& GetUnreadTail() const { return m_strUnreadTail; }

    std::string m_strFileName;
    int32_t m_nState = INI_STATE_UNREAD;
    int32_t m_nError = INI_ERROR_NONE;

private:
    // Stores the entry: a new section goes to the end, a new key to the end of its
    // section; an existing key takes the value and keeps its comment (bFromFile:
    // unless the value reads back only before the comment of its own line).
    bool StoreValue(std::string_view section, std::string_view key, std::string_view value,
                    std::string_view comment, bool bFromFile);
    const INI_KEY* FindKey(std::string_view section, std::string_view key) const;
    void ParseLine(std::string_view line, std::string& currentSection);

    std::vector<INI_SECTION> m_Sections;
    // Positions in m_Sections and in each section's keys by name, so that a file
    // of any size reads in time proportional to its length.
    std::unordered_map<std::string, size_t> m_SectionIndex;
    std::vector<std::unordered_map<std::string, size_t>> m_KeyIndex; // per section
    size_t m_nLastSection = 0;
    size_t m_nReserveHint = 0; // while reading: key lines after the last section line
    std::string m_strUnreadTail;
    std::string m_strWriteError;
    std::string m_strReadError;
};
