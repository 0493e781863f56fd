#include "RomSettings.h"

#include <atomic>

namespace
{
// Until the settings object answers, ROMs are looked up as "roms/<key>.rom".
class CDefaultRomSettings : public CRomSettings
{
public:
    std::string GetRomFolder() override { return "roms/"; }
    std::string GetRomFileName(const std::string& key) override { return key + ".rom"; }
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
