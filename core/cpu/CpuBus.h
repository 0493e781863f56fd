#pragma once
// What the processor reaches of the machine around it: the bus's reads and
// writes, which may throw CExceptionHalt for an address nothing answers, and
// the bus reset of the RESET instruction. The board implements it; processor
// tests run on a flat bus of their own.
//
// Pages its owner maps plainly (RAM and ROM outside the register area) the
// owner also hands to the processor as direct page pointers (CCPU::
// m_pReadPages and m_pWritePages); the processor then reads and writes those
// pages without a call, so only the other pages and the registers come here.
#include <cstdint>

class CCpuBus
{
public:
    virtual ~CCpuBus() = default;

    virtual uint8_t ReadByte(uint16_t address) = 0;
    virtual uint16_t ReadWord(uint16_t address) = 0; // address & ~1
    virtual void SetByte(uint16_t address, uint8_t value) = 0;
    virtual void SetWord(uint16_t address, uint16_t value) = 0; // address & ~1
    virtual void ResetDevices() = 0;
};
