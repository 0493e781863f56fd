/*
 * Runs one IDE disk as a state machine driven by register accesses, with no timing: a command or
 * the last word of a sector takes full effect inside the call that delivers it. WriteRegister
 * fills the task file and starts ExecuteCommand, which sets the status, the transfer state and the
 * word index. The data register then moves one word per access through a single 512-byte buffer.
 * The 256th word either ends the command or sets up the next sector, until the sector count
 * reaches 0. Open must succeed before any command does more than put back the pattern of an absent
 * disk.
 */
#include "disk/HDD.h"

#include <algorithm>

namespace
{
constexpr int kSectorBytes = 512;
constexpr int kSectorWords = 256;
} // namespace

CHDD::CHDD(bool bSlave) : m_nDeviceBit(bSlave ? 0x10 : 0), m_Buffer(kSectorBytes, 0) {}

CHDD::~CHDD()
{
    // A sector is stored as soon as its 256th word arrives; a buffer still
    // dirty here holds a sector the machine abandoned half-way, and writing it
    // would put stale words over a good sector. It is dropped.
    Close();
}

bool CHDD::IsValidIdentify(const uint8_t block[512])
{
    // Only the low byte of the sum has to be 0: if the first 511 bytes add up to 0x1234, the last
    // must be 0xCC.
    unsigned sum = 0;
    for (int i = 0; i < kSectorBytes; i++)
        sum += block[i];
    return block[510] == 0xA5 && (sum & 0xFF) == 0;
}

// The registers and the transfer state stay as they are. With the geometry at 0, Capacity is 0, so
// SectorAddress refuses every address.
void CHDD::Close()
{
    m_File.Close();
    m_bReadOnly = false;
    m_bBufferDirty = false;
    m_nCylinders = m_nHeads = m_nSectors = 0;
}

bool CHDD::Open(const std::string& path, bool bSlave)
{
    Close();
    m_strPath = path;
    m_nDeviceBit = bSlave ? 0x10 : 0;
    m_strOpenError.clear();
    if (path.empty())
    {
        m_strOpenError = "no file name";
        return false;
    }
    if (!m_File.Open(path, CDiskImageFile::Access::ReadWriteElseRead))
    {
        m_strOpenError = m_File.LastError();
        return false;
    }
    uint8_t block[kSectorBytes] = {};
    // A file too short for the identify block is closed again, because HasImage looks only at
    // whether the file is open and would otherwise report a usable disk.
    if (m_File.ReadAt(0, block, sizeof block) != sizeof block)
    {
        m_strOpenError = "the identify block is missing or short";
        Close();
        return false;
    }
    if (!IsValidIdentify(block))
    {
        m_strOpenError = "the identify block is not valid";
        Close();
        return false;
    }
    m_bReadOnly = m_File.IsReadOnly();
    m_nDriveAddress = 0;
    // The geometry comes from words 1, 3 and 6 of the block, low byte first. A 0 in any of them
    // still opens, but leaves a disk on which no sector can be addressed.
    m_nCylinders = block[2] | (block[3] << 8);
    m_nHeads = block[6] | (block[7] << 8);
    m_nSectors = block[12] | (block[13] << 8);
    ReadyState();
    return true;
}

// Assigns the whole status and clears the error, so a caller that wants DRQ or an error bit must
// add it afterwards.
void CHDD::ReadyState()
{
    m_nTransfer = TRANSFER_IDLE;
    m_nWordIndex = -1;
    m_nError = 0;
    m_nStatus = STATUS_DRDY | STATUS_DSC;
}

void CHDD::Signature(bool bPowerOn)
{
    // With an image, drive/head becomes 0, which selects the master; a slave then stays silent
    // until bit 4 is written.
    if (HasImage())
    {
        m_nError = 1;
        m_nSectorCount = 1;
        m_nSectorNumber = 1;
        m_nCylinderLow = 0;
        m_nCylinderHigh = 0;
        m_nDriveHead = 0;
        m_nDriveAddress = static_cast<uint8_t>((m_nDriveAddress & ~0x3F) | 0x01); // follows drive/head
        m_nStatus = bPowerOn ? 0 : STATUS_DRDY;
        return;
    }
    // Without an image the status of 0xFF has BSY and DRQ set, so IsFree is false and task file
    // writes are ignored. Drive/head 0xFF also has bit 4 set, so an absent master reads as 0xFFFF
    // while an absent slave answers with 0xFF bytes.
    m_nTransfer = TRANSFER_NONE;
    m_nLastData = 0xFFFF;
    m_nError = m_nFeatures = m_nSectorCount = m_nSectorNumber = 0xFF;
    m_nCylinderLow = m_nCylinderHigh = m_nDriveHead = m_nStatus = 0xFF;
    m_nCommand = m_nDeviceControl = m_nDriveAddress = 0xFF;
}

void CHDD::Reset(bool bPowerOn)
{
    m_nDeviceControl = 0;
    m_bBufferDirty = false;
    m_bWriteFailed = false;
    // ReadyState goes first because Signature replaces its status and error, but with an image
    // leaves the transfer state to it.
    ReadyState();
    Signature(bPowerOn);
}

uint64_t CHDD::Capacity() const
{
    return static_cast<uint64_t>(m_nCylinders) * static_cast<uint64_t>(m_nHeads) *
           static_cast<uint64_t>(m_nSectors);
}

uint16_t CHDD::BufferWord(int index) const
{
    return static_cast<uint16_t>(m_Buffer[2 * index] | (m_Buffer[2 * index + 1] << 8));
}

// ---------------------------------------------------------------------------
// Registers

void CHDD::WriteRegister(int reg, uint16_t value)
{
    const uint8_t b = static_cast<uint8_t>(value);
    switch (reg)
    {
    case REG_DATA:
        // Words are taken only while DRQ is up in an outgoing transfer, so stray writes cannot
        // move the index or alter the buffer.
        if (IsSelected() && (m_nStatus & STATUS_DRQ) &&
            (m_nTransfer == TRANSFER_OUT || m_nTransfer == TRANSFER_FORMAT))
            DataWrite(value);
        break;
    case REG_FEATURES_ERROR:
    case REG_SECTOR_COUNT:
    case REG_SECTOR_NUMBER:
    case REG_CYLINDER_LOW:
    case REG_CYLINDER_HIGH:
        // Being selected is not required here or for drive/head: an unselected disk must see the
        // new drive/head value to learn that it is now addressed.
        if (!IsFree())
            break;
        if (reg == REG_FEATURES_ERROR)
            m_nFeatures = b;
        else if (reg == REG_SECTOR_COUNT)
            m_nSectorCount = b;
        else if (reg == REG_SECTOR_NUMBER)
            m_nSectorNumber = b;
        else if (reg == REG_CYLINDER_LOW)
            m_nCylinderLow = b;
        else
            m_nCylinderHigh = b;
        break;
    case REG_DRIVE_HEAD:
        if (!IsFree())
            break;
        m_nDriveHead = b;
        // The low six bits follow drive/head and the upper two are kept: 0x15 (head 5, slave)
        // gives (5 << 2) | 2 = 0x16.
        m_nDriveAddress =
            static_cast<uint8_t>((m_nDriveAddress & ~0x3F) | ((b & 0x0F) << 2) | ((b & 0x10) ? 2 : 1));
        break;
    case REG_COMMAND_STATUS:
        // 0x90 is run even by a disk that is unselected or in the middle of a transfer; other
        // commands need it selected and free.
        if ((IsFree() && IsSelected()) || b == 0x90)
        {
            m_nCommand = b;
            ExecuteCommand();
        }
        break;
    case REG_CONTROL_ALTSTATUS:
        m_nDeviceControl = b;
        // The reset happens at once when bit 2 is written, selected or not, and ends any transfer
        // in progress.
        if (b & 0x04)
            Reset(false);
        break;
    default:
        break;
    }
}

uint16_t CHDD::ReadRegister(int reg)
{
    if (reg == REG_DATA && IsSelected() && (m_nStatus & STATUS_DRQ))
        return DataRead();
    return PeekRegister(reg);
}

uint16_t CHDD::PeekRegister(int reg) const
{
    if (!IsSelected())
        return 0xFFFF;
    const bool busy = (m_nStatus & STATUS_BSY) != 0;
    switch (reg)
    {
    case REG_DATA:
        // A data read outside an incoming transfer gives 0xFFFF, the same answer DataRead gives.
        if (!(m_nStatus & STATUS_DRQ) || m_nTransfer != TRANSFER_IN || m_nWordIndex < 0 ||
            m_nWordIndex >= kSectorWords)
            return 0xFFFF;
        return BufferWord(m_nWordIndex);
    case REG_FEATURES_ERROR:
        return m_nError;
    case REG_SECTOR_COUNT:
        return busy ? 0xFFFF : m_nSectorCount;
    case REG_SECTOR_NUMBER:
        return busy ? 0xFFFF : m_nSectorNumber;
    case REG_CYLINDER_LOW:
        return busy ? 0xFFFF : m_nCylinderLow;
    case REG_CYLINDER_HIGH:
        return busy ? 0xFFFF : m_nCylinderHigh;
    case REG_DRIVE_HEAD:
        return busy ? 0xFFFF : m_nDriveHead;
    case REG_DRIVE_ADDRESS:
        return busy ? 0xFFFF : m_nDriveAddress;
    case REG_COMMAND_STATUS:
    case REG_CONTROL_ALTSTATUS:
        return m_nStatus;
    default:
        return 0xFFFF;
    }
}

// ---------------------------------------------------------------------------
// Commands

void CHDD::FailCommand(uint8_t error)
{
    // Dropping DRQ makes the disk free again, so the next command is accepted after an error.
    m_nStatus = static_cast<uint8_t>((m_nStatus & ~STATUS_DRQ) | STATUS_ERR);
    m_nError = error;
    m_nTransfer = TRANSFER_IDLE;
    m_nWordIndex = -1;
}

void CHDD::ExecuteCommand()
{
    if (!HasImage())
    {
        Signature(false);
        return;
    }
    // A sector the machine left half-written is not stored by a later command.
    m_bBufferDirty = false;
    m_bWriteFailed = false;
    m_nStatus = 0;
    switch (m_nCommand)
    {
    // These commands finish at once with a ready status and touch neither the buffer nor the
    // image.
    case 0x00:
    case 0x10:
    case 0x40:
    case 0x41:
    case 0x70:
    case 0xE0:
    case 0xE1:
    case 0xE2:
    case 0xE3:
    case 0xE6:
        ReadyState();
        break;
    case 0x20:
    case 0x21:
        StartRead();
        break;
    case 0x30:
    case 0x31:
    case 0x3C:
        // Refused before DRQ is raised, so the data words that follow are ignored and the image
        // stays untouched.
        if (m_bReadOnly)
        {
            m_nStatus = STATUS_DF | STATUS_DRDY | STATUS_DSC | STATUS_ERR;
            m_nError = 0x04;
            m_nTransfer = TRANSFER_IDLE;
            m_nWordIndex = -1;
            break;
        }
        StartWrite();
        break;
    case 0x50:
        // The sector table of the track is taken (256 words) and dropped, so
        // the command ends like any other instead of holding DRQ for ever.
        ReadyState();
        m_nStatus |= STATUS_DRQ;
        m_nTransfer = TRANSFER_FORMAT;
        m_nWordIndex = 0;
        break;
    case 0x90:
        ReadyState();
        Signature(false);
        break;
    case 0xEC:
        if (m_File.ReadAt(0, m_Buffer.data(), kSectorBytes) == static_cast<size_t>(kSectorBytes))
        {
            m_nStatus |= STATUS_DRQ;
            m_nWordIndex = 0;
            // A count of 0 makes DataRead finish after these 256 words instead of going on to read
            // a disk sector.
            m_nSectorCount = 0;
            m_nTransfer = TRANSFER_IN;
        }
        else
        {
            std::fill(m_Buffer.begin(), m_Buffer.end(), 0);
            m_nStatus |= STATUS_ERR;
            m_nError = 0x44;
            m_nTransfer = TRANSFER_NONE;
            m_nWordIndex = -1;
        }
        break;
    default:
        m_nStatus = STATUS_DRDY | STATUS_DSC | STATUS_ERR;
        m_nError = 0x04;
        m_nTransfer = TRANSFER_IDLE;
        m_nWordIndex = -1;
        break;
    }
}

bool CHDD::SectorAddress()
{
    const bool lba = (m_nDriveHead & 0x40) != 0;
    uint64_t n;
    int c = 0, h = 0, s = 0;
    if (lba)
    {
        n = (static_cast<uint64_t>(m_nDriveHead & 0x0F) << 24) |
            (static_cast<uint64_t>(m_nCylinderHigh) << 16) | (static_cast<uint64_t>(m_nCylinderLow) << 8) |
            m_nSectorNumber;
    }
    else
    {
        c = (m_nCylinderHigh << 8) | m_nCylinderLow;
        h = m_nDriveHead & 0x0F;
        s = m_nSectorNumber;
        if (c >= m_nCylinders || h >= m_nHeads || s < 1 || s > m_nSectors)
        {
            FailCommand(0x14);
            return false;
        }
        // With 4 heads and 17 sectors per track, cylinder 2, head 1, sector 3 gives (2 * 4 + 1) *
        // 17 + 2 = 155.
        n = (static_cast<uint64_t>(c) * static_cast<uint64_t>(m_nHeads) + static_cast<uint64_t>(h)) *
                static_cast<uint64_t>(m_nSectors) +
            static_cast<uint64_t>(s - 1);
    }
    if (n >= Capacity())
    {
        FailCommand(0x14);
        return false;
    }
    // The 8-bit count wraps, so a starting count of 0 becomes 255 and the command covers 256
    // sectors. After the last sector the task file is not advanced and keeps that sector's
    // address.
    m_nSectorCount = static_cast<uint8_t>(m_nSectorCount - 1);
    m_nCurrentLba = static_cast<int64_t>(n);
    if (m_nSectorCount != 0)
        AdvanceTaskFile(lba, h, s);
    m_nStatus |= STATUS_DSC;
    return true;
}

void CHDD::AdvanceTaskFile(bool lba, int h, int s)
{
    if (lba)
    {
        if (++m_nSectorNumber != 0)
            return;
        if (++m_nCylinderLow != 0)
            return;
        if (++m_nCylinderHigh != 0)
            return;
        // Only the low four bits take the carry; the upper half holds the drive select and LBA
        // bits.
        m_nDriveHead = static_cast<uint8_t>((m_nDriveHead & 0xF0) | ((m_nDriveHead + 1) & 0x0F));
        return;
    }
    // Only reached for an address inside the geometry, so heads and sectors
    // per track are not 0 here.
    m_nSectorNumber = static_cast<uint8_t>((s % m_nSectors) + 1);
    if (m_nSectorNumber != 1)
        return;
    const int head = (h + 1) % m_nHeads;
    m_nDriveHead = static_cast<uint8_t>((m_nDriveHead & 0xF0) | (head & 0x0F));
    if (head != 0)
        return;
    if (++m_nCylinderLow == 0)
        ++m_nCylinderHigh;
}

bool CHDD::ReadSector()
{
    // The extra 1 skips the identify block: sector 155 lies at 156 * 512 = 79872.
    const int64_t offset = (m_nCurrentLba + 1) * kSectorBytes;
    return m_File.ReadAt(offset, m_Buffer.data(), kSectorBytes) == static_cast<size_t>(kSectorBytes);
}

void CHDD::StartRead()
{
    m_nStatus = 0;
    if (!SectorAddress())
        return;
    if (!ReadSector())
    {
        FailCommand(0x45);
        return;
    }
    m_nStatus |= STATUS_DRQ;
    m_nTransfer = TRANSFER_IN;
    m_nError = 0;
    m_nWordIndex = 0;
}

void CHDD::StartWrite()
{
    m_nStatus = 0;
    // The address is fixed before the data arrive: m_nCurrentLba is the sector being filled, while
    // the task file may already show the next one.
    if (!SectorAddress())
        return;
    m_nStatus |= STATUS_DRQ;
    m_nTransfer = TRANSFER_OUT;
    m_nError = 0;
    m_nWordIndex = 0;
    if (m_bWriteFailed)
    {
        // An earlier sector of this command was lost: the machine keeps seeing it.
        m_nStatus |= STATUS_DF | STATUS_ERR;
        m_nError = 0x05;
    }
}

void CHDD::StoreSector()
{
    const int64_t offset = (m_nCurrentLba + 1) * kSectorBytes;
    if (m_File.WriteAt(offset, m_Buffer.data(), kSectorBytes))
        return;
    // The flag outlives the status bits set here, which StartWrite or ReadyState clears right
    // after this returns.
    m_bWriteFailed = true;
    m_nStatus |= STATUS_DF | STATUS_ERR;
    m_nError = 0x05;
}

uint16_t CHDD::DataRead()
{
    if (m_nTransfer != TRANSFER_IN || m_nWordIndex < 0 || m_nWordIndex >= kSectorWords)
        return 0xFFFF;
    // The word is taken out before StartRead, which refills the same buffer with the next sector.
    const uint16_t w = BufferWord(m_nWordIndex++);
    m_nLastData = w;
    if (m_nWordIndex == kSectorWords)
    {
        if (m_nSectorCount != 0)
            StartRead();
        else
            ReadyState();
    }
    return w;
}

void CHDD::DataWrite(uint16_t value)
{
    if (m_nWordIndex < 0 || m_nWordIndex >= kSectorWords)
        return;
    m_nLastData = value;
    if (m_nTransfer == TRANSFER_FORMAT)
    {
        // Format words are only counted; neither the buffer nor the image changes.
        if (++m_nWordIndex == kSectorWords)
            ReadyState();
        return;
    }
    m_Buffer[2 * m_nWordIndex] = static_cast<uint8_t>(value);
    m_Buffer[2 * m_nWordIndex + 1] = static_cast<uint8_t>(value >> 8);
    m_nWordIndex++;
    m_bBufferDirty = true;
    if (m_nWordIndex < kSectorWords)
        return;
    m_nDriveAddress |= 0x40;
    // Must come before StartWrite, which moves m_nCurrentLba on to the next sector.
    StoreSector();
    m_bBufferDirty = false;
    if (m_nSectorCount != 0)
        StartWrite();
    else
    {
        ReadyState();
        // ReadyState has just cleared the error, so a loss in any sector of the command is put
        // back for the final status.
        if (m_bWriteFailed)
        {
            m_nStatus |= STATUS_DF | STATUS_ERR;
            m_nError = 0x05;
        }
    }
    m_nDriveAddress &= static_cast<uint8_t>(~0x40);
}
