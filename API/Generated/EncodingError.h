#pragma once

#include "Support/VorixError.h"

namespace VorixAPI {

// A value that cannot be written: a number that is not finite, an invalid timestamp, an either-of
// value with no alternative set. The request is then not sent.
class EncodingError : public Vorix::VorixError
{
public:
    explicit EncodingError(QString detail, QString codingPath = {});

    const QString& detail() const { return m_detail; }
    // "items[2].cost_usd"; empty for the root.
    const QString& codingPath() const { return m_codingPath; }

    EncodingError underKey(const QString& key) const;
    EncodingError underIndex(qsizetype index) const;

private:
    QString m_detail;
    QString m_codingPath;
};

} // namespace VorixAPI
