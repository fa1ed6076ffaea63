#include "VorixFont.h"

#include <QFontDatabase>
#include <QStringList>

namespace VorixFont {

namespace {

const QStringList& fallbackFamilies()
{
    static const QStringList families {
        QStringLiteral("Noto Sans"),
        QStringLiteral("Noto Sans CJK SC"),
        QStringLiteral("Noto Sans CJK JP"),
        QStringLiteral("Noto Sans CJK KR"),
        QStringLiteral("Noto Sans Devanagari"),
        QStringLiteral("Noto Color Emoji"),
    };
    return families;
}

} // namespace

QString interfaceFamily()
{
    static const QString family = [] {
        const QString inter = QStringLiteral("Inter");
        if (QFontDatabase::families().contains(inter))
            return inter;
        return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    }();
    return family;
}

QFont system(int pixelSize, QFont::Weight weight)
{
    QFont font(interfaceFamily());
    font.setFamilies(QStringList { interfaceFamily() } + fallbackFamilies());
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

QFont monospaced(int pixelSize, QFont::Weight weight)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

void installSubstitutions() { QFont::insertSubstitutions(interfaceFamily(), fallbackFamilies()); }

} // namespace VorixFont
