#include "FontDatabasePreload.h"

#include <QFontDatabase>

FontDatabasePreload::FontDatabasePreload()
    // Any query fills the whole database first.
    : m_filler([] { QFontDatabase::families(); })
{
}
