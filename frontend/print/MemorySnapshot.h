#pragma once
// The machine's 64 KB address space and processor registers as they were at
// one moment, read through the debugger's side-effect-free peek. A printed
// listing is made from one, so that its page count and its pages agree while
// the machine goes on running.
#include "qxdebug/MachineReader.h"

#include <cstdint>
#include <vector>

class CDebugger;

class CMemorySnapshot : public CMachineReader
{
public:
    // All zeros.
    CMemorySnapshot();
    // What the debugger's board shows now; zeros without a board.
    static CMemorySnapshot Take(CDebugger& debugger);

    uint16_t ReadWord(uint16_t address) override { return m_Words[(address >> 1) & 077777]; }
    uint16_t ReadRegister(int n) override { return m_Registers[n & 7]; }
    uint16_t ReadPSW() override { return m_nPSW; }

    void SetWord(uint16_t address, uint16_t value) { m_Words[(address >> 1) & 077777] = value; }

private:
    std::vector<uint16_t> m_Words;
    uint16_t m_Registers[8] = {};
    uint16_t m_nPSW = 0;
};
