#pragma once
// The front end's part of the string table (toolbar and pane titles, the About
// box, the run-control texts); ids the front end does not hold come from the
// core's table.
#include "common/StringTable.h"

#include <QString>

#include <span>

// The text of the id, UTF-8 decoded; empty for an unknown id.
QString QxText(int id);

// Every entry of the front end's table in the order it is written (its ids
// must differ from one another and from the core's, which QxText falls back on).
std::span<const QX_STRING_ENTRY> FrontendStringEntries();

enum : int
{
    IDS_OLE_INIT_FAILED = 101,
    IDS_TOOLBAR_STANDARD = 124,
    IDS_TOOLBAR_CUSTOMIZE = 125,
    IDS_PANE_DUMP = 164,
    IDS_PANE_DEBUG = 165,
    IDS_TOOLBAR_SOUND = 170,
    IDS_PANE_TAPE = 172,
    IDS_TOOLBAR_DEBUG = 178,
    IDS_PANE_OSCILLOSCOPE = 179,
    IDS_COMMAND_LINE_HELP = 40003,
    IDS_FS_ANDOS = 40010,
    IDS_FS_AODOS = 40011,
    IDS_FS_CSIDOS3 = 40012,
    IDS_FS_READ_ERROR = 40013,
    IDS_FS_MIKRODOS = 40014,
    IDS_FS_MKDOS = 40015,
    IDS_FS_NCDOS = 40016,
    IDS_FS_NORD = 40017,
    IDS_FS_RT11 = 40018,
    IDS_FS_UNKNOWN = 40019,
    IDS_FS_SYSTEM_DISK = 40020,
    IDS_ABOUT_TITLE = 40021,
    IDS_MSF_EXTENSION = 40028,
    IDS_SCRIPT_EXTENSION = 40030,
    IDS_WAV_EXTENSION = 40032,
    IDS_RUN_STOP = 40124,
    IDS_RUN_CONTINUE = 40125,
    IDS_PRINT_PAGE = 40127,
    IDS_PRINT_TITLE = 40128,
    IDS_NO_EMPTY_DOCUMENT = 61700,

    // The tape manager and the tape pane.
    IDS_BIN_EXTENSION = 40027,
    IDS_TAP_EXTENSION = 40031,
    IDS_FILTER_BIN = 40033,
    IDS_FILTER_TAP = 40035,
    IDS_FILTER_TAPE = 40036,
    IDS_FILTER_TAPE_FILES = 40037,
    IDS_FILTER_WAV = 40038,
    IDS_NO_CAPTURE_DEVICE = 40129,
    IDS_COLUMN_ADDRESS = 40130,
    IDS_COLUMN_CRC = 40131,
    IDS_CHECKSUM_ERROR = 40132,
    IDS_CRC_ERROR = 40133,
    IDS_CRC_OK = 40134,
    IDS_CAPTURE_END = 40135,
    IDS_COLUMN_LENGTH = 40136,
    IDS_COLUMN_NAME = 40137,
    IDS_HEADER_FOUND = 40138,
    IDS_COLUMN_PATH = 40139,
    IDS_SAVE_AS = 40140,
    IDS_SAVE_FAILED = 40141,
    IDS_SAVE_SELECTION = 40142,
    IDS_SAVE_DONE = 40143,
    IDS_COLUMN_TIME = 40144,
    IDS_COLUMN_ICON = 40145,
    IDS_UNKNOWN = 40146,
    IDS_COLUMN_WAVE_LENGTH = 40147,
    IDS_DEFAULT_INPUT = 40154,
    IDS_NO_INPUTS = 40155,
    // Texts of the tape tools that the table never had (the 40900s are ours).
    IDS_TAPE_MANAGER_TITLE = 40901,
    IDS_TAPE_SAVE_ERROR = 40902,
    IDS_CAPTURE_NO_FILE = 40903,
    IDS_CAPTURE_WRITE_ERROR = 40904,
    IDS_NO_RECORD = 40905,
    IDS_FS_DXDOS = 40906,
    IDS_CAPTURE_NO_TAPE = 40907,
    IDS_ADD_NOT_FOUND = 40908,
    IDS_ADD_NOT_TAPE = 40909,
    IDS_TAPE_EMPTY = 40910,
    IDS_TAPE_EMPTY_AUTO_END = 40911,
    IDS_TAPE_EMPTY_AUTO_START = 40912,
    IDS_TAPE_NO_PROGRAM = 40913,
    IDS_TAPE_RECORD_BLOCKED = 40914,
    IDS_CELL_VALUE_REFUSED = 40460,
};
