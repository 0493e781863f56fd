#include "qxdebug/Debugger.h"

#include "board/MotherBoard.h"
#include "qxdebug/DumpText.h"

#include <algorithm>

namespace
{
bool IsCallOrTrap(uint16_t w)
{
    return w == 0000003 || w == 0000004 || (w >= 0104000 && w <= 0104777) || (w >= 0004000 && w <= 0004777);
}

bool IsReturn(uint16_t w)
{
    return w == 0000002 || w == 0000006 || (w >= 0000200 && w <= 0000207);
}
} // namespace

CDebugger::CDebugger() = default;

// The board may already be gone (the owner deletes boards without telling
// the debugger), so it is not touched here.
CDebugger::~CDebugger() = default;

void CDebugger::AttachBoard(CMotherBoard* pBoard)
{
    m_pBoard = pBoard;
    if (!pBoard)
        return;
    m_nBoardAttachCount++;
    pBoard->AttachDebugger(this);
    UpdateBoardFlag();
}

void CDebugger::UpdateBoardFlag()
{
    if (m_pBoard)
        m_pBoard->SetBreakpointChecks(!m_Breakpoints.empty());
}

// ---------------------------------------------------------------------------
// Breakpoints

bool CDebugger::CheckBreakpoint(uint16_t pc)
{
    const bool hit = (m_BreakpointBits[pc >> 6].load(std::memory_order_relaxed) >> (pc & 63)) & 1;
    m_bAtBreakpoint.store(hit, std::memory_order_relaxed);
    return hit;
}

bool CDebugger::IsBreakpoint(uint16_t address) const
{
    return (m_BreakpointBits[address >> 6].load(std::memory_order_relaxed) >> (address & 63)) & 1;
}

bool CDebugger::AddBreakpoint(uint16_t address)
{
    std::lock_guard<std::mutex> lock(m_BreakpointLock);
    if (std::find(m_Breakpoints.begin(), m_Breakpoints.end(), address) != m_Breakpoints.end())
        return false;
    m_Breakpoints.push_back(address);
    m_BreakpointBits[address >> 6].fetch_or(uint64_t{1} << (address & 63), std::memory_order_release);
    UpdateBoardFlag();
    return true;
}

bool CDebugger::RemoveBreakpoint(uint16_t address)
{
    std::lock_guard<std::mutex> lock(m_BreakpointLock);
    auto it = std::find(m_Breakpoints.begin(), m_Breakpoints.end(), address);
    if (it == m_Breakpoints.end())
        return false;
    m_Breakpoints.erase(it);
    m_BreakpointBits[address >> 6].fetch_and(~(uint64_t{1} << (address & 63)), std::memory_order_release);
    UpdateBoardFlag();
    return true;
}

std::vector<uint16_t> CDebugger::GetBreakpoints() const
{
    std::lock_guard<std::mutex> lock(m_BreakpointLock);
    return m_Breakpoints;
}

// ---------------------------------------------------------------------------
// Stepping

void CDebugger::ResetStepOutDepth()
{
    m_nStepOutDepth.store(0, std::memory_order_relaxed);
    // The board asks this when a step out starts (stop address -3, the
    // machine still stopped, so its registers are ours to read) and when the
    // processor stops, possibly from the other thread: then SP is not read.
    if (m_pBoard && m_pBoard->GetStopAddress() == -3 && !m_pBoard->IsRunning())
        m_nStepOutSP.store(m_pBoard->Cpu().m_R[6], std::memory_order_relaxed);
    else
        m_nStepOutSP.store(-1, std::memory_order_relaxed);
}

bool CDebugger::CheckStepOut(uint16_t instruction)
{
    if (IsCallOrTrap(instruction))
    {
        m_nStepOutDepth.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    if (!IsReturn(instruction))
        return false;
    if (m_nStepOutDepth.fetch_sub(1, std::memory_order_relaxed) - 1 != -1)
        return false;
    // An interrupt taken inside the routine enters its handler without one
    // of the counted instructions, and the handler's RTI would then look
    // like the routine's own return. A return that leaves the stack no
    // higher than it was when the step out began has not left the routine
    // (its own return pops at least the return address), so counting goes on.
    const int32_t startSP = m_nStepOutSP.load(std::memory_order_relaxed);
    if (startSP >= 0 && m_pBoard && m_pBoard->Cpu().m_R[6] <= startSP)
    {
        m_nStepOutDepth.store(0, std::memory_order_relaxed);
        return false;
    }
    return true;
}

bool CDebugger::NeedsStepOver(uint16_t w)
{
    return IsCallOrTrap(w) || (w >= 0077000 && w <= 0077777);
}

int CDebugger::GetInstructionLength(uint16_t instruction)
{
    return m_Disassembler.GetInstructionLength(instruction);
}

bool CDebugger::PredictNextPC(uint16_t address, uint16_t& next)
{
    if (!m_pBoard)
        return false;
    return m_Disassembler.PredictNextPC(*this, address, next);
}

std::optional<uint16_t> CDebugger::PredictNextPC(uint16_t pc)
{
    uint16_t next = 0;
    if (PredictNextPC(pc, next))
        return next;
    return std::nullopt;
}

// ---------------------------------------------------------------------------
// Listing

uint16_t CDebugger::GetRowAddress(int row)
{
    if (row < 0)
        return 0;
    uint16_t address = m_wTopAddress;
    if (!m_pBoard)
        return address;
    for (int i = 0; i < row; i++)
        address = static_cast<uint16_t>(address + GetInstructionLength(ReadWord(address)));
    return address;
}

uint16_t CDebugger::GetCursorAddress()
{
    return m_nCursorRow >= 0 ? GetRowAddress(m_nCursorRow) : 0;
}

uint16_t CDebugger::GetPageEndAddress()
{
    return GetRowAddress(m_nListingRows);
}

void CDebugger::ScrollDown()
{
    if (m_pBoard)
        m_wTopAddress = static_cast<uint16_t>(m_wTopAddress + GetInstructionLength(ReadWord(m_wTopAddress)));
}

int CDebugger::Disassemble(uint16_t address, std::string& mnemonic, std::string& arguments, uint16_t words[3])
{
    mnemonic.clear();
    arguments.clear();
    if (!m_pBoard)
        return 0;
    return m_Disassembler.Disassemble(*this, address, mnemonic, arguments, words);
}

int CDebugger::Disassemble(uint16_t address, bool afterCompare, std::string& mnemonic, std::string& arguments,
                           uint16_t words[3])
{
    mnemonic.clear();
    arguments.clear();
    if (!m_pBoard)
        return 0;
    return m_Disassembler.Disassemble(*this, address, afterCompare, mnemonic, arguments, words);
}

// ---------------------------------------------------------------------------
// Panes

uint16_t CDebugger::ReadWord(uint16_t address)
{
    return m_pBoard ? m_pBoard->PeekWord(address) : 0;
}

uint16_t CDebugger::GetPSW()
{
    return m_pBoard ? m_pBoard->Cpu().m_nPSW : 0;
}

uint16_t CDebugger::GetRegister(int n)
{
    return m_pBoard && n >= 0 && n < 8 ? m_pBoard->Cpu().m_R[n] : 0;
}

uint16_t CDebugger::GetPortValue(int number)
{
    if (!m_pBoard)
        return 0;
    // The processor's six as the bus shows them (with the array under them
    // in the register-window modes), the board's own images as they stand.
    if (number >= STATE_REG_177700 && number < STATE_REG_177714_IN)
        return m_pBoard->PeekWord(static_cast<uint16_t>(0177700 + 2 * (number - STATE_REG_177700)));
    return m_pBoard->GetRegisterImage(number);
}

void CDebugger::ReadMemory(uint16_t* buffer, uint16_t address)
{
    if (!m_pBoard)
        return;
    address &= 0177776;
    for (int i = 0; i < 256; i++)
        buffer[i] = m_pBoard->PeekWord(static_cast<uint16_t>(address + 2 * i));
}

uint16_t CDebugger::GetFddRegister(int row)
{
    if (!m_pBoard)
        return 0;
    const CFDDController& fdd = m_pBoard->GetFDDController();
    switch (row)
    {
    case 0:
        return fdd.PeekStatus();
    case 1:
        return fdd.PeekControl();
    case 2:
        return fdd.PeekData();
    case 3:
        return fdd.PeekWriteData();
    default:
        return 0;
    }
}

uint16_t CDebugger::GetMemoryControl(int which)
{
    if (!m_pBoard || which < 0 || which > 1)
        return 0;
    const MEMORY_CONTROL& control = m_pBoard->GetMemoryControl();
    return static_cast<uint16_t>(which == 0 ? control.mode : control.flags);
}

// ---------------------------------------------------------------------------
// Edits

bool CDebugger::SetRegister(int n, uint16_t value)
{
    if (!m_pBoard || n < 0 || n > 8)
        return false;
    if (n == 8)
        m_pBoard->SetPSW(EditedPSW(m_pBoard->Cpu().m_nPSW, value));
    else
        m_pBoard->SetCpuRegister(n, value);
    return true;
}

bool CDebugger::SetPortValue(int number, uint16_t value)
{
    if (!m_pBoard || number < 0 || number > STATE_REG_PAGE)
        return false;
    m_pBoard->SetRegisterImage(number, value);
    // The map follows the page register, as after the machine's own write.
    if (number == STATE_REG_PAGE)
        m_pBoard->BuildMemoryMap();
    return true;
}

bool CDebugger::SetMemoryWord(uint16_t address, uint16_t value)
{
    if (!m_pBoard)
        return false;
    m_pBoard->WriteMemoryWord(address, value);
    return true;
}

bool CDebugger::SetMemoryControl(int which, uint16_t value)
{
    if (!m_pBoard || which < 0 || which > 1)
        return false;
    return m_pBoard->SetMemoryControl(which == 0 ? MEMORY_CONTROL_MODE : MEMORY_CONTROL_FLAGS, value);
}
