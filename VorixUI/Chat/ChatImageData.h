#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

// Reading the images the chat keeps as data URLs ("data:image/jpeg;base64,...").
namespace ChatImageData {

// The bytes after the first comma, decoded as strict Base64: a line break or any other character
// outside the alphabet fails. None without a comma, on a failed decode, or past an image's cap.
std::optional<QByteArray> payload(const QString& dataURL);

// The image of a data URL, decoded straight at a size that fits within `bound` (aspect kept,
// never enlarged), so a 2048-pixel picture shown as a thumbnail is never decoded in full. A null
// image when the URL does not decode to an image.
QImage decode(const QString& dataURL, QSize bound);

} // namespace ChatImageData
