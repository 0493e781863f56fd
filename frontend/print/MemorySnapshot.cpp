/*
 * Copies the address space, registers and PSW inside a single ReadBoard call, so that they belong
 * together.
 */
#include "print/MemorySnapshot.h"

#include "qxdebug/Debugger.h"

CMemorySnapshot::CMemorySnapshot() : m_Words(32768, 0) {}

CMemorySnapshot CMemorySnapshot::Take(CDebugger& debugger)
{
    CMemorySnapshot snapshot;
    if (!debugger.GetBoard())
        return snapshot;
    debugger.ReadBoard(
        [&]
        {
            // Steps 512 bytes, or 256 words of m_Words. The counter is 32 bits wide because a
            // 16-bit one would never reach 0200000.
            for (uint32_t address = 0; address < 0200000; address += 512)
                debugger.ReadMemory(&snapshot.m_Words[address / 2], static_cast<uint16_t>(address));
            for (int n = 0; n < 8; n++)
                snapshot.m_Registers[n] = debugger.GetRegister(n);
            snapshot.m_nPSW = debugger.GetPSW();
        });
    return snapshot;
}
