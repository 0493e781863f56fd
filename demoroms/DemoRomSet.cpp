#include "demoroms/DemoRomSet.h"

#include "common/PathHelpers.h"
#include "common/SafeFileWriter.h"
#include "common/StringTable.h"
#include "demoroms/DemoMonitor.h"
#include "demoroms/WordAssembler.h"
#include "location/SettingsLocation.h"
#include "settings/Ini.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>

namespace
{
// "Rom Directory" of "Directories", as the settings name it.
constexpr int kRomDirectoryKeyId = 40088;

void PutWords(std::vector<uint8_t>& image, const std::vector<uint16_t>& words)
{
    for (size_t i = 0; i < words.size() && 2 * i + 1 < image.size(); i++)
    {
        image[2 * i] = static_cast<uint8_t>(words[i]);
        image[2 * i + 1] = static_cast<uint8_t>(words[i] >> 8);
    }
}

// The disk ROM's start. The A16M and SMK512 controllers reset into a mode that
// shows this ROM over the register page, so that the start address the
// machine reads from 0177716 takes the byte at 07717 of the image: 0340 makes
// it 0160000, here. The machine is then switched (0177130: 6 arms the memory
// control, 0140 applies mode 96) to its own memory with this ROM at 0160000,
// and jumps to the board's own start address, now read from 0177716 itself.
// The standard controller never starts here.
std::vector<uint8_t> DiskImage(const std::string& text)
{
    std::vector<uint8_t> image(CDemoRomSet::kImageSize, 0);
    CWordAssembler a(0160000);
    a.Mov(Imm(6), Abs(0177130));
    a.Mov(Imm(0140), Abs(0177130));
    a.Mov(Abs(0177716), R(0));
    a.Bic(Imm(0377), R(0));
    a.Jmp(Deferred(0));
    a.Text(text);
    PutWords(image, a.Finish());
    image[07717] = 0340;
    return image;
}
} // namespace

std::vector<uint8_t> CDemoRomSet::Image(ROM_MODULE module)
{
    const std::string text = "QX DEMO ROM SET: " + LoadQxString(g_RomModules[module].nKeyId) +
                             ". REPLACE IT WITH YOUR OWN ROM IMAGE.";
    switch (module)
    {
    case ROM_QX10_MONITOR:
    case ROM_QX11_MONITOR_BOS:
    case ROM_QX11M_MONITOR_BOS:
    {
        const DEMO_MODEL model = module == ROM_QX10_MONITOR       ? DEMO_QX10
                                 : module == ROM_QX11_MONITOR_BOS ? DEMO_QX11
                                                                  : DEMO_QX11M;
        std::vector<uint8_t> image(kImageSize, 0);
        PutWords(image, CDemoMonitor::Words(model));
        return image;
    }
    case ROM_FDD_KNGMD:
    case ROM_FDD_A16M:
    case ROM_FDD_SMK512:
        return DiskImage(text);
    default:
    {
        std::vector<uint8_t> image(kImageSize, 0);
        std::copy(text.begin(), text.end(), image.begin());
        return image;
    }
    }
}

DEMO_ROM_PLACE CDemoRomSet::DefaultPlace(const std::string& folder)
{
    DEMO_ROM_PLACE place;
    place.strFolder = folder;
    EnsureTrailingBackslash(place.strFolder);
    for (int i = 0; i < ROM_MODULE_COUNT; i++)
        place.strFiles[i] = g_RomModules[i].strDefaultFile;
    return place;
}

bool CDemoRomSet::FindPlace(const std::string& programDir, DEMO_ROM_PLACE& place, std::string& error)
{
    const std::string iniName = LoadQxString(IDS_INI_FILE_NAME);
    const CSettingsLocation location = CSettingsLocation::Find(programDir, iniName);
    if (!location.IsFound())
    {
        error = location.Problem();
        return false;
    }
    std::string romDir = "ROM";
    place = DefaultPlace(JoinFolder(location.DataFolder(), romDir));
    place.strSettingsFile = location.SettingsFile();
    struct stat info;
    if (::stat(location.SettingsFile().c_str(), &info) != 0)
        return true; // a first start: the emulator writes the defaults
    CIni ini;
    ini.m_strFileName = location.SettingsFile();
    const bool read = ini.ReadFile();
    if (read || ini.m_nError == INI_ERROR_SECTION)
    {
        ini.FindValue(IDS_SECTION_DIRECTORIES, kRomDirectoryKeyId, romDir);
        for (int i = 0; i < ROM_MODULE_COUNT; i++)
            ini.FindValue(IDS_SECTION_ROM_MODULES, g_RomModules[i].nKeyId, place.strFiles[i]);
        place.strFolder = JoinFolder(location.DataFolder(), romDir);
    }
    // Read only: the user's file stays as it is.
    ini.Discard();
    if (!read && ini.m_nError != INI_ERROR_SECTION)
    {
        error = "cannot read " + location.SettingsFile() + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

std::vector<std::string> CDemoRomSet::PresentFiles(const DEMO_ROM_PLACE& place)
{
    std::vector<std::string> present;
    for (const std::string& name : place.strFiles)
    {
        struct stat info;
        if (!name.empty() && ::lstat((place.strFolder + name).c_str(), &info) == 0)
            present.push_back(name);
    }
    return present;
}

bool CDemoRomSet::Write(const DEMO_ROM_PLACE& place, std::string& error)
{
    std::error_code made;
    std::filesystem::create_directories(place.strFolder, made);
    if (made)
    {
        error = "cannot make the folder " + place.strFolder + ": " + made.message();
        return false;
    }
    for (int i = 0; i < ROM_MODULE_COUNT; i++)
    {
        if (place.strFiles[i].empty())
            continue;
        const std::string path = place.strFolder + place.strFiles[i];
        const std::vector<uint8_t> image = Image(static_cast<ROM_MODULE>(i));
        CSafeFileWriter file;
        if (!file.Open(path) || !file.Write(image.data(), image.size()) || !file.Commit())
        {
            error = "cannot write " + path + ": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}
