#pragma once

#include "Support/VorixError.h"

#include <QList>
#include <QString>

namespace VorixAPI {

// A response body that does not fit its wire type. Decoding is all or nothing: the first failing
// value ends it, and the error names the chain of keys and array positions that leads to it.
class DecodingError : public Vorix::VorixError
{
public:
    enum class Kind {
        typeMismatch, // a value of the wrong JSON kind, or a body that is not an object
        keyNotFound, // a required key is missing
        valueNotFound, // null for a required value, or an either-of value that fits no alternative
        dataCorrupted, // a string outside a closed set, a date that does not parse, a number that
                       // does not fit
    };

    // One step of a coding path: an object key, or a position in an array.
    struct PathElement
    {
        QString key;
        qsizetype index = -1;
        bool isIndex() const { return index >= 0; }
        friend bool operator==(const PathElement&, const PathElement&) = default;
    };

    DecodingError(Kind kind, QString detail, QList<PathElement> codingPath = {},
        QList<DecodingError> underlying = {});

    static DecodingError typeMismatch(const QString& expected, const QString& found);
    static DecodingError keyNotFound(const QString& key);
    static DecodingError valueNotFound(const QString& expected);
    static DecodingError dataCorrupted(QString detail);

    Kind kind() const { return m_kind; }
    // The reader's own text, without the kind or the path.
    const QString& detail() const { return m_detail; }
    const QList<PathElement>& codingPath() const { return m_codingPath; }
    // The path as text: "messages[3].created_at"; empty for the root.
    QString codingPathText() const;
    // The failures collected on the way (the alternatives an either-of value tried).
    const QList<DecodingError>& underlying() const { return m_underlying; }

    // Errors whose path is fixed where they arise (the date transcoder's) keep it as it is.
    bool keepsCodingPath() const { return m_keepsCodingPath; }
    void setKeepsCodingPath(bool keep) { m_keepsCodingPath = keep; }

    // The same error one level further out: the key or array position is put in front.
    DecodingError underKey(const QString& key) const;
    DecodingError underIndex(qsizetype index) const;

    static QString kindName(Kind kind);

private:
    DecodingError withPath(QList<PathElement> path) const;

    Kind m_kind;
    QString m_detail;
    QList<PathElement> m_codingPath;
    QList<DecodingError> m_underlying;
    bool m_keepsCodingPath = false;
};

} // namespace VorixAPI
