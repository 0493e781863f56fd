#pragma once
// Where a board finds its ROM images: the ROM folder and the file named by a
// key of the "Rom modules" settings section. The settings object provides the
// real answers; a test may install its own.
#include <string>

class CRomSettings
{
public:
    virtual ~CRomSettings() = default;
    // Absolute folder of the ROM images, ending in '/'.
    virtual std::string GetRomFolder() = 0;
    // File name stored under the key in "Rom modules" (empty when there is none).
    virtual std::string GetRomFileName(const std::string& key) = 0;
};

// nullptr restores the default (the settings object).
void SetRomSettings(CRomSettings* settings);
CRomSettings& GetRomSettings();
