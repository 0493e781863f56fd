/*
 * An object on the stack saves the global settings when it is made and writes them back when its
 * scope ends, so a failed assertion that leaves the test early restores them too. The snapshot is
 * applied first and the direct assignments follow, so these have the last word.
 */
#pragma once
// Puts g_Config back as the test found it: every value a state file can hold,
// the model and the floppy controller.
#include "settings/Config.h"
#include "state/MSFManager.h"

#include <string>

namespace qxtest
{
class CConfigGuard
{
public:
    CConfigGuard()
    {
        CMSFManager::TakeConfigSnapshot(m_Saved);
        m_strModel = g_Config.m_strModel;
        m_nFDDType = g_Config.m_nFDDType;
    }
    ~CConfigGuard()
    {
        CMSFManager::ApplyConfigSnapshot(m_Saved);
        g_Config.m_strModel = m_strModel;
        g_Config.m_nFDDType = m_nFDDType;
        std::string* folders[] = {
            &g_Config.m_strProgramDir,   &g_Config.m_strToolsDir, &g_Config.m_strMemoryDir,
            &g_Config.m_strUserSavesDir, &g_Config.m_strTapesDir, &g_Config.m_strScriptsDir,
            &g_Config.m_strRomDir,       &g_Config.m_strImgDir,   &g_Config.m_strScreenshotsDir};
        // folders[i] pairs with strFolders[i] by position, so both lists keep one order.
        for (int i = 0; i < MSF_CONFIG_SNAPSHOT::kFolderCount; i++)
            *folders[i] = m_Saved.strFolders[i];
        for (int i = 0; i < 4; i++)
            g_Config.m_strDrives[i] = m_Saved.strDrives[i];
        // Entries 4 and 5 follow the four floppy drives.
        g_Config.m_strHdd[0] = m_Saved.strDrives[4];
        g_Config.m_strHdd[1] = m_Saved.strDrives[5];
    }
    CConfigGuard(const CConfigGuard&) = delete;
    CConfigGuard& operator=(const CConfigGuard&) = delete;

private:
    MSF_CONFIG_SNAPSHOT m_Saved;
    std::string m_strModel;
    FDD_TYPE m_nFDDType;
};
} // namespace qxtest
