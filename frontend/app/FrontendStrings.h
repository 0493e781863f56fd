#pragma once
// The front end's part of the string table (toolbar and pane titles, the About
// box, the run-control texts); ids the front end does not hold come from the
// core's table.
#include <QString>

// The text of the id, UTF-8 decoded; empty for an unknown id.
QString QxText(int id);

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
    IDS_WAV_EXTENSION = 40032,
    IDS_RUN_STOP = 40124,
    IDS_RUN_CONTINUE = 40125,
    IDS_PRINT_PAGE = 40127,
    IDS_PRINT_TITLE = 40128,
    IDS_FS_DXDOS = 40130,
    IDS_NO_EMPTY_DOCUMENT = 61700,
};
