#pragma once
// Where the register and memory pane sends the user's edits: the pane never
// changes the machine itself. The receiver changes it and returns once the
// change is made, so that the pane's refresh after an edit shows it.
#include <cstdint>

class CDumpEditTarget
{
public:
    virtual ~CDumpEditTarget() = default;
    // 0-7 R0-R5, SP, PC; 8 the PSW.
    virtual void SetCpuRegister(int n, uint16_t value) = 0;
    // The system register numbers of CDebugger::GetPortValue, 0-14.
    virtual void SetSystemRegister(int number, uint16_t value) = 0;
    virtual void SetMemoryWord(uint16_t address, uint16_t value) = 0;
    // 0 the memory mode, 1 the page code of the A16M/SMK512 controller.
    virtual void SetMemoryControl(int which, uint16_t value) = 0;
};
