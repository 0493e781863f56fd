#pragma once
// The disassembler: one table entry per instruction word with its mnemonic and
// three rules (length, next address, argument text). The argument text is a
// series of runs, each opened by "<HLC>" and one colour digit 0-5.
#include "qxdebug/MachineReader.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum HLC_CLASS
{
    HLC_TEXT = 0,
    HLC_ADDRESS = 1,
    HLC_MNEMONIC = 2,
    HLC_REGISTER = 3,
    HLC_NUMBER = 4,
    HLC_SYNTAX = 5,
};

// The colours of the six classes, 0xRRGGBB.
extern const uint32_t g_HlcColors[6];
extern const char* const g_RegisterNames[8];
extern const char* const g_RegModeFormats[8];
extern const char* const g_PcModeFormats[8];
extern const char g_AddressFormat[];
extern const char g_NumberFormat[];
extern const char g_OperandSeparator[];

// One coloured run of an argument text.
struct HLC_RUN
{
    int colour;
    std::string text;
};
// The runs of a tagged text; text before the first tag is dropped, as the
// listing draws it. A text without tags gives one HLC_TEXT run.
std::vector<HLC_RUN> SplitColourRuns(const std::string& text);
// The text with every tag and its digit removed (printing).
std::string StripColourTags(const std::string& text);

class CDisassembler
{
public:
    enum LengthRule : uint8_t
    {
        LENGTH_2,
        LENGTH_ONE_OPERAND,
        LENGTH_TWO_OPERANDS,
    };
    enum NextRule : uint8_t
    {
        NEXT_SEQUENTIAL,
        NEXT_UNPREDICTABLE,
        NEXT_RTI,
        NEXT_RTS,
        NEXT_JUMP,
        NEXT_MARK,
        NEXT_SOB,
        NEXT_BRANCH,
    };
    enum ArgumentRule : uint8_t
    {
        ARG_NONE,
        ARG_WORD,
        ARG_CLEAR_FLAGS,
        ARG_SET_FLAGS,
        ARG_RTS,
        ARG_REGISTER,
        ARG_OPERAND,
        ARG_MARK,
        ARG_TRAP_CODE,
        ARG_BRANCH,
        ARG_BCC,
        ARG_BCS,
        ARG_JSR,
        ARG_OPERAND_REGISTER,
        ARG_REGISTER_OPERAND,
        ARG_SOB,
        ARG_TWO_OPERANDS,
        ARG_COMPARE,
    };
    struct OpcodeTableEntry
    {
        const char* mnemonic;
        LengthRule length;
        NextRule next;
        ArgumentRule argument;
    };

    // One listing line for the instruction at the address: the mnemonic
    // (untagged), the tagged argument text and the instruction's words;
    // returns their number, 1-3. BCC and BCS read as BHIS and BLO when the
    // line disassembled just before was a CMP or CMPB.
    int Disassemble(CMachineReader& machine, uint16_t address, std::string& mnemonic, std::string& arguments,
                    uint16_t words[3]);
    // The same with the previous line's compare given by the caller (a
    // listing row knows the row above it); the carried flag is left alone.
    int Disassemble(CMachineReader& machine, uint16_t address, bool afterCompare, std::string& mnemonic,
                    std::string& arguments, uint16_t words[3]);

    // 2, 4 or 6.
    int GetInstructionLength(uint16_t instruction) const;
    // Where execution continues after the instruction at the address, from
    // the processor's present registers and PSW; false when that cannot be
    // known beforehand (halts, traps the processor raises itself, jumps
    // through a register, unused words).
    bool PredictNextPC(CMachineReader& machine, uint16_t address, uint16_t& next) const;

    const OpcodeTableEntry& Entry(uint16_t instruction) const { return SharedTable()[instruction]; }
    static bool IsCompare(uint16_t instruction) { return (instruction & 0070000) == 0020000; }

private:
    static void FillOpcodeRange(OpcodeTableEntry* pTable, uint16_t first, uint16_t last, const char* mnemonic,
                                LengthRule length, NextRule next, ArgumentRule argument);
    // The process-wide decode table, made at its first use (any thread): a
    // program that never disassembles never makes it.
    static const OpcodeTableEntry* SharedTable();

    bool m_bCmpFlag = false;
};
