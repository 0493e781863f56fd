#pragma once
// Copies of stretches of the running board's memory for the windows that show
// them (the memory-map pages, the sprite viewers opened from it). The emulation
// thread copies every source once a pass, under the feed's lock, and tells the
// UI thread when a copy changed; the UI thread reads the copies under the same
// lock and never touches the board's memory itself. Sources point into the
// board's memory array: they are removed (Clear) before that board is deleted.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

class CMemoryFeed
{
public:
    // size bytes from pMemory, copied into a snapshot of snapshotSize bytes
    // (the rest stays zero: a page that lies partly past the board's memory).
    // The snapshot is zero until the first pass has copied it. Answers the
    // source's id.
    int AddSource(const uint8_t* pMemory, size_t size, size_t snapshotSize);
    void RemoveSource(int id);
    // Removes every source; nothing of the board is read afterwards.
    void Clear();
    size_t SourceCount() const;

    // Called on the emulation thread, outside the lock, after a pass in which
    // any copy changed. Set it while no thread runs.
    void SetNotify(std::function<void()> fn) { m_Notify = std::move(fn); }
    // Emulation thread, once a pass: brings every copy up to date.
    void CopyAll();

    // The source's copy into out when it is newer than serial, which then
    // becomes its number. False: no such source, or nothing new.
    [[nodiscard]] bool Read(int id, std::vector<uint8_t>& out, uint64_t& serial) const;

private:
    struct SOURCE
    {
        const uint8_t* pMemory = nullptr;
        size_t nSize = 0;
        std::vector<uint8_t> snapshot;
        uint64_t nSerial = 0;
    };

    mutable std::mutex m_Lock;
    std::map<int, SOURCE> m_Sources;
    int m_nNextId = 1;
    std::function<void()> m_Notify;
};
