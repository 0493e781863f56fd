#pragma once
// The rows of the tape manager's file list and the walk that has them analysed.
// Each row owns one unit and has an id that is never used again, so a result
// that comes back for a row removed meanwhile is recognised and dropped. Only
// the owner's thread (the UI thread) touches the list: the worker analyses a
// copy of a unit and hands the copy back by value.
#include "tapetools/TapeUnit.h"

#include <cstdint>
#include <utility>
#include <vector>

struct TAPE_FILE_ROW
{
    uint64_t nId = 0;
    CTapeUnit unit;
    bool bQueued = false; // handed to the worker, result not yet back
};

class CTapeFileList
{
public:
    // Adds the unit as the last row; its id.
    uint64_t Add(const CTapeUnit& unit);
    // Removes the rows at these indices (any order, duplicates ignored).
    void RemoveRows(std::vector<int> rows);
    void Clear() { m_Rows.clear(); }

    int GetCount() const { return static_cast<int>(m_Rows.size()); }
    const TAPE_FILE_ROW& GetRow(int row) const { return m_Rows[static_cast<size_t>(row)]; }
    // The row of the id; -1 when it is gone.
    int FindRow(uint64_t id) const;

    // The walk: the rows whose unit still needs an analysis and is not handed
    // out already, in row order, marked as handed out. A unit is analysed once;
    // one whose analysis found nothing is handed out again by the next walk.
    std::vector<std::pair<uint64_t, CTapeUnit>> TakeWork();
    // The worker's result for the row of the id; the row it landed in, or -1
    // for a result of a row removed meanwhile (nothing changes).
    int ApplyResult(uint64_t id, const CTapeUnit& analysed, bool ok);

private:
    std::vector<TAPE_FILE_ROW> m_Rows;
    uint64_t m_nNextId = 1;
};
