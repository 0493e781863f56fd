/*
 * Rows are kept in a vector in the order they were added, and callers hold ids because indices
 * shift on removal. TakeWork marks rows and hands out copies; ApplyResult later finds the row by
 * id again and clears the mark.
 */
#include "tapetools/TapeFileList.h"

#include <algorithm>

uint64_t CTapeFileList::Add(const CTapeUnit& unit)
{
    TAPE_FILE_ROW row;
    row.nId = m_nNextId++;
    row.unit = unit;
    m_Rows.push_back(std::move(row));
    return m_Rows.back().nId;
}

void CTapeFileList::RemoveRows(std::vector<int> rows)
{
    std::sort(rows.begin(), rows.end());
    // Without this, a repeated index would erase a second row: {1, 1} would also take the row that
    // slid into place 1.
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    // From the last, so the indices still to come stay valid.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
    {
        if (*it >= 0 && *it < GetCount())
            m_Rows.erase(m_Rows.begin() + *it);
    }
}

int CTapeFileList::FindRow(uint64_t id) const
{
    for (size_t i = 0; i < m_Rows.size(); i++)
    {
        if (m_Rows[i].nId == id)
            return static_cast<int>(i);
    }
    return -1;
}

std::vector<std::pair<uint64_t, CTapeUnit>> CTapeFileList::TakeWork()
{
    std::vector<std::pair<uint64_t, CTapeUnit>> work;
    for (TAPE_FILE_ROW& row : m_Rows)
    {
        if (row.bQueued || row.unit.IsAnalysed())
            continue;
        row.bQueued = true;
        work.emplace_back(row.nId, row.unit);
    }
    return work;
}

int CTapeFileList::ApplyResult(uint64_t id, const CTapeUnit& analysed, bool ok)
{
    const int index = FindRow(id);
    if (index < 0)
        return -1;
    TAPE_FILE_ROW& row = m_Rows[static_cast<size_t>(index)];
    // Cleared on failure too; otherwise TakeWork would skip the row for good.
    row.bQueued = false;
    if (ok)
        row.unit = analysed;
    return index;
}
