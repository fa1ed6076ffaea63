#include "FontConfigPreload.h"

#include <fontconfig/fontconfig.h>

#include <thread>

struct FontConfigPreload::Loader
{
    // FcInit keeps the loaded configuration as the process's current one; later calls (Qt's own,
    // when it lists the fonts) find it loaded and return at once.
    std::thread thread { [] { FcInit(); } };
};

FontConfigPreload::FontConfigPreload()
    : m_loader(std::make_unique<Loader>())
{
}

FontConfigPreload::~FontConfigPreload() { wait(); }

void FontConfigPreload::wait()
{
    if (m_loader->thread.joinable())
        m_loader->thread.join();
}
