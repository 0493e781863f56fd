#include "tapetools/TapeIcons.h"

#include <QString>

// The resources live in a static library: they are registered by hand, once.
static void InitTapeResources()
{
    static const bool done = []
    {
        Q_INIT_RESOURCE(tape);
        return true;
    }();
    (void)done;
}

QIcon TapeIcon(const char* name)
{
    InitTapeResources();
    return QIcon(QString(":/tape/%1.svg").arg(QString::fromUtf8(name)));
}
