/*
 * Registers the compiled-in widgets resource; Q_INIT_RESOURCE must stay outside any namespace.
 */
#include "sharedwidgets/WidgetResources.h"

#include <QtGlobal>

void InitWidgetResources()
{
    Q_INIT_RESOURCE(widgets);
}
