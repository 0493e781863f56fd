// qx.ini read ms for 200k keys: reading a settings file of 200000 distinct
// keys (in five sections, about 4 MB, near the size the reader takes), the best
// of five reads.
#include "Figure.h"
#include "settings/Ini.h"
#include "support/TempFolder.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

// Writes one generated settings file to a temporary folder, then parses it with a new CIni in each
// run, timing ReadFile alone. A failed read ends the figure without a result.
QX_FIGURE("qx.ini read")
{
    constexpr int kKeys = 200000;
    qxtest::CTempFolder folder("qx-bench");
    const std::string path = folder.Path() + "qx.ini";
    {
        std::string text;
        for (int i = 0; i < kKeys; i++)
        {
            char line[64];
            // A section starts every 40000 keys: i = 0 opens Section 0 and i = 160000 opens
            // Section 4.
            if (i % (kKeys / 5) == 0)
            {
                std::snprintf(line, sizeof(line), "[Section %d]\r\n", i / (kKeys / 5));
                text += line;
            }
            std::snprintf(line, sizeof(line), "Key %d = %d\r\n", i, i % 997);
            text += line;
        }
        // The temporary stream is destroyed at the end of this statement, so the file is flushed
        // and closed before the first read.
        std::ofstream(path, std::ios::binary) << text;
    }
    double best = 1e9;
    size_t keys = 0;
    for (int run = 0; run < 5; run++)
    {
        CIni ini;
        ini.m_strFileName = path;
        const auto start = std::chrono::steady_clock::now();
        const bool ok = ini.ReadFile();
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        // Reset in each run and counted after the clock stops, so the printed total is the last
        // read's, not a sum.
        keys = 0;
        for (const INI_SECTION& section : ini.GetSections())
            keys += section.keys.size();
        ini.Discard();
        if (!ok)
        {
            std::printf("(qx.ini read: the file was not read)\n");
            return;
        }
        best = std::min(best, ms);
    }
    std::printf("qx.ini read ms for 200k keys: %.0f (%zu keys read)\n", best, keys);
}
