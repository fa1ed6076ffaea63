#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

// Lets the user choose a folder: the path of the chosen folder, or none when cancelled.
class DirectoryPicking
{
public:
    virtual ~DirectoryPicking();
    virtual QCoro::Task<std::optional<QString>> pickDirectory(QString message) = 0;
};

// Answers at once with a fixed path (or none), whatever the message; shows nothing.
class StubDirectoryPicker final : public DirectoryPicking
{
public:
    explicit StubDirectoryPicker(std::optional<QString> stubbedPath = std::nullopt)
        : m_stubbedPath(std::move(stubbedPath))
    {
    }

    const std::optional<QString>& stubbedPath() const { return m_stubbedPath; }
    QCoro::Task<std::optional<QString>> pickDirectory(QString message) override;

private:
    std::optional<QString> m_stubbedPath;
};
