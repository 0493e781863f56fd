#pragma once
// Fixture ROM folders for every board: each "Rom modules" key gets an 8 KB
// file filled with a marker byte of its own, and the two monitors carry tiny
// programs that run frames.
#include "support/BoardFixture.h"

#include <string>
#include <vector>

namespace qxtest
{
inline const std::vector<std::string>& AllRomKeys()
{
    static const std::vector<std::string> keys = {
        "QX10 Monitor", "QX10 Focal",       "QX10 MSTD",         "QX10 Basic1",       "QX10 Basic2",
        "QX10 Basic3",  "QX11 Monitor BOS", "QX11 Monitor EXT",  "QX11 MSTD",         "QX11 Basic1",
        "QX11 Basic2",  "QX11 Basic3",      "QX11M Monitor BOS", "QX11M Monitor EXT", "QX11M MSTD",
        "QX11M Basic1", "QX11M Basic2",     "QX11M Basic3",      "FDD KNGMD",         "FDD A16M",
        "FDD SMK512"};
    return keys;
}

// The marker byte of a key: 0101 upwards in the order above.
inline uint8_t RomMarker(const std::string& key)
{
    const std::vector<std::string>& keys = AllRomKeys();
    for (size_t i = 0; i < keys.size(); i++)
        if (keys[i] == key)
            return static_cast<uint8_t>(0101 + i);
    return 0;
}

// The QX-0011 monitor at 0140000: a stack, the frame-interrupt vector 0100 on
// an ISR that counts frames in R3, 0177662 with bit 14 clear (frame interrupt
// on, palette 15), then an idle loop counting in R2.
inline std::vector<uint16_t> Qx11MonitorWords()
{
    std::vector<uint16_t> words = {
        012706,  001000,           // MOV #1000, SP
        012737,  0140100, 000100,  // MOV #ISR, @#100
        005037,  000102,           // CLR @#102
        012737,  007400,  0177662, // MOV #7400, @#177662
        0106427, 0,                // MTPS #0
        005202,                    // loop: INC R2
        000776,                    // BR loop
    };
    words.resize(040, 0);    // up to 0140100
    words.push_back(005203); // ISR: INC R3
    words.push_back(000002); // RTI
    return words;
}

// The last byte that carries a key's marker in an 8 KB image.
constexpr size_t kLastMarkedByte = 0x1DFF;

// 8 KB: the program words (if any) at the start, the key's marker after them.
// The last 512 bytes of each 4 KB page stay zero: the A16M and SMK512 modes
// that show the array under the register area add them to the registers'
// values, and any page may be the one there.
inline std::vector<uint8_t> MarkedRom(const std::string& key, const std::vector<uint16_t>& program = {})
{
    std::vector<uint8_t> bytes(8192, 0);
    for (size_t i = 0; i < bytes.size(); i++)
        if ((i & 0xFFF) < 0xE00)
            bytes[i] = RomMarker(key);
    std::vector<uint8_t> code = WordsToBytes(program);
    std::copy(code.begin(), code.end(), bytes.begin());
    return bytes;
}

// The disk ROM of the controllers with their own memory. Their reset mode
// shows the disk ROM under the register area, and its byte under 0177717
// (0340) adds to the start address there, so the machine starts in the disk
// ROM at 0160000: a stack, the frame-interrupt vector on an ISR counting in
// R3, then the idle loop counting in R2.
inline std::vector<uint8_t> DiskStartRom(const std::string& key)
{
    std::vector<uint16_t> words = {
        012706,  001000,          // MOV #1000, SP
        012737,  0160100, 000100, // MOV #ISR, @#100
        005037,  000102,          // CLR @#102
        0106427, 0,               // MTPS #0
        005202,                   // loop: INC R2
        000776,                   // BR loop
    };
    words.resize(040, 0);    // up to 0160100
    words.push_back(005203); // ISR: INC R3
    words.push_back(000002); // RTI
    std::vector<uint8_t> bytes = MarkedRom(key, words);
    bytes[07717] = 0340;
    return bytes;
}

// Every key, with the monitors' programs in "QX10 Monitor" and both
// "Monitor BOS" images, and the disk start above in the A16M and SMK512 ROMs.
inline void AddAllMarkedRoms(CFixtureRoms& roms)
{
    std::vector<uint16_t> qx10;
    std::vector<uint8_t> monitor = MonitorRom();
    for (size_t i = 0; i + 1 < 0200; i += 2)
        qx10.push_back(static_cast<uint16_t>(monitor[i] | (monitor[i + 1] << 8)));
    for (const std::string& key : AllRomKeys())
    {
        if (key == "QX10 Monitor")
            roms.Add(key, MarkedRom(key, qx10));
        else if (key == "QX11 Monitor BOS" || key == "QX11M Monitor BOS")
            roms.Add(key, MarkedRom(key, Qx11MonitorWords()));
        else if (key == "FDD A16M" || key == "FDD SMK512")
            roms.Add(key, DiskStartRom(key));
        else
            roms.Add(key, MarkedRom(key));
    }
}
} // namespace qxtest
