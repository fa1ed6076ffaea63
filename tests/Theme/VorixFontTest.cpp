// The interface family is picked by asking the font configuration for that one family, not by
// listing every installed font: it is the family Qt's own list of families offers.
#include "VorixUI/Theme/VorixFont.h"

#include <QFontDatabase>

#include <gtest/gtest.h>

TEST(VorixFont, TheInterfaceFamilyIsInterWhereQtListsItAndTheSystemFontElsewhere)
{
    const QString inter = QStringLiteral("Inter");
    QString expected = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    if (QFontDatabase::families().contains(inter))
        expected = inter;
    EXPECT_EQ(VorixFont::interfaceFamily().toStdString(), expected.toStdString());
    EXPECT_EQ(VorixFont::system(13).family().toStdString(), expected.toStdString());
}
