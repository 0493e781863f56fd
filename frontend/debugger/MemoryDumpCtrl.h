#pragma once
// The register and memory pane: the processor's registers and PSW, the system
// registers, the A16M/SMK512 memory mode and page code, the floppy
// controller's registers (read-only) and 64 rows of four memory words with
// their characters. Values that changed since the previous refresh are red.
// Every value comes from the debugger's side-effect-free reads; every edit goes
// to the edit target, and the pane then shows the machine again.
#include "qxdebug/DumpText.h"

#include <QWidget>

#include <array>
#include <cstdint>
#include <string>

class CDebugger;
class CDumpEditTarget;
class CMultiEditListCtrl;

class CMemoryDumpCtrl : public QWidget
{
    Q_OBJECT
public:
    // The register numbers of the system list's value columns 1 and 3 by
    // row; -1 where the cell is empty.
    static const int kSystemRegisters[9][2];

    explicit CMemoryDumpCtrl(QWidget* parent = nullptr);

    void SetDebugger(CDebugger* pDebugger) { m_pDebugger = pDebugger; }
    void SetEditTarget(CDumpEditTarget* pTarget) { m_pTarget = pTarget; }

    // R0-PC and the PSW text, changes marked.
    void UpdateCpuRegisters();
    void UpdateSystemRegisters();
    // Row 0 the memory mode, row 1 the page code.
    void SetMemoryControlValue(int row, uint16_t value);
    // Rows 0-3: 0177130 read and written, 0177132 read and written.
    void SetFddRegisterValue(int row, uint16_t value);
    // Every register list from the debugger. When not one value differs from
    // what the lists show, nothing is touched, so that a second look at an
    // unchanged machine leaves the red marks of the last change in place.
    // The first refresh after a board is attached also shows its memory.
    void RefreshRegisters();
    // Reads the 256 words from the address (made even) and shows them; as
    // above, an unchanged dump keeps its marks.
    void ShowMemory(uint16_t address);
    uint16_t DumpAddress() const { return m_nDumpAddress; }
    // Whether the controller's memory mode and page code can be edited (the
    // board has an A16M or SMK512 controller).
    void SetMemoryControlEditable(bool editable);

    CMultiEditListCtrl* CpuList() const { return m_pCpuList; }
    CMultiEditListCtrl* SystemList() const { return m_pSystemList; }
    CMultiEditListCtrl* ControllerList() const { return m_pControllerList; }
    CMultiEditListCtrl* FddList() const { return m_pFddList; }
    CMultiEditListCtrl* MemoryList() const { return m_pMemoryList; }

private:
    struct REGISTER_VALUES
    {
        std::array<uint16_t, 8> cpu{};
        std::string psw;
        std::array<uint16_t, 15> ports{};
        std::array<uint16_t, 2> control{};
        std::array<uint16_t, 4> fdd{};
        bool operator==(const REGISTER_VALUES&) const = default;
    };

    void BuildLists();
    void FillMemory(uint16_t address, const uint16_t* words);
    REGISTER_VALUES ReadRegisters();
    void ShowCpuRegisters(const REGISTER_VALUES& v);
    void ShowSystemRegisters(const REGISTER_VALUES& v);
    void OnCpuEdit(int row, int column, const QString& text);
    void OnSystemEdit(int row, int column, const QString& text);
    void OnControllerEdit(int row, int column, const QString& text);
    void OnMemoryEdit(int row, int column, const QString& text);

    CDebugger* m_pDebugger = nullptr;
    CDumpEditTarget* m_pTarget = nullptr;
    uint16_t m_nDumpAddress = 001000;
    std::array<uint16_t, kDumpWords> m_Shown{};
    REGISTER_VALUES m_Registers;
    bool m_bRegistersShown = false;
    // The debugger's board count when the dump last read memory.
    unsigned m_nDumpBoard = 0;

    CMultiEditListCtrl* m_pCpuList = nullptr;
    CMultiEditListCtrl* m_pSystemList = nullptr;
    CMultiEditListCtrl* m_pControllerList = nullptr;
    CMultiEditListCtrl* m_pFddList = nullptr;
    CMultiEditListCtrl* m_pMemoryList = nullptr;
};
