#include "settings/RomSettings.h"

#include "settings/Config.h"

#include <atomic>

namespace
{
// The settings object: the ROM folder of "Directories" and the file names of
// "Rom modules" as they were loaded (a state file changes neither).
class CDefaultRomSettings : public CRomSettings
{
public:
    std::string GetRomFolder() override { return g_Config.m_strRomDir; }
    std::string GetRomFileName(const std::string& key) override { return g_Config.GetRomFileName(key); }
};

CDefaultRomSettings g_DefaultRomSettings;
std::atomic<CRomSettings*> g_pRomSettings{nullptr};
} // namespace

void SetRomSettings(CRomSettings* settings)
{
    g_pRomSettings.store(settings);
}

CRomSettings& GetRomSettings()
{
    CRomSettings* p = g_pRomSettings.load();
    return p ? *p : g_DefaultRomSettings;
}
