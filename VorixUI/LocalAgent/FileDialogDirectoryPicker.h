#pragma once

#include "Core/LocalAgent/DirectoryPicking.h"

#include <QPointer>

class QWidget;

// Chooses a folder with the desktop's file dialog (folders only, one at a time, confirmed with
// "Select"), opened window-modal over `parent` without a nested event loop.
class FileDialogDirectoryPicker final : public DirectoryPicking
{
public:
    explicit FileDialogDirectoryPicker(QWidget* parent = nullptr);

    QCoro::Task<std::optional<QString>> pickDirectory(QString message) override;
    // The confirm button's title.
    static QString selectLabel();

private:
    QPointer<QWidget> m_parent;
};
