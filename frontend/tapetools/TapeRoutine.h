#pragma once
// The monitor's tape routine done at once on a program file of the PC: while the
// board waits at the routine's entry, a read loads a program file into memory and
// a write stores memory as one, then the routine's return is taken for it. Runs on
// the UI thread (the file dialogs and the message box are modal there) while the
// emulation thread is blocked in the board's call.
#include <QString>

#include <cstdint>
#include <functional>

class CMotherBoard;
class QWidget;

class CTapeRoutine
{
public:
    // The routine's parameter block, at the address in R1.
    enum : uint16_t
    {
        BLOCK_COMMAND = 0,
        BLOCK_RESULT = 1,
        BLOCK_ADDRESS = 2,
        BLOCK_LENGTH = 4,
        BLOCK_NAME = 6,
        BLOCK_RET_ADDRESS = 22,
        BLOCK_RET_LENGTH = 24,
        BLOCK_RET_NAME = 26,
    };
    enum : uint8_t
    {
        COMMAND_WRITE = 2,
        COMMAND_READ = 3,
    };
    enum : uint8_t
    {
        RESULT_DONE = 0,
        RESULT_ERROR = 2,
        RESULT_CANCELLED = 4,
    };
    // The monitor's system words that hold the last address and length.
    static constexpr uint16_t kSystemAddress = 0264;
    static constexpr uint16_t kSystemLength = 0266;
    static constexpr int kNameSize = 16;

    // Asks for a program file (bSave: the file to write); the chosen path, empty
    // when the dialog was cancelled.
    using FileChooser = std::function<QString(bool bSave, const QString& folder)>;

    explicit CTapeRoutine(QWidget* pDialogParent = nullptr);

    // Replaces the file dialogs (tests answer them by script).
    void SetFileChooser(FileChooser chooser) { m_Chooser = std::move(chooser); }
    void SetDialogParent(QWidget* pParent) { m_pDialogParent = pParent; }

    // The whole operation on the board standing at the routine's entry. A read
    // takes pendingBin first (and clears it). True when the keyboard's held keys
    // are to be released: every command but a read or write whose emulation is off.
    bool Emulate(CMotherBoard& board, QString& pendingBin);

    // A name from the machine's memory that may become a file in a folder: no
    // separator, no leading dot (so no "..") and no control character.
    static bool IsSafeFileName(const QString& name);

private:
    void Read(CMotherBoard& board, uint16_t block, const QString& name, uint8_t* nameBytes,
              QString& pendingBin);
    void Write(CMotherBoard& board, uint16_t block, const QString& name);
    static void Return(CMotherBoard& board);
    static QString DefaultFolder();
    QString Choose(bool bSave, const QString& folder);

    QWidget* m_pDialogParent;
    FileChooser m_Chooser;
};
