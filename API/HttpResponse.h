#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

#include <optional>

namespace Vorix {

// A whole HTTP answer as the raw client sees it. `statusCode` is empty for an answer that did
// not come over HTTP (a data or file URL).
struct HttpResponse
{
    std::optional<int> statusCode;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    bool isSuccess() const { return !statusCode || (*statusCode >= 200 && *statusCode <= 299); }
    // The first header of that name, compared without regard to case; empty when absent.
    std::optional<QByteArray> header(const QByteArray& name) const;
};

} // namespace Vorix
