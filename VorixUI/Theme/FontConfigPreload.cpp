#include "FontConfigPreload.h"

#include <fontconfig/fontconfig.h>

FontConfigPreload::FontConfigPreload()
    // FcInit keeps the loaded configuration as the process's current one; later calls (Qt's own,
    // when it lists the fonts) find it loaded and return at once.
    : m_loader([] { FcInit(); })
{
}
