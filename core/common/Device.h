#pragma once
// Base of every emulated device the machine clocks: the boards, the speaker and
// its subclasses, and the floppy controller.
#include <cstdint>

class CDevice
{
public:
    CDevice() = default;
    virtual ~CDevice() = default;
    CDevice(const CDevice&) = delete;
    CDevice& operator=(const CDevice&) = delete;

    virtual void OnTick() { m_nTicks++; }
    virtual void OnReset() = 0;
    virtual void GetByte(uint16_t address, uint8_t* pValue) = 0;
    virtual void GetWord(uint16_t address, uint16_t* pValue) = 0;
    virtual void SetByte(uint16_t address, uint8_t value) = 0;
    virtual void SetWord(uint16_t address, uint16_t value) = 0;

    // Tick counter to 0, then the device's own reset.
    void Reset()
    {
        m_nTicks = 0;
        OnReset();
    }

    uint64_t m_nTicks = 0; // OnTick calls since the last Reset
};
