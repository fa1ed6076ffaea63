#include "DemoArea.h"

#include <map>
#include <string>

namespace VorixTest {

namespace {
// Built on first use: the areas register from static initialisers in any order.
std::map<std::string, DemoArea::Install>& areas()
{
    static std::map<std::string, DemoArea::Install> registered;
    return registered;
}
} // namespace

DemoArea::DemoArea(const char* name, Install install) { areas()[name] = install; }

void DemoArea::installAll(TestBackend& backend)
{
    for (const auto& [name, install] : areas())
        install(backend);
}

} // namespace VorixTest
