#pragma once

#include <QFont>
#include <QSize>
#include <QString>

#include <array>
#include <optional>

// Sizes of laid-out text, shared by every widget of the process. Measuring wrapped text shapes
// it again each time; layouts ask for the same sizes over and over (every pass of every relayout,
// and again for each widget rebuilt with the same text), so a size is measured once per text,
// font, width and whatever else shapes it (`detail`, which the caller fills with the properties
// of its own that change the result). Main thread only.
namespace VorixTextSizeCache {

struct Key
{
    QString text;
    // Compared whole: two fonts that measure alike are equal (families, size, weight, spacing...).
    QFont font;
    int width = 0;
    // Numbers the caller chooses: which measure it is, and its own properties that change it.
    // Numbers rather than text, since a key is made at every size query.
    std::array<int, 18> detail {};
    bool operator==(const Key&) const = default;
};

// The key of `text` in `font` at `width`; the caller fills in `detail`.
Key key(const QString& text, const QFont& font, int width);

std::optional<QSize> find(const Key& key);
void insert(const Key& key, QSize size);

// The width of one line of `text` in `font` (its horizontal advance).
int lineWidth(const QString& text, const QFont& font);

// How many sizes are held now (bounded: the oldest half goes when it is full).
qsizetype count();
void clear();

} // namespace VorixTextSizeCache
