#pragma once
// What the front end says when a file named by the user (on the command line,
// in a dialog, by a second start) cannot be used: which file, and why, in the
// words of the program's other messages.
#include "state/MSFManager.h"
#include "tape/Tape.h"

#include <QString>

// The file is not there, or is there but cannot be read.
QString FileOpenErrorText(const QString& path);
// Why a tape named at the start (on the command line, by a second start) was
// not loaded, in one line.
QString TapeNotLoadedText(const QString& path, TAPE_ERROR error);
// The drives and the tape and disk emulation options a loaded state replaced
// (before: the settings before the load), for the status bar; empty: none.
QString StateSettingsChangeText(const MSF_CONFIG_SNAPSHOT& before, const MSF_CONFIG_SNAPSHOT& after);
// A tape file that did not load.
QString TapeErrorText(const QString& path, TAPE_ERROR error);
// A machine-state file that did not open as one (missing, not a state file,
// written by a newer program, damaged); version: the one the file gives.
QString StateOpenErrorText(const QString& path, MSF_ERROR error, uint32_t version);
// A state file that opened but whose machine did not load: the text of the
// string id (the old-version or the damaged-file message) and the file.
QString StateLoadErrorText(const QString& path, int stringId);
// A state that could not be saved; bOldKept: a file of that name was there
// before and is as it was.
QString StateSaveErrorText(const QString& path, MSF_ERROR error, bool bOldKept);
// A program file (".bin") that is missing, empty or not one.
QString ProgramFileErrorText(const QString& path);
// A program file started without the autorun script that tells the monitor to
// load it: which file is missing, where it belongs and what it is for.
QString AutorunScriptMissingText(const QString& programPath, const QString& scriptPath);
// A script that is missing, empty or not text.
QString ScriptErrorText(const QString& path);
