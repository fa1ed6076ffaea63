/*
 * The stub's coroutine awaits nothing and returns a copied path.
 */
#include "DirectoryPicking.h"

DirectoryPicking::~DirectoryPicking() = default;

QCoro::Task<std::optional<QString>> StubDirectoryPicker::pickDirectory(QString)
{
    co_return m_stubbedPath;
}
