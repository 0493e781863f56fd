#pragma once
// Shared pieces of the front-end tests beside the main-window fixture
// (support/MainWindowFixture.h): private folders, a watchdog for waits no
// event loop can catch, and small monitors for the fixture's ROM folder.
#include "support/MainWindowFixture.h"

#include <QImage>

#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace qxtest
{
// The pixels of a picture that are not wholly transparent.
inline int OpaquePixels(const QImage& image)
{
    int n = 0;
    for (int y = 0; y < image.height(); y++)
        for (int x = 0; x < image.width(); x++)
            n += qAlpha(image.pixel(x, y)) > 0;
    return n;
}

// The folder without its closing "/", as a folder name is passed around the front end.
inline QString FolderName(const CTempFolder& dir)
{
    QString name = QString::fromStdString(dir.Path());
    name.chop(1);
    return name;
}

// A folder only the user can enter, as the runtime folder is.
struct PrivateDir
{
    PrivateDir() { ::chmod(dir.Path().c_str(), 0700); }
    // Named as the runtime folder is: without the closing "/".
    QString Path() const { return FolderName(dir); }
    CTempFolder dir;
};

// Ends the test program with a message when it is still alive after the time:
// for a case that may hang where no event loop runs any more (a wait for a
// thread that waits for this one), which WaitUntil cannot catch.
class Watchdog
{
public:
    Watchdog(std::string what, std::chrono::seconds limit) : m_What(std::move(what))
    {
        m_Thread = std::thread(
            [this, limit]
            {
                std::unique_lock<std::mutex> lock(m_Mutex);
                if (!m_Done.wait_for(lock, limit, [this] { return m_bDisarmed; }))
                {
                    std::fprintf(stderr, "watchdog: %s hangs\n", m_What.c_str());
                    std::abort();
                }
            });
    }
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_bDisarmed = true;
        }
        m_Done.notify_all();
        m_Thread.join();
    }

private:
    std::string m_What;
    std::mutex m_Mutex;
    std::condition_variable m_Done;
    bool m_bDisarmed = false;
    std::thread m_Thread;
};

// Writes to its own ROM at once: a memory-access exception on the first frame.
inline std::vector<uint16_t> RomWriterMonitor()
{
    return {012706, 001000, 005037, 0100000, 000777}; // MOV #1000,SP; CLR @#100000; BR .
}

// Reads one program through the monitor's tape routine, then waits in a loop:
// MOV #1000,SP; MOV #110000,R1; JSR PC,@#116076; BR . — the parameter block
// lies in the image at 0110000 (a read, the name blank-padded), and the routine
// at 0116076 only returns. With an empty name the routine asks for a file.
inline std::vector<uint16_t> TapeReaderMonitor(const std::string& name)
{
    std::vector<uint16_t> words = {012706, 001000, 012701, 0110000, 004737, 0116076, 000777};
    words.resize((0110000 - 0100000) / 2, 0);
    std::string padded = name;
    padded.resize(16, name.empty() ? '\0' : ' ');
    words.push_back(3); // command 3, result byte 0
    words.insert(words.end(), {0, 0});
    for (size_t i = 0; i < 16; i += 2)
        words.push_back(static_cast<uint16_t>(uint8_t(padded[i]) | (uint8_t(padded[i + 1]) << 8)));
    words.resize((0116076 - 0100000) / 2, 0);
    words.push_back(000207); // RTS PC
    return words;
}

// The real program copied into the folder, as a portable copy, with every ROM
// image of the default names in its ROM folder (the QX-0010-01's monitor the
// bands above); its path.
inline std::filesystem::path PortableProgramWithRoms(const CTempFolder& dir)
{
    const std::filesystem::path program = dir / "qx";
    std::filesystem::copy_file(QX_PROGRAM_PATH, program);
    std::filesystem::create_directories(dir / "ROM");
    for (const ROM_MODULE_INFO& rom : g_RomModules)
        WriteFile(dir / "ROM" / rom.strDefaultFile, std::vector<uint8_t>(8192, 0));
    WriteFile(dir / "ROM" / g_RomModules[ROM_QX10_MONITOR].strDefaultFile, MonitorImage(BandsMonitor()));
    return program;
}
} // namespace qxtest
