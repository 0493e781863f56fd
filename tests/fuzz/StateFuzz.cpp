// A whole machine-state load into the board the file names: a file the board
// refuses changes neither the board nor the settings; one it takes runs a frame,
// and saved again it loads into a fresh board as the same state.
#include "FuzzSeeds.h"
#include "FuzzSupport.h"
#include "FuzzTarget.h"

#include "board/BoardFactory.h"
#include "board/MotherBoard.h"
#include "common/LittleEndian.h"
#include "settings/Config.h"
#include "state/MSFManager.h"

#include <memory>

using namespace qxfuzz;

namespace
{
// g_Config's state-file values, model and controller, put back after each input.
class CSettingsGuard
{
public:
    CSettingsGuard() : m_strModel(g_Config.m_strModel), m_nFDDType(g_Config.m_nFDDType)
    {
        CMSFManager::TakeConfigSnapshot(m_Snapshot);
    }
    ~CSettingsGuard()
    {
        CMSFManager::ApplyConfigSnapshot(m_Snapshot);
        g_Config.m_strModel = m_strModel;
        g_Config.m_nFDDType = m_nFDDType;
    }
    std::vector<uint8_t> Now() const
    {
        MSF_CONFIG_SNAPSHOT s;
        CMSFManager::TakeConfigSnapshot(s);
        std::vector<uint8_t> bytes = CMSFManager::EncodeConfig(s);
        bytes.insert(bytes.end(), g_Config.m_strModel.begin(), g_Config.m_strModel.end());
        bytes.push_back(static_cast<uint8_t>(g_Config.m_nFDDType + 1));
        return bytes;
    }

private:
    MSF_CONFIG_SNAPSHOT m_Snapshot;
    std::string m_strModel;
    FDD_TYPE m_nFDDType;
};

// The first configuration row of the board type (rows of one type differ in
// their controller, which the state itself names).
std::unique_ptr<CMotherBoard> BoardOfType(uint32_t type)
{
    for (int row = 0; row < CONFIGURATION_COUNT; row++)
    {
        if (uint32_t(g_Configurations[row].nBoardType) != type)
            continue;
        std::unique_ptr<CMotherBoard> board = CreateConfigurationBoard(row);
        if (board && board->InitBoard())
            return board;
        return nullptr;
    }
    return nullptr;
}

std::vector<uint8_t> Saved(CMotherBoard& board, const std::string& name)
{
    const std::string path = ScratchFolder() + name;
    QX_FUZZ_CHECK(board.SaveStateFile(path, nullptr, 0, 0) == MSF_OK);
    return ReadFileBytes(path);
}
} // namespace

QX_FUZZ_TARGET(State)
{
    InstallFixtureRoms();
    if (g_Config.m_strImgDir.empty())
        g_Config.m_strImgDir = ScratchFolder(); // drive names of a state stay inside it
    if (size < MSF_HEADER_SIZE)
        return;
    CSettingsGuard guard;
    std::unique_ptr<CMotherBoard> board = BoardOfType(GetLE32(data + 8));
    if (!board)
        return;
    board->RunCPU();
    const std::vector<uint8_t> before = Saved(*board, "before.msf");
    const std::vector<uint8_t> settingsBefore = guard.Now();

    const std::string path = WriteScratchFile("state.msf", data, size);
    if (board->LoadStateFile(path) != MSF_OK)
    {
        QX_FUZZ_CHECK(Saved(*board, "after.msf") == before);
        QX_FUZZ_CHECK(guard.Now() == settingsBefore);
        return;
    }
    const std::vector<uint8_t> loaded = Saved(*board, "loaded.msf");
    std::unique_ptr<CMotherBoard> fresh = BoardOfType(board->GetBoardType());
    QX_FUZZ_CHECK(fresh && fresh->LoadStateFile(ScratchFolder() + "loaded.msf") == MSF_OK);
    QX_FUZZ_CHECK(Saved(*fresh, "again.msf") == loaded);
    board->RunCPU();
    board->RunFrame();
}

QX_FUZZ_SEEDS(State)
{
    return StateFileSeeds();
}
