#pragma once
// The demo ROM set: an image for every entry of the settings' "Rom modules",
// so that each configuration starts on the machine's own raster and keyboard
// without the machine's real ROM images, which cannot come with the emulator.
// The three models' "Monitor" images (QX10 Monitor, the two Monitor BOS) hold
// the demo monitor (DemoMonitor.h); the three disk ROMs a start that switches
// the A16M and SMK512 controllers (which start the machine in their disk ROM)
// to the board's own memory and goes on at the board's start address; every
// other image holds only a line saying what it is.
//
// The set goes where the emulator looks for its ROM images, under the names
// its settings give them, and only into a folder that holds none of those
// files: a user's own images are never replaced or mixed with the set.
#include "settings/Config.h"

#include <cstdint>
#include <string>
#include <vector>

// The ROM folder of an emulator and the file name of each module there.
struct DEMO_ROM_PLACE
{
    std::string strFolder; // ending in "/"
    std::string strFiles[ROM_MODULE_COUNT];
    // The settings file that names them (not written yet on a first start);
    // empty for a folder taken with the default names.
    std::string strSettingsFile;
};

class CDemoRomSet
{
public:
    static constexpr size_t kImageSize = 8192;

    // The set's image of a module.
    static std::vector<uint8_t> Image(ROM_MODULE module);

    // The folder with the default names.
    static DEMO_ROM_PLACE DefaultPlace(const std::string& folder);
    // The ROM folder and names of the emulator in programDir ("/" at the end),
    // as it will find them: its settings file where the emulator keeps it
    // (CSettingsLocation), read without being changed; "Rom Directory" below
    // the data folder and the "Rom modules" names, each default where the file
    // (or the entry) is missing. False, with the reason, when there is no
    // place for the settings or the file cannot be read.
    [[nodiscard]] static bool FindPlace(const std::string& programDir, DEMO_ROM_PLACE& place,
                                        std::string& error);

    // The place's files that are there (its named entries only).
    static std::vector<std::string> PresentFiles(const DEMO_ROM_PLACE& place);
    // Makes the folder and writes every image under its name (an entry without
    // a name is left out), each through a temporary file. False, with the file
    // and the reason, at the first failure; the images written before stay.
    [[nodiscard]] static bool Write(const DEMO_ROM_PLACE& place, std::string& error);
};
