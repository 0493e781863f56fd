// qx-demo-roms: the demo ROM set written where an emulator looks for ROM images.
//   qx-demo-roms --for PROGRAM_FOLDER   the ROM folder of the emulator there
//   qx-demo-roms FOLDER                 that folder, with the default file names
// The set goes only into a folder that holds none of the files it would
// write. With --for that is said only when the set is written (make run runs
// it before every start); for a folder named directly, either way.
#include "demoroms/DemoRomSet.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace
{
int Usage()
{
    std::fprintf(stderr, "usage: qx-demo-roms --for PROGRAM_FOLDER | qx-demo-roms FOLDER\n");
    return 2;
}
} // namespace

int main(int argc, char** argv)
{
    bool forProgram = false;
    std::string folder;
    if (argc == 3 && std::strcmp(argv[1], "--for") == 0)
    {
        forProgram = true;
        folder = argv[2];
    }
    else if (argc == 2 && argv[1][0] != '-')
        folder = argv[1];
    else
        return Usage();
    if (folder.empty())
        return Usage();
    if (folder.back() != '/')
        folder += '/';

    DEMO_ROM_PLACE place;
    std::string error;
    if (!forProgram)
        place = CDemoRomSet::DefaultPlace(folder);
    else if (!CDemoRomSet::FindPlace(folder, place, error))
    {
        std::fprintf(stderr, "qx-demo-roms: %s\n", error.c_str());
        return 1;
    }
    const std::vector<std::string> present = CDemoRomSet::PresentFiles(place);
    if (!present.empty())
    {
        if (!forProgram)
            std::printf("qx-demo-roms: %s already holds ROM images (%s ...): nothing written\n",
                        place.strFolder.c_str(), present.front().c_str());
        return 0;
    }
    if (!CDemoRomSet::Write(place, error))
    {
        std::fprintf(stderr, "qx-demo-roms: %s\n", error.c_str());
        return 1;
    }
    std::printf("qx-demo-roms: no ROM images were in %s: the project's demo ROM set is there now, a small\n"
                "monitor of our own that draws a picture, types the keys you press and beeps. Your own\n"
                "ROM images replace these files, under the names of \"Rom modules\" in %s\n"
                "(README: Settings, ROM images and a portable copy).\n",
                place.strFolder.c_str(),
                place.strSettingsFile.empty() ? "qx.ini" : place.strSettingsFile.c_str());
    return 0;
}
