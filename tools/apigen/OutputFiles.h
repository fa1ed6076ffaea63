#pragma once

#include <QString>
#include <QStringList>

namespace Apigen {

// Writes generated files into one folder. A file whose content did not change is left alone, so
// a change to one schema recompiles only what it touches.
class OutputFiles
{
public:
    explicit OutputFiles(QString folder);

    void write(const QString& name, const QString& content);
    const QStringList& written() const { return m_written; }

private:
    QString m_folder;
    QStringList m_written;
};

// The banner at the top of every generated file.
QString generatedBanner();

// A C++ string literal for any text (UTF-8 bytes, escaped).
QString cppStringLiteral(const QString& text);

} // namespace Apigen
