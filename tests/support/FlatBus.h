#pragma once
// A processor on a flat 64 KiB bus, for the processor's own tests: memory at
// every address (the processor's six registers at 0177700-0177712 aside, which
// it answers itself), ranges that can be made read-only or absent (an access
// there throws CExceptionHalt, as a board's protected access does), and a
// count of bus resets. With direct pages the processor reads and writes
// pages 0-14 through page pointers, as on a board; without, every access
// comes through the bus.
#include "cpu/CPU.h"
#include "cpu/CpuBus.h"
#include "cpu/ExceptionHalt.h"

#include <array>
#include <cstdint>
#include <vector>

namespace qxtest
{
class CFlatBus : public CCpuBus
{
public:
    uint8_t ReadByte(uint16_t address) override
    {
        Check(address, kReadable, QX_CANT_READ);
        return m_Memory[address];
    }
    uint16_t ReadWord(uint16_t address) override
    {
        address &= 0177776;
        Check(address, kReadable, QX_CANT_READ);
        return Word(address);
    }
    void SetByte(uint16_t address, uint8_t value) override
    {
        Check(address, kWritable, QX_CANT_WRITE);
        m_Memory[address] = value;
    }
    void SetWord(uint16_t address, uint16_t value) override
    {
        address &= 0177776;
        Check(address, kWritable, QX_CANT_WRITE);
        Load(address, {value});
    }
    void ResetDevices() override { m_nResets++; }

    // Words in and out past the checks.
    void Load(uint16_t address, const std::vector<uint16_t>& words)
    {
        for (uint16_t w : words)
        {
            m_Memory[address] = static_cast<uint8_t>(w);
            m_Memory[static_cast<uint16_t>(address + 1)] = static_cast<uint8_t>(w >> 8);
            address = static_cast<uint16_t>(address + 2);
        }
    }
    uint16_t Word(uint16_t address) const
    {
        address &= 0177776;
        return static_cast<uint16_t>(m_Memory[address] | (m_Memory[address + 1] << 8));
    }

    // The bytes [first, last] read but take no writes, or answer nothing.
    void SetReadOnly(uint16_t first, uint16_t last) { SetAccess(first, last, kReadable); }
    void SetAbsent(uint16_t first, uint16_t last) { SetAccess(first, last, 0); }

    // The processor's direct page pointers for pages 0-14 as the ranges
    // allow (a page with a read-only byte gets no write pointer, one with an
    // absent byte none); or none at all.
    void SetDirectPages(CCPU& cpu, bool bDirect)
    {
        for (int page = 0; page < 16; page++)
        {
            uint8_t access = kReadable | kWritable;
            for (int i = 0; i < 4096; i++)
                access &= m_Access[page * 4096 + i];
            uint8_t* p = m_Memory.data() + page * 4096;
            const bool direct = bDirect && page < 15;
            cpu.SetDirectPage(page, direct && (access & kReadable) ? p : nullptr,
                              direct && (access & kWritable) ? p : nullptr);
        }
    }

    int m_nResets = 0; // ResetDevices calls

private:
    static constexpr uint8_t kReadable = 1, kWritable = 2;

    void Check(uint16_t address, uint8_t need, const char* reason) const
    {
        if ((m_Access[address] & need) == 0)
            throw CExceptionHalt(address, reason);
    }
    void SetAccess(uint16_t first, uint16_t last, uint8_t access)
    {
        for (uint32_t a = first; a <= last; a++)
            m_Access[a] = access;
    }

    std::array<uint8_t, 65536> m_Memory{};
    std::array<uint8_t, 65536> m_Access = MakeAccess();

    static std::array<uint8_t, 65536> MakeAccess()
    {
        std::array<uint8_t, 65536> a;
        a.fill(kReadable | kWritable);
        return a;
    }
};

// The processor and its flat bus. Call Map after changing the bus's ranges.
struct FlatMachine
{
    explicit FlatMachine(bool bDirectPages = true) : m_bDirectPages(bDirectPages) { Map(); }

    void Map() { bus.SetDirectPages(cpu, m_bDirectPages); }
    // One Execute the way the frame loop runs it: a failed access becomes the
    // processor's bus error. True when one was thrown.
    bool Step()
    {
        try
        {
            cpu.Execute();
            return false;
        }
        catch (const CExceptionHalt&)
        {
            cpu.BusError();
            return true;
        }
    }
    void Steps(int n)
    {
        for (int i = 0; i < n; i++)
            Step();
    }
    void Load(uint16_t address, const std::vector<uint16_t>& words) { bus.Load(address, words); }
    uint16_t Word(uint16_t address) const { return bus.Word(address); }

    CFlatBus bus;
    CCPU cpu{&bus};

private:
    bool m_bDirectPages;
};
} // namespace qxtest
