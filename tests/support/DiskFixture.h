#pragma once
// Helpers for the disk tests: patterned floppy images, the
// settings the controller reads (image folder, drive and hard-disk names), and
// a register-level floppy driver that talks to the controller as the disk ROM
// does, one rotation step at a time.
#include "disk/FDDController.h"
#include "settings/Config.h"
#include "support/BoardFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qxtest
{
// A byte that differs from sector to sector and within each sector.
inline uint8_t PatternByte(size_t offset)
{
    return static_cast<uint8_t>(offset * 7 + (offset >> 9) * 13 + (offset >> 16) + 1);
}

inline std::vector<uint8_t> PatternImage(size_t size)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; i++)
        bytes[i] = PatternByte(i);
    return bytes;
}

// The controller's settings for one test, put back afterwards.
class CDiskSettings
{
public:
    CDiskSettings()
    {
        m_strImgDir = g_Config.m_strImgDir;
        for (int i = 0; i < 4; i++)
            m_strDrives[i] = g_Config.m_strDrives[i];
        for (int i = 0; i < 2; i++)
            m_strHdd[i] = g_Config.m_strHdd[i];
        m_bEmulate = g_Config.m_bEmulateFDDIO.load();
        g_Config.m_strImgDir = m_dir.Path();
        for (std::string& d : g_Config.m_strDrives)
            d = "<empty>";
        for (std::string& h : g_Config.m_strHdd)
            h = "<empty>";
    }
    ~CDiskSettings()
    {
        g_Config.m_strImgDir = m_strImgDir;
        for (int i = 0; i < 4; i++)
            g_Config.m_strDrives[i] = m_strDrives[i];
        for (int i = 0; i < 2; i++)
            g_Config.m_strHdd[i] = m_strHdd[i];
        g_Config.m_bEmulateFDDIO = m_bEmulate;
    }
    std::filesystem::path File(const std::string& name) const { return m_dir / name; }
    std::string Path(const std::string& name) const { return File(name).string(); }

private:
    CTempFolder m_dir;
    std::string m_strImgDir, m_strDrives[4], m_strHdd[2];
    bool m_bEmulate = true;
};

// Drives the controller's registers as the disk ROM would.
class CFloppyDriver
{
public:
    explicit CFloppyDriver(CFDDController& c) : m_c(c) {}

    uint16_t Status()
    {
        uint16_t v = 0;
        m_c.GetWord(0177130, &v);
        return v;
    }
    void Command(uint16_t v) { m_c.SetWord(0177130, v); }

    void Select(int drive, int side)
    {
        m_nControl = static_cast<uint16_t>((1 << drive) | CFDDController::CMD_MOTOR |
                                           (side ? CFDDController::CMD_SIDE : 0));
        Command(m_nControl);
    }
    // Back to track 0 by the track-0 bit, then inward.
    void Seek(int track)
    {
        for (int i = 0; i < 90 && !(Status() & CFDDController::ST_TRACK0); i++)
            Command(static_cast<uint16_t>(m_nControl | CFDDController::CMD_STEP));
        for (int i = 0; i < track; i++)
            Command(
                static_cast<uint16_t>(m_nControl | CFDDController::CMD_STEP | CFDDController::CMD_DIRECTION));
    }
    bool WaitFor(uint16_t bit)
    {
        for (int i = 0; i < 2 * CFDDController::kRawTrackWords; i++)
        {
            m_c.RotationTick();
            if (Status() & bit)
                return true;
        }
        return false;
    }
    void StartSearch()
    {
        uint16_t dummy;
        m_c.GetWord(0177132, &dummy);
        Command(static_cast<uint16_t>(m_nControl | CFDDController::CMD_START));
        Command(m_nControl);
    }
    uint16_t ReadData()
    {
        EXPECT_TRUE(WaitFor(CFDDController::ST_DATA_READY));
        uint16_t v = 0;
        m_c.GetWord(0177132, &v);
        return v;
    }
    // Searches the address field of the sector; its five words go to pId.
    bool FindSector(int sector, std::vector<uint16_t>* pId = nullptr)
    {
        for (int tries = 0; tries < 40; tries++)
        {
            StartSearch();
            std::vector<uint16_t> id{ReadData(), ReadData()};
            if (id[1] != 0xA1FE)
                continue;
            for (int i = 0; i < 3; i++)
                id.push_back(ReadData());
            if ((id[3] >> 8) == sector)
            {
                if (pId)
                    *pId = id;
                return true;
            }
        }
        return false;
    }
    // The data field after the address field just read: its two sync words
    // go to pSync, the bytes in track order come back.
    std::vector<uint8_t> ReadDataField(std::vector<uint16_t>* pSync = nullptr)
    {
        StartSearch();
        std::vector<uint16_t> sync{ReadData(), ReadData()};
        if (pSync)
            *pSync = sync;
        std::vector<uint8_t> bytes;
        for (int i = 0; i < 256; i++)
        {
            uint16_t w = ReadData();
            bytes.push_back(static_cast<uint8_t>(w >> 8));
            bytes.push_back(static_cast<uint8_t>(w));
        }
        return bytes;
    }
    // Writes the data field of the sector whose address field was just read:
    // the gap, the sync run with its marker, FB and the 512 bytes, keeping one
    // word queued as the ROM does, then lets the check word go out.
    void WriteDataField(const std::vector<uint8_t>& data)
    {
        std::vector<uint16_t> words(11, 0x4E4E);
        words.insert(words.end(), 6, 0x0000);
        const size_t marked = words.size();
        words.push_back(0xA1A1);
        words.push_back(0xFBA1); // stored low byte first: A1 FB
        for (size_t i = 0; i + 1 < data.size(); i += 2)
            words.push_back(static_cast<uint16_t>(data[i] | (data[i + 1] << 8)));
        m_c.SetWord(0177132, words[0]);
        for (size_t i = 1; i < words.size(); i++)
        {
            if (!(Status() & CFDDController::ST_DATA_READY))
            {
                ASSERT_TRUE(WaitFor(CFDDController::ST_DATA_READY));
            }
            if (i == marked)
            {
                Command(static_cast<uint16_t>(m_nControl | CFDDController::CMD_MARKER));
                Command(m_nControl);
            }
            m_c.SetWord(0177132, words[i]);
        }
        ASSERT_TRUE(WaitFor(CFDDController::ST_CHECK_DONE));
        m_c.RotationTick(); // the check word itself
    }
    uint16_t m_nControl = 0;

private:
    CFDDController& m_c;
};
} // namespace qxtest
