/*
 * Chooses the interface family once and builds fonts from it. Inter is looked up through
 * fontconfig, and the desktop's general font stands in when that finds nothing. system() and
 * installSubstitutions() pair the chosen family with the same fallback list, while monospaced()
 * starts from the desktop's fixed font instead.
 */
#include "VorixFont.h"

#include <QFontDatabase>
#include <QStringList>

#include <fontconfig/fontconfig.h>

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

// Whether the font configuration has the family, asked of it directly: Qt's own list of families
// registers every installed font first, which the window would then wait for.
bool configuredFamily(const QString& family)
{
    const QByteArray name = family.toUtf8();
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* members = FcObjectSetBuild(FC_FAMILY, nullptr);
    bool found = false;
    if (pattern && members
        && FcPatternAddString(
            pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.constData()))) {
        // Listing returns only fonts that carry the name, whereas FcFontMatch would offer the
        // nearest substitute, so an empty set means the family is absent. The null argument
        // selects fontconfig's current configuration.
        if (FcFontSet* fonts = FcFontList(nullptr, pattern, members)) {
            found = fonts->nfont > 0;
            FcFontSetDestroy(fonts);
        }
    }
    if (members)
        FcObjectSetDestroy(members);
    if (pattern)
        FcPatternDestroy(pattern);
    return found;
}

} // namespace

QString interfaceFamily()
{
    // The first call settles the family for the rest of the process. It must come after the
    // application object exists, because the other branch asks Qt's platform for its font.
    static const QString family = [] {
        const QString inter = QStringLiteral("Inter");
        if (configuredFamily(inter))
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
