#pragma once
// Message boxes the core shows itself (missing ROMs, a ROM that cannot be
// opened, the memory-access question, the internal-error message). The core
// only knows this interface; the program window installs a real one, tests a
// scripted one. With nothing installed the box is written to stderr and the
// default button is the answer.
#include <string>

// Button and icon flags, with the values the settings and the texts were made for.
enum : unsigned
{
    MB_OK = 0x00000000,
    MB_OKCANCEL = 0x00000001,
    MB_ABORTRETRYIGNORE = 0x00000002,
    MB_YESNOCANCEL = 0x00000003,
    MB_YESNO = 0x00000004,
    MB_RETRYCANCEL = 0x00000005,
    MB_ICONERROR = 0x00000010,
    MB_ICONQUESTION = 0x00000020,
    MB_ICONWARNING = 0x00000030,
    MB_ICONINFORMATION = 0x00000040,
    MB_DEFBUTTON1 = 0x00000000,
    MB_DEFBUTTON2 = 0x00000100,
    MB_DEFBUTTON3 = 0x00000200,
    MB_TYPEMASK = 0x0000000F,
    MB_ICONMASK = 0x000000F0,
    MB_DEFMASK = 0x00000F00,
};

// Answers.
enum : int
{
    IDOK = 1,
    IDCANCEL = 2,
    IDABORT = 3,
    IDRETRY = 4,
    IDIGNORE = 5,
    IDYES = 6,
    IDNO = 7,
};

class CMessageBoxHost
{
public:
    virtual ~CMessageBoxHost() = default;
    // Shows the text (UTF-8) with the buttons and icon of flags; returns the answer.
    virtual int Show(const std::string& text, unsigned flags) = 0;
};

// Installs the host the core's boxes go to (nullptr: the stderr fallback).
// The host must outlive every board that may show a box.
void SetMessageBoxHost(CMessageBoxHost* host);
CMessageBoxHost* GetMessageBoxHost();

// Shows a box through the installed host.
int QxMessageBox(const std::string& text, unsigned flags);

// The answer the default button of flags stands for.
int DefaultMessageBoxAnswer(unsigned flags);
