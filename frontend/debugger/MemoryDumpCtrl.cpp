/*
 * Shows registers and a page of memory in five lists and passes edits from four of them to the
 * edit target. Values are read from the debugger inside ReadBoard, put into the list models and
 * remembered in m_Registers and m_Shown. Those copies let a refresh skip unchanged data and let a
 * cell catch up when its editor closes without a change. A committed edit ends the cell's editing
 * state before anything is shown there again. The CPU, system and memory handlers then read the
 * machine back, so the lists show what it took and not what was typed.
 */
#include "debugger/MemoryDumpCtrl.h"

#include "common/TextHelpers.h"
#include "debugger/MultiEditListCtrl.h"
#include "qxdebug/Debugger.h"
#include "qxdebug/DumpEditTarget.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QRegularExpressionValidator>
#include <QScrollBar>

// clang-format off
const int CMemoryDumpCtrl::kSystemRegisters[9][2] = {
    {0, 4}, {1, 5}, {2, 6}, {3, 7}, {10, 8}, {11, 9}, {12, -1}, {13, -1}, {14, -1},
};
// clang-format on

namespace
{
const char* const kCpuNames[9] = {"R0", "R1", "R2", "R3", "R4", "R5", "SP", "PC", "PSW"};
const char* const kSystemNames[9][2] = {
    {"177660", "177700"}, {"177662i", "177702"}, {"177662o", "177704"},
    {"177664", "177706"}, {"177714i", "177710"}, {"177714o", "177712"},
    {"177716i", ""},      {"177716ot", ""},      {"177716om", ""},
};
const char* const kControllerNames[2] = {"Режим", "Код стр."};
const char* const kFddNames[4] = {"177130i", "177130o", "177132i", "177132o"};
constexpr int kPswRow = 8;

// One to six octal digits up to 177777, blanks around them allowed.
QValidator* OctalWordValidator(QObject* parent)
{
    return new QRegularExpressionValidator(QRegularExpression(R"(\s*([0-7]{1,5}|[01][0-7]{5})\s*)"), parent);
}

QValidator* PswValidator(QObject* parent)
{
    // At most one octal digit, then flag letters in either case and any order, with blanks
    // between: "7 NZ" passes and "340" does not.
    return new QRegularExpressionValidator(QRegularExpression(R"(\s*[0-7]?[\sTNZVCtnzvc]*)"), parent);
}

CMultiEditListCtrl* MakeList(QWidget* parent, const char* name, int rows, int columns)
{
    auto* pList = new CMultiEditListCtrl(parent);
    pList->setObjectName(name);
    pList->Model().Reset(rows, columns);
    return pList;
}

// A list that shows all its rows and columns without scrolling.
void FitList(CMultiEditListCtrl* pList)
{
    // The width is the sum of the current columns, so the column widths must be set before this is
    // called.
    pList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pList->setFixedHeight(pList->FullHeight());
    int width = 2 * pList->frameWidth();
    for (int c = 0; c < pList->Model().columnCount(); c++)
        width += pList->columnWidth(c);
    pList->setFixedWidth(width);
}

QLabel* Caption(const char* text, QWidget* parent)
{
    return new QLabel(QString::fromUtf8(text), parent);
}
} // namespace

CMemoryDumpCtrl::CMemoryDumpCtrl(QWidget* parent) : QWidget(parent)
{
    setObjectName("MemoryDump");
    m_pCpuList = MakeList(this, "CpuList", 9, 2);
    m_pSystemList = MakeList(this, "SystemList", 9, 4);
    m_pControllerList = MakeList(this, "ControllerList", 2, 2);
    m_pFddList = MakeList(this, "FddList", 4, 2);
    m_pMemoryList = MakeList(this, "MemoryList", kDumpRows, 6);
    // The lists must exist with their rows and columns before this fills in labels and widths, and
    // it gives m_nDumpAddress and m_Shown their first values.
    BuildLists();

    auto* pLayout = new QGridLayout(this);
    pLayout->setContentsMargins(6, 6, 6, 6);
    pLayout->addWidget(Caption("Регистры CPU", this), 0, 0);
    pLayout->addWidget(Caption("Системные регистры", this), 0, 1);
    pLayout->addWidget(m_pCpuList, 1, 0, Qt::AlignLeft | Qt::AlignTop);
    pLayout->addWidget(m_pSystemList, 1, 1, Qt::AlignLeft | Qt::AlignTop);
    pLayout->addWidget(Caption("A16M/SMK", this), 2, 0);
    pLayout->addWidget(Caption("Регистры FDD", this), 2, 1);
    pLayout->addWidget(m_pControllerList, 3, 0, Qt::AlignLeft | Qt::AlignTop);
    pLayout->addWidget(m_pFddList, 3, 1, Qt::AlignLeft | Qt::AlignTop);
    pLayout->addWidget(Caption("Дамп памяти", this), 4, 0, 1, 2);
    pLayout->addWidget(m_pMemoryList, 5, 0, 1, 2);
    pLayout->setRowStretch(5, 1);
    pLayout->setColumnStretch(1, 1);
    setLayout(pLayout);

    // The first handler is left empty; committed text arrives through the second. The FDD list
    // gets neither, as both its columns are read-only.
    m_pCpuList->SetCommitHandlers({}, [this](int r, int c, const QString& t) { OnCpuEdit(r, c, t); });
    m_pSystemList->SetCommitHandlers({}, [this](int r, int c, const QString& t) { OnSystemEdit(r, c, t); });
    m_pControllerList->SetCommitHandlers({}, [this](int r, int c, const QString& t)
                                         { OnControllerEdit(r, c, t); });
    m_pMemoryList->SetCommitHandlers({}, [this](int r, int c, const QString& t) { OnMemoryEdit(r, c, t); });
    m_pCpuList->SetValidatorFactory(
        [](int row, int, QObject* parent)
        { return row == kPswRow ? PswValidator(parent) : OctalWordValidator(parent); });
    for (CMultiEditListCtrl* pList : {m_pSystemList, m_pControllerList, m_pMemoryList})
        pList->SetValidatorFactory([](int, int, QObject* parent) { return OctalWordValidator(parent); });

    // A cell whose editor closed without a change shows what the machine
    // holds now; updates were held off while it was open.
    connect(m_pCpuList, &CMultiEditListCtrl::EditorClosedAt, this,
            [this](int row, int)
            {
                if (row == kPswRow)
                {
                    // The Show methods store new values in m_Registers even while this cell is
                    // being edited, so the copy can be newer than the cell. Comparing first avoids
                    // a needless change.
                    const EDIT_CELL* c = m_pCpuList->Model().Cell(row, 1);
                    if (c && c->text != m_Registers.psw)
                        m_pCpuList->Model().SetCellText(row, 1, m_Registers.psw);
                }
                else if (row >= 0 && row < 8)
                {
                    const EDIT_CELL* c = m_pCpuList->Model().Cell(row, 1);
                    if (c && c->value != m_Registers.cpu[row])
                        m_pCpuList->Model().SetCellValue(m_Registers.cpu[row], row, 1, true);
                }
            });
    connect(m_pSystemList, &CMultiEditListCtrl::EditorClosedAt, this,
            [this](int row, int column)
            {
                if (row < 0 || row >= 9 || (column != 1 && column != 3))
                    return;
                // Column 1 takes the first number of the pair and column 3 the second: row 4 holds
                // ports 10 and 8. A number of -1 means that the row has no second register.
                const int number = kSystemRegisters[row][column == 1 ? 0 : 1];
                const EDIT_CELL* c = m_pSystemList->Model().Cell(row, column);
                if (number >= 0 && c && c->value != m_Registers.ports[number])
                    m_pSystemList->Model().SetCellValue(m_Registers.ports[number], row, column, true);
            });
    connect(m_pControllerList, &CMultiEditListCtrl::EditorClosedAt, this,
            [this](int row, int)
            {
                const EDIT_CELL* c = m_pControllerList->Model().Cell(row, 1);
                if (c && row >= 0 && row < 2 && c->value != m_Registers.control[row])
                    m_pControllerList->Model().SetCellValue(m_Registers.control[row], row, 1, true);
            });
    connect(m_pMemoryList, &CMultiEditListCtrl::EditorClosedAt, this,
            [this](int row, int column)
            {
                const EDIT_CELL* c = m_pMemoryList->Model().Cell(row, column);
                if (!c || column < 1 || column > 4)
                    return;
                // The page is stored row by row, four words each, and column 0 is the address: row
                // 2, column 3 is word 4 * 2 + 3 - 1 = 10.
                const uint16_t word = m_Shown[static_cast<size_t>(4 * row + column - 1)];
                if (c->value != word)
                    m_pMemoryList->Model().SetCellValue(word, row, column, true);
            });
}

void CMemoryDumpCtrl::BuildLists()
{
    CMultiEditListModel& cpu = m_pCpuList->Model();
    for (int r = 0; r < 9; r++)
        cpu.PutText(r, 0, kCpuNames[r]);
    cpu.SetColumnReadOnly(0);
    cpu.SetColumnBackground(CELL_COLOUR_FACE, 0);
    m_pCpuList->SetColumnCharacters({3, 6});

    CMultiEditListModel& system = m_pSystemList->Model();
    for (int r = 0; r < 9; r++)
    {
        system.PutText(r, 0, kSystemNames[r][0]);
        system.PutText(r, 2, kSystemNames[r][1]);
        // The last three rows have no second register, so the cell beside their empty label takes
        // no input.
        if (kSystemRegisters[r][1] < 0)
            system.SetReadOnly(3, r);
    }
    for (int c : {0, 2})
    {
        system.SetColumnReadOnly(c);
        system.SetColumnBackground(CELL_COLOUR_FACE, c);
    }
    m_pSystemList->SetColumnCharacters({8, 6, 8, 6});

    CMultiEditListModel& control = m_pControllerList->Model();
    for (int r = 0; r < 2; r++)
        control.PutText(r, 0, kControllerNames[r]);
    control.SetColumnReadOnly(0);
    control.SetColumnBackground(CELL_COLOUR_FACE, 0);
    m_pControllerList->SetColumnCharacters({8, 6});

    CMultiEditListModel& fdd = m_pFddList->Model();
    for (int r = 0; r < 4; r++)
        fdd.PutText(r, 0, kFddNames[r]);
    fdd.SetColumnReadOnly(0);
    // The values are read-only here as well as the names, so this list just displays.
    fdd.SetColumnReadOnly(1);
    fdd.SetColumnBackground(CELL_COLOUR_FACE, 0);
    m_pFddList->SetColumnCharacters({7, 6});

    CMultiEditListModel& memory = m_pMemoryList->Model();
    memory.SetColumnReadOnly(0);
    memory.SetColumnReadOnly(5);
    memory.SetColumnBackground(CELL_COLOUR_FACE, 0);
    m_pMemoryList->SetColumnCharacters({6, 6, 6, 6, 6, 8});
    m_pMemoryList->horizontalHeader()->setStretchLastSection(true);
    // The memory list stretches with the window and may scroll, so it is left out of FitList and
    // gets a minimum width instead, with room for the frame and a vertical scroll bar.
    int width = 2 * m_pMemoryList->frameWidth() + m_pMemoryList->verticalScrollBar()->sizeHint().width();
    for (int c = 0; c < 6; c++)
        width += m_pMemoryList->columnWidth(c);
    m_pMemoryList->setMinimumWidth(width);

    for (CMultiEditListCtrl* pList : {m_pCpuList, m_pSystemList, m_pControllerList, m_pFddList})
        FitList(pList);

    // Until a board is attached the dump shows zeros, labelled from 001000.
    const std::array<uint16_t, kDumpWords> zeros{};
    // FillMemory sets the start address but not m_Shown, so the copy is stored separately.
    // ShowMemory relies on both matching the list when it decides whether to fill it again.
    FillMemory(001000, zeros.data());
    m_Shown = zeros;
}

void CMemoryDumpCtrl::SetMemoryControlEditable(bool editable)
{
    CMultiEditListModel& control = m_pControllerList->Model();
    if (editable)
    {
        // Rebuilt as it was, with the values shown kept.
        const EDIT_CELL* mode = control.Cell(0, 1);
        // Already editable: the list is not reset, which leaves an editor open on it alone.
        if (mode && mode->editable)
            return;
        // The reset builds the list anew, so the labels, the read-only name column and the values
        // all have to be put back; the values come from the remembered registers.
        const std::array<uint16_t, 2> shown = m_Registers.control;
        control.Reset(2, 2);
        for (int r = 0; r < 2; r++)
            control.PutText(r, 0, kControllerNames[r]);
        control.SetColumnReadOnly(0);
        control.SetColumnBackground(CELL_COLOUR_FACE, 0);
        for (int r = 0; r < 2; r++)
            control.SetCellValue(shown[static_cast<size_t>(r)], r, 1, false);
        return;
    }
    // An open edit is dropped before the column turns read-only, so that it cannot be committed
    // afterwards.
    m_pControllerList->CancelEdit();
    control.SetColumnReadOnly(1);
}

CMemoryDumpCtrl::REGISTER_VALUES CMemoryDumpCtrl::ReadRegisters()
{
    REGISTER_VALUES v;
    if (!m_pDebugger)
    {
        // Without a debugger the PSW still needs a text, as its cell is filled by text and not by
        // number.
        v.psw = FormatPSW(0);
        return v;
    }
    uint16_t psw = 0;
    // One ReadBoard call covers all 30 values, so a running board is waited for once. The PSW is
    // carried out as a number and turned into text after the read.
    m_pDebugger->ReadBoard(
        [&]
        {
            for (int n = 0; n < 8; n++)
                v.cpu[static_cast<size_t>(n)] = m_pDebugger->GetRegister(n);
            psw = m_pDebugger->GetPSW();
            for (int n = 0; n < 15; n++)
                v.ports[static_cast<size_t>(n)] = m_pDebugger->GetPortValue(n);
            for (int n = 0; n < 2; n++)
                v.control[static_cast<size_t>(n)] = m_pDebugger->GetMemoryControl(n);
            for (int n = 0; n < 4; n++)
                v.fdd[static_cast<size_t>(n)] = m_pDebugger->GetFddRegister(n);
        });
    v.psw = FormatPSW(psw);
    return v;
}

// Reads the whole set but shows and remembers just the CPU part. Changes in the other registers
// still differ from m_Registers, so the next RefreshRegisters finds them.
void CMemoryDumpCtrl::UpdateCpuRegisters()
{
    ShowCpuRegisters(ReadRegisters());
}

void CMemoryDumpCtrl::UpdateSystemRegisters()
{
    ShowSystemRegisters(ReadRegisters());
}

void CMemoryDumpCtrl::ShowCpuRegisters(const REGISTER_VALUES& v)
{
    CMultiEditListModel& cpu = m_pCpuList->Model();
    for (int n = 0; n < 8; n++)
        cpu.SetCellValue(v.cpu[static_cast<size_t>(n)], n, 1, true);
    cpu.SetCellText(kPswRow, 1, v.psw);
    m_Registers.cpu = v.cpu;
    m_Registers.psw = v.psw;
}

void CMemoryDumpCtrl::ShowSystemRegisters(const REGISTER_VALUES& v)
{
    CMultiEditListModel& system = m_pSystemList->Model();
    for (int r = 0; r < 9; r++)
        for (int k = 0; k < 2; k++)
        {
            // The same table serves reading and editing, so a cell shows the port that
            // OnSystemEdit will write. Numbers below 0 have no cell to fill.
            const int number = kSystemRegisters[r][k];
            if (number >= 0)
                system.SetCellValue(v.ports[static_cast<size_t>(number)], r, k == 0 ? 1 : 3, true);
        }
    m_Registers.ports = v.ports;
}

void CMemoryDumpCtrl::SetMemoryControlValue(int row, uint16_t value)
{
    if (row < 0 || row > 1)
        return;
    m_pControllerList->Model().SetCellValue(value, row, 1, true);
    m_Registers.control[static_cast<size_t>(row)] = value;
}

void CMemoryDumpCtrl::SetFddRegisterValue(int row, uint16_t value)
{
    if (row < 0 || row > 3)
        return;
    m_pFddList->Model().SetCellValue(value, row, 1, true);
    m_Registers.fdd[static_cast<size_t>(row)] = value;
}

// Brings the register lists up to date, and the dump only when another board was attached since it
// was last filled. The attach count tells the boards apart: a dump filled at count 1 is read
// again, at the same address, once the count is 2. Other changes of memory do not show here; they
// need ShowMemory.
void CMemoryDumpCtrl::RefreshRegisters()
{
    // Until then the dump shows the board it was last filled from, or the
    // zeros it started with.
    if (m_pDebugger && m_pDebugger->GetBoard() && m_pDebugger->GetBoardAttachCount() != m_nDumpBoard)
        ShowMemory(m_nDumpAddress);
    // One read for every list: each read of a running board waits for the
    // end of a frame.
    const REGISTER_VALUES v = ReadRegisters();
    // The flag forces the first fill, since values equal to the initial m_Registers would
    // otherwise leave the cells empty.
    if (m_bRegistersShown && v == m_Registers)
        return;
    m_bRegistersShown = true;
    ShowCpuRegisters(v);
    ShowSystemRegisters(v);
    for (int r = 0; r < 2; r++)
        SetMemoryControlValue(r, v.control[static_cast<size_t>(r)]);
    for (int r = 0; r < 4; r++)
        SetFddRegisterValue(r, v.fdd[static_cast<size_t>(r)]);
}

void CMemoryDumpCtrl::ShowMemory(uint16_t address)
{
    // Words lie on even addresses, so 001001 shows the page from 001000.
    address &= 0177776;
    std::array<uint16_t, kDumpWords> words{};
    if (m_pDebugger)
    {
        m_pDebugger->ReadBoard([&] { m_pDebugger->ReadMemory(words.data(), address); });
        // The count is noted only when a board was there to read; a page of zeros shown without
        // one is thus replaced by RefreshRegisters once a board arrives.
        if (m_pDebugger->GetBoard())
            m_nDumpBoard = m_pDebugger->GetBoardAttachCount();
    }
    // The start address is compared too, because two pages can hold the same words and still need
    // different row labels.
    if (address == m_nDumpAddress && words == m_Shown)
        return;
    FillMemory(address, words.data());
    m_Shown = words;
}

void CMemoryDumpCtrl::FillMemory(uint16_t address, const uint16_t* words)
{
    m_nDumpAddress = static_cast<uint16_t>(address & 0177776);
    CMultiEditListModel& memory = m_pMemoryList->Model();
    for (int r = 0; r < kDumpRows; r++)
    {
        // Four words make a row, so row 3 starts at index 12. The caller must supply kDumpWords
        // words and update m_Shown itself.
        const uint16_t* row = words + 4 * r;
        memory.SetCellValue(DumpRowAddress(m_nDumpAddress, r), r, 0, false);
        for (int c = 0; c < 4; c++)
            memory.SetCellValue(row[c], r, c + 1, true);
        memory.SetCellText(r, 5, DumpRowCharacters(row));
    }
}

// ---------------------------------------------------------------------------
// Edits: the machine is changed by the edit target, then shown again.

void CMemoryDumpCtrl::OnCpuEdit(int row, int column, const QString& text)
{
    if (column != 1 || row < 0 || row > kPswRow)
        return;
    const std::string s = text.toStdString();
    // The PSW row is typed as a digit and flag letters, the other rows as an octal word, matching
    // the validators chosen by row.
    const uint16_t value = row == kPswRow ? ParsePSW(s) : ParseOctalWord(s);
    // Must come before the update below: a cell still marked as being edited is held back from
    // updates and would keep the typed text.
    m_pCpuList->Model().ClearEditing(row, column);
    if (m_pTarget)
        m_pTarget->SetCpuRegister(row, value);
    // Reads the registers back after the write. With no edit target the machine is unchanged, and
    // the old value returns.
    UpdateCpuRegisters();
}

void CMemoryDumpCtrl::OnSystemEdit(int row, int column, const QString& text)
{
    if ((column != 1 && column != 3) || row < 0 || row >= 9)
        return;
    // Row 1, column 3 gives port 5; row 7, column 3 gives -1, so there is nothing to write.
    const int number = kSystemRegisters[row][column == 1 ? 0 : 1];
    if (number < 0)
        return;
    const uint16_t value = ParseOctalWord(text.toStdString());
    m_pSystemList->Model().ClearEditing(row, column);
    if (m_pTarget)
        m_pTarget->SetSystemRegister(number, value);
    UpdateSystemRegisters();
}

void CMemoryDumpCtrl::OnControllerEdit(int row, int column, const QString& text)
{
    if (column != 1 || row < 0 || row > 1)
        return;
    const uint16_t value = ParseOctalWord(text.toStdString());
    m_pControllerList->Model().ClearEditing(row, column);
    // The receiver shows the controller's values again itself.
    if (m_pTarget)
        m_pTarget->SetMemoryControl(row, value);
}

void CMemoryDumpCtrl::OnMemoryEdit(int row, int column, const QString& text)
{
    if (column < 1 || column > 4 || row < 0 || row >= kDumpRows)
        return;
    const uint16_t value = ParseOctalWord(text.toStdString());
    uint16_t words[4];
    // The characters beside the row depend on all four of its words, so the row is copied from the
    // page shown and the new word put in its place.
    for (int c = 0; c < 4; c++)
        words[c] = m_Shown[static_cast<size_t>(4 * row + c)];
    words[column - 1] = value;
    CMultiEditListModel& memory = m_pMemoryList->Model();
    memory.ClearEditing(row, column);
    memory.SetCellValue(value, row, column, true);
    memory.SetCellText(row, 5, DumpRowCharacters(words));
    // The typed value is stored before the machine is read back, so that ShowMemory compares the
    // machine with what the cell shows. If 5 is typed over a ROM word of 3, the copy holds 5, the
    // read gives 3, and the difference makes the list fill again with 3. If the word was taken and
    // nothing else changed, the list is left as it is.
    m_Shown[static_cast<size_t>(4 * row + column - 1)] = value;
    if (m_pTarget)
        m_pTarget->SetMemoryWord(DumpWordAddress(m_nDumpAddress, row, column), value);
    // What the machine now holds there (a word of ROM or a register may not
    // take the value).
    ShowMemory(m_nDumpAddress);
}
