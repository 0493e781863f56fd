#pragma once
// What the three floppy boards ask of their disk controller: its two registers,
// the A16M/SMK512 memory-control latch and the page-map windows it lays, the
// SMK512's IDE port, the drives and hard disks, and the host's run of the disk
// ROM's sector routine. The boards reach the controller only through this.
#include "common/MemoryMap.h"
#include "cpu/CpuBus.h"
#include "settings/Configurations.h"

#include <cstdint>
#include <string>
#include <vector>

// The disk ROM's sector routine: its parameter block (found at R3) and the
// error codes it leaves at 052, with the C bit set for any but ROMDISK_OK.
constexpr int ROMDISK_BLOCK_SIZE = 54;
enum ROMDISK_RESULT : uint16_t
{
    ROMDISK_OK = 0,
    ROMDISK_WRITE_PROTECTED = 1,
    ROMDISK_BAD_DRIVE = 3,
    ROMDISK_NO_DISK = 6,
    ROMDISK_IO_ERROR = 7,
    ROMDISK_BAD_ADDRESS = 012,
};

class CFDDControllerInterface
{
public:
    virtual ~CFDDControllerInterface() = default;

    // The board's controller type; with the standard type the memory-control
    // latch does nothing.
    virtual void SetControllerType(FDD_TYPE type) = 0;
    // The bus reset: the controller's own reset (the tick counter too).
    virtual void ResetController() = 0;
    // Drives A to D from the settings' drive names.
    virtual void MountDrivesFromConfig() = 0;
    // Opens the IDE disks the settings name (SMK512): each named one that cannot
    // be used, as its key, path and why; empty when every named disk opened.
    [[nodiscard]] virtual std::vector<std::string> AttachHardDisks() = 0;
    // One step of the turning disk, every eleventh sound sample.
    virtual void RotationTick() = 0;

    // 0177130 (control/status) and 0177132 (data), odd addresses included; a
    // byte read gives the byte of the address in the low 8 bits.
    virtual uint16_t ReadPort(uint16_t address, bool bByte) = 0;
    virtual void WritePort(uint16_t address, uint16_t value, bool bByte) = 0;

    // The memory-control latch, fed by every write of 0177130 (a byte write
    // passes its byte); true when the board must rebuild its page map.
    virtual bool SetMemoryMode(uint16_t value, MEMORY_CONTROL& control) = 0;
    // The windows of the current memory mode, laid over the board's own map.
    // The _10 builders serve the QX-0010-01 floppy board (the A16M one also
    // for the standard controller), the _11M ones the QX-0011 and QX-0011M
    // floppy boards.
    virtual void MapA16M_10(const MEMORY_CONTROL& control, MEMORY_MAP_ENTRY map[16]) = 0;
    virtual void MapSMK512_10(const MEMORY_CONTROL& control, MEMORY_MAP_ENTRY map[16]) = 0;
    virtual void MapA16M_11M(const MEMORY_CONTROL& control, MEMORY_MAP_ENTRY map[16]) = 0;
    virtual void MapSMK512_11M(const MEMORY_CONTROL& control, MEMORY_MAP_ENTRY map[16]) = 0;

    // The IDE port: true when the address belongs to it. The board passes the
    // complement of what the processor wrote; a read stores the complemented
    // register value.
    virtual bool WriteIdePort(uint16_t address, uint16_t value) = 0;
    virtual bool ReadIdePort(uint16_t address, uint16_t* pValue) = 0;
    // The value a read of a controller or IDE address would give, without any
    // of the read's effects (the debugger and the memory panes look with it);
    // false for an address that is not the controller's.
    virtual bool PeekPort(uint16_t address, uint16_t* pValue) = 0;

    // The disk ROM's sector routine done on the image files, from its
    // parameter block (bNewerRom: the release that takes the sectors per
    // track from the block). The data go to and come from memory through the
    // bus, whose accesses may throw CExceptionHalt (the drives are mounted
    // again first).
    [[nodiscard]] virtual ROMDISK_RESULT RunRomDiskRequest(const uint8_t* pBlock, bool bNewerRom,
                                                           CCpuBus& bus) = 0;
};
