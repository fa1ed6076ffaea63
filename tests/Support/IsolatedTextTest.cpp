#include "Support/IsolatedText.h"

#include <QString>
#include <QTextBoundaryFinder>

#include <gtest/gtest.h>

namespace {

// What a name reads as, between the isolate the display wraps it in.
QString isolated(const QString& text)
{
    return QStringLiteral("\u2068") + text + QStringLiteral("\u2069");
}

} // namespace

TEST(IsolatedText, ANameShowsWhatItHoldsInTheOrderItHoldsIt)
{
    const struct
    {
        const char* name;
        QString stored;
        QString shown;
    } cases[] = {
        { "a right-to-left override", QStringLiteral("Invoice \u202Efdp.exe"),
            QStringLiteral("Invoice fdp.exe") },
        { "every direction control",
            QStringLiteral(
                "\u202Aa\u202Bb\u202Cc\u202Dd\u2066e\u2067f\u2068g\u2069h\u200Ei\u200Fj\u061Ck"),
            QStringLiteral("abcdefghijk") },
        { "zero-width and other invisible characters",
            QStringLiteral("pay\u200Bpal\u2060 \uFEFFbank in\u00ADvoice\u180E\u3164x"),
            QStringLiteral("paypal bank invoicex") },
        { "controls, a NUL, line breaks and tabs",
            QStringLiteral("Trip\u0000\u0007 to\nRome\tnow\u2028!"),
            QStringLiteral("Trip to Rome now !") },
        { "tag characters that spell nothing", QStringLiteral("x\U000E0041\U000E0042y"),
            QStringLiteral("xy") },
        { "a joiner at an edge", QStringLiteral("\u200Dabc\u200C"), QStringLiteral("abc") },
        // What joiners and tags are for stays.
        { "an emoji family", QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467"),
            QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467") },
        { "a Persian word", QStringLiteral("\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645"),
            QStringLiteral("\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645") },
        { "a subdivision flag",
            QStringLiteral(
                "\U0001F3F4\U000E0067\U000E0062\U000E0065\U000E006E\U000E0067\U000E007F"),
            QStringLiteral(
                "\U0001F3F4\U000E0067\U000E0062\U000E0065\U000E006E\U000E0067\U000E007F") },
        { "right-to-left text", QStringLiteral("\u0645\u0631\u062D\u0628\u0627 123"),
            QStringLiteral("\u0645\u0631\u062D\u0628\u0627 123") },
        { "an emoji with its presentation selector", QStringLiteral("\u2764\uFE0F Notes"),
            QStringLiteral("\u2764\uFE0F Notes") },
        { "nothing", QString(), QString() },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Vorix::IsolatedText::readable(c.stored), c.shown) << c.name;
        EXPECT_EQ(Vorix::IsolatedText::forDisplay(c.stored), isolated(c.shown)) << c.name;
    }
}

// One line shows at most its first few hundred characters, cut between whole characters with an
// ellipsis after; only that much of the name is read, however long it is.
TEST(IsolatedText, OneLineShowsABoundedPrefixCutBetweenWholeCharacters)
{
    using Vorix::IsolatedText::lineLength;
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    const QString accented = QStringLiteral("e\u0301\u0327");
    const struct
    {
        const char* name;
        QString stored;
    } cases[] = {
        { "a megabyte of letters", QString(1 << 20, u'x') },
        { "a megabyte of direction overrides and letters",
            QStringLiteral("\u202Efdp.exe").repeated(1 << 17) },
        { "emoji sequences across the cut", family.repeated(lineLength) },
        { "letters with their marks across the cut", accented.repeated(lineLength) },
        { "line breaks", QStringLiteral("a\n").repeated(lineLength) },
    };
    for (const auto& c : cases) {
        const QString line = Vorix::IsolatedText::readableLine(c.stored);
        const QString whole = Vorix::IsolatedText::readable(c.stored);
        ASSERT_TRUE(line.endsWith(QStringLiteral("…"))) << c.name;
        const QString shown = line.chopped(1);
        EXPECT_GT(shown.size(), lineLength - 16) << c.name;
        EXPECT_LE(shown.size(), lineLength + 2) << c.name;
        // What shows is how the whole name begins, ending where a whole character ends.
        EXPECT_TRUE(whole.startsWith(shown)) << c.name;
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, whole);
        graphemes.setPosition(shown.size());
        EXPECT_TRUE(graphemes.isAtBoundary()) << c.name;
        EXPECT_EQ(Vorix::IsolatedText::forDisplay(c.stored), isolated(line)) << c.name;
    }

    // A name that fits is shown whole and, where nothing in it changes, not even copied.
    const QString fits(lineLength, u'y');
    EXPECT_EQ(Vorix::IsolatedText::readableLine(fits), fits);
    EXPECT_EQ(Vorix::IsolatedText::readable(fits).constData(), fits.constData());
    EXPECT_EQ(Vorix::IsolatedText::readableLine(QStringLiteral("a\u202Eb")), QStringLiteral("ab"));
    // A megabyte of characters that show nothing reads as nothing more to see.
    EXPECT_EQ(Vorix::IsolatedText::readableLine(QString(1 << 20, QChar(0x200B)) + u'z'),
        QStringLiteral("…"));
}
