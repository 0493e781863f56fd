/*
 * Keeps a snapshot of each registered stretch of memory with a serial number that rises whenever
 * the snapshot is renewed. CopyAll renews the snapshots from live memory, and Read hands one out
 * when the caller's serial differs. One mutex guards the table, so a removal waits for a running
 * pass.
 */
#include "viewers/MemoryFeed.h"

#include <algorithm>
#include <cstring>

int CMemoryFeed::AddSource(const uint8_t* pMemory, size_t size, size_t snapshotSize)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    SOURCE source;
    source.pMemory = pMemory;
    source.nSize = pMemory ? std::min(size, snapshotSize) : 0;
    source.snapshot.assign(snapshotSize, 0);
    // Ids start at 1 and are not handed out twice, which leaves 0 free to mean no source.
    const int id = m_nNextId++;
    m_Sources.emplace(id, std::move(source));
    return id;
}

void CMemoryFeed::RemoveSource(int id)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Sources.erase(id);
}

void CMemoryFeed::Clear()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Sources.clear();
}

size_t CMemoryFeed::SourceCount() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Sources.size();
}

void CMemoryFeed::CopyAll()
{
    bool bChanged = false;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        for (auto& [id, source] : m_Sources)
        {
            // A paused machine changes nothing: no copy, no repaint.
            if (source.nSerial != 0 && std::memcmp(source.snapshot.data(), source.pMemory, source.nSize) == 0)
                continue;
            if (source.nSize)
                std::memcpy(source.snapshot.data(), source.pMemory, source.nSize);
            source.nSerial++;
            bChanged = true;
        }
    }
    // Runs after the lock is released, since a callback that calls Read would block on the same
    // mutex.
    if (bChanged && m_Notify)
        m_Notify();
}

bool CMemoryFeed::Read(int id, std::vector<uint8_t>& out, uint64_t& serial) const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    auto it = m_Sources.find(id);
    if (it == m_Sources.end() || it->second.nSerial == serial)
        return false;
    out = it->second.snapshot;
    serial = it->second.nSerial;
    return true;
}
