#pragma once
// What the disassembler reads of a machine: memory words and the processor's
// registers. The debugger answers from the attached board (through its
// side-effect-free peek), tests from a plain array.
#include <cstdint>

class CMachineReader
{
public:
    virtual ~CMachineReader() = default;
    virtual uint16_t ReadWord(uint16_t address) = 0;
    // R0-R5, SP, PC.
    virtual uint16_t ReadRegister(int n) = 0;
    virtual uint16_t ReadPSW() = 0;
};
