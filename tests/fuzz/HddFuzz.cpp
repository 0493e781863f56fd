// The IDE disk: an image whose identify block names any geometry, driven by
// any sequence of register reads and writes. Reads and writes stay inside the
// geometry, and every register read answers.
#include "FuzzSupport.h"
#include "FuzzTarget.h"

#include "disk/HDD.h"

#include <cstring>
#include <sys/stat.h>

using namespace qxfuzz;

namespace
{
// The block the disk checks: 0xA5 at byte 510, the 512 bytes summing to 0.
void SealIdentify(uint8_t* block)
{
    block[510] = 0xA5;
    unsigned sum = 0;
    for (int i = 0; i < 511; i++)
        sum += block[i];
    block[511] = static_cast<uint8_t>(-sum);
}
} // namespace

QX_FUZZ_TARGET(Hdd)
{
    // Input: sectors after the identify block, the block's first 64 bytes, then
    // operations of three bytes: register (top bit: read), value low, high.
    CFuzzInput input(data, size);
    const size_t sectors = input.Byte() % 48;
    std::vector<uint8_t> image(512 * (1 + sectors), 0);
    for (int i = 0; i < 64; i++)
        image[i] = input.Byte();
    SealIdentify(image.data());
    for (size_t i = 512; i < image.size(); i++)
        image[i] = static_cast<uint8_t>(i / 512);
    const std::string path = WriteScratchFile("hdd.img", image);
    CHDD disk(false);
    QX_FUZZ_CHECK(disk.Open(path, false));
    disk.Reset(true);
    while (input.RestSize() >= 3)
    {
        const uint8_t op = input.Byte();
        const uint16_t value = input.Word();
        const int reg = (op & 0x7F) % 10;
        if (op & 0x80)
        {
            disk.PeekRegister(reg);
            disk.ReadRegister(reg);
        }
        else
            disk.WriteRegister(reg, value);
    }
    // Writes land inside the geometry the identify block names (a short image
    // grows as sectors past its end are written), never past it.
    const uint64_t geometry = (1 + uint64_t(disk.GetCylinders()) * uint64_t(disk.GetHeads()) *
                                       uint64_t(disk.GetSectorsPerTrack())) *
                              512;
    disk.Close();
    struct stat st;
    QX_FUZZ_CHECK(::stat(path.c_str(), &st) == 0);
    QX_FUZZ_CHECK(uint64_t(st.st_size) == image.size() || uint64_t(st.st_size) <= geometry);
}

QX_FUZZ_SEEDS(Hdd)
{
    // A disk of 2 cylinders, 2 heads, 4 sectors: identify, read sector 1 of
    // head 0 and write sector 2 back, as the disk's own commands do it.
    std::vector<uint8_t> seed = {16};
    std::vector<uint8_t> identify(64, 0);
    identify[2] = 2;  // cylinders
    identify[6] = 2;  // heads
    identify[12] = 4; // sectors per track
    seed.insert(seed.end(), identify.begin(), identify.end());
    auto write = [&](int reg, uint16_t value) {
        seed.insert(seed.end(), {uint8_t(reg), uint8_t(value), uint8_t(value >> 8)});
    };
    auto read = [&](int reg, int count)
    {
        for (int i = 0; i < count; i++)
            seed.insert(seed.end(), {uint8_t(0x80 | reg), 0, 0});
    };
    write(CHDD::REG_DRIVE_HEAD, 0xA0);
    write(CHDD::REG_COMMAND_STATUS, 0xEC); // identify
    read(CHDD::REG_DATA, 256);
    write(CHDD::REG_SECTOR_COUNT, 1);
    write(CHDD::REG_SECTOR_NUMBER, 1);
    write(CHDD::REG_CYLINDER_LOW, 0);
    write(CHDD::REG_CYLINDER_HIGH, 0);
    write(CHDD::REG_COMMAND_STATUS, 0x20); // read sectors
    read(CHDD::REG_DATA, 256);
    write(CHDD::REG_SECTOR_NUMBER, 2);
    write(CHDD::REG_COMMAND_STATUS, 0x30); // write sectors
    for (int i = 0; i < 256; i++)
        write(CHDD::REG_DATA, static_cast<uint16_t>(i * 3));
    read(CHDD::REG_COMMAND_STATUS, 1);
    return {seed};
}
