#pragma once
// The debugger's per-instruction tests, as the board sees them. The board asks
// them only while a breakpoint, a step or a step out is set.
#include <cstdint>
#include <optional>

class CDebugHooks
{
public:
    virtual ~CDebugHooks() = default;
    // Called after every instruction with the new PC; true when PC is a breakpoint.
    virtual bool CheckBreakpoint(uint16_t pc) { return false; }
    // Called after every instruction while stepping out; true when the step
    // out has returned to the caller's level.
    virtual bool CheckStepOut(uint16_t instruction) { return false; }
    virtual void ResetStepOutDepth() {}
    // Step-over predictions.
    virtual bool NeedsStepOver(uint16_t instruction) { return false; }
    virtual int GetInstructionLength(uint16_t instruction) { return 2; }
    virtual std::optional<uint16_t> PredictNextPC(uint16_t pc) { return std::nullopt; }
};
