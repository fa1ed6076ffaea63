// A text the right panel keeps to a few lines (a working-memory card's title while collapsed, a
// cron job's prompt, the heartbeat's reason) or to one line (a name in a row or a card) shows its
// start, whole, and marks where it was cut,
// in every script: with every read of the panel answered by long texts over the loopback backend,
// every label of every module view that shows such a text is found in the views; one that keeps
// to a number of lines is held against its text drawn whole (what is painted, pixel for pixel),
// any other gets the whole height its text needs.
#include "VorixUI/RightPanel/WorkingMemoryCard.h"

#include "ModulesOverBackend.h"
#include "support/ClampedDrawing.h"
#include "support/LongPanelTexts.h"
#include "support/ModuleRoutes.h"
#include "support/Screenshot.h"

#include <QAbstractScrollArea>

namespace clampedTexts {

using namespace modulesOverBackend;

// A long text in one script: a sentence of it, repeated well past three lines of a card.
struct ScriptText
{
    const char* script;
    QString sentence;

    QString text() const
    {
        QString whole;
        while (whole.size() < 420)
            whole += sentence + u' ';
        return whole.trimmed();
    }
};

// A first line of emoji of several kinds (sequences joined, flags, a variation selector) with
// no space between them, far longer than the lines show, then a second line: the lines read
// only what they show of it, and still show it as the whole text does.
QString emojiFirstLine(qsizetype units)
{
    static const QString emoji[] = { QStringLiteral("😀"), QStringLiteral("🚀"),
        QStringLiteral("👩‍👩‍👧"), QStringLiteral("🇫🇷"), QStringLiteral("✅"), QStringLiteral("🗄️") };
    QString line;
    for (int i = 0; line.size() < units; ++i)
        line += emoji[i % 6];
    return line + QStringLiteral("\nThe second line.");
}

const ScriptText clampScripts[] = {
    { "latin",
        QStringLiteral("Compare the staging and production build caches before the release, then "
                       "note what differs and who owns each difference.") },
    { "arabic",
        QStringLiteral("قارن ذاكرة البناء في بيئة الاختبار والإنتاج قبل الإصدار ثم اكتب ما يختلف "
                       "ومن يملك كل اختلاف.") },
    { "han",
        QStringLiteral(
            "在发布之前比较测试环境和生产环境的构建缓存，然后写下不同之处以及每个不同之处由"
            "谁负责。") },
    { "devanagari",
        QStringLiteral("रिलीज़ से पहले स्टेजिंग और प्रोडक्शन बिल्ड कैश की तुलना करें, फिर लिखें कि "
                       "क्या अलग है।") },
    { "emoji",
        QStringLiteral(
            "Ship 🚀 the notes 📝 and check the staging host 🖥️ before lunch 🍱, then "
            "tell the team 👩‍👩‍👧 what changed ✅") },
    // One word far longer than a line (a link, a path): it breaks where each line ends.
    { "unbroken",
        QStringLiteral("https://builds.example.com/staging/caches/2026-12-01/compare?left=prod&"
                       "right=staging&owner=release-team&show=differences-only") },
    // Words with no place to break at all: a hash, an encoded blob.
    { "hex", VorixTest::unbrokenWord(300) },
    { "base64", VorixTest::unbrokenWord(300, true) },
    { "emoji-line", emojiFirstLine(2400) },
};

class ClampedTexts : public ModulesOverBackend
{
protected:
    // Every text of the panel that is kept to a few lines, long, in `script`.
    void serveLong(const ScriptText& script)
    {
        VorixTest::serveLongPanelTexts(backend, script.text());
    }
};

} // namespace clampedTexts

using namespace clampedTexts;

TEST_F(ClampedTexts, EveryTextKeptToAFewLinesShowsItsStartWholeAndMarksTheCut)
{
    for (const ScriptText& script : clampScripts) {
        SCOPED_TRACE(script.script);
        serveLong(script);
        QSet<QString> seen;
        QSet<QString> seenElided;
        for (const AppRoute& route : VorixTest::moduleRoutes()) {
            SCOPED_TRACE(route.routeID().toStdString());
            auto panel = controller();
            auto pane = paneFor(panel.get(), route);
            shown(pane.get());
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCoreApplication::processEvents();
            // A long text never widens the panel past the room it was given: everything stands
            // within that width, short of what scrolls sideways.
            constexpr int room = 420;
            EXPECT_EQ(pane->width(), room);
            for (QWidget* widget : pane->findChildren<QWidget*>()) {
                if (!widget->isVisibleTo(pane.get()))
                    continue;
                bool scrollsSideways = false;
                for (QWidget* up = widget->parentWidget(); up && up != pane.get();
                     up = up->parentWidget())
                    if (auto* area = qobject_cast<QAbstractScrollArea*>(up))
                        scrollsSideways = scrollsSideways
                            || area->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
                const int right = widget->mapTo(pane.get(), QPoint(widget->width(), 0)).x();
                if (!scrollsSideways && right > room)
                    ADD_FAILURE() << widget->metaObject()->className() << " "
                                  << widget->objectName().toStdString() << " reaches " << right
                                  << " in a panel " << room << " wide";
            }
            // Each label showing the text: whole, or kept to its lines as above.
            for (VorixLabel* label : pane->findChildren<VorixLabel*>()) {
                if (!label->isVisibleTo(pane.get()) || label->text() != script.text())
                    continue;
                seen.insert(label->objectName());
                if (label->elideMode() != Qt::ElideNone) {
                    seenElided.insert(label->objectName());
                    for (const QString& fault : VorixTest::elidedDrawingFaults(label))
                        ADD_FAILURE() << fault.toStdString();
                    continue;
                }
                if (label->maximumLineCount() <= 0) {
                    EXPECT_TRUE(label->wordWrap()
                        && label->height() >= label->heightForWidth(label->width()))
                        << label->objectName().toStdString() << " gets " << label->height()
                        << " of the " << label->heightForWidth(label->width())
                        << " pixels its text needs";
                    continue;
                }
                for (const QString& fault : VorixTest::clampedDrawingFaults(label))
                    ADD_FAILURE() << fault.toStdString();
            }
            if (route == AppRoute::workingMemory(WorkingMemoryTab::all)) {
                VorixTest::saveScreenshot(
                    pane.get(), QStringLiteral("clamped-texts-") + script.script);
                // Opened, the card shows its whole title; closed again, its first lines.
                auto* card = pane->findChild<WorkingMemoryCard*>();
                ASSERT_TRUE(card);
                auto* title = card->findChild<VorixLabel*>(QStringLiteral("workingMemoryTitle"));
                const auto laidOut = [&] {
                    QCoreApplication::processEvents();
                    return title->height() == title->heightForWidth(title->width());
                };
                card->setExpanded(true);
                EXPECT_TRUE(QTest::qWaitFor(laidOut, 60000))
                    << "opened, the title gets " << title->height() << " of the "
                    << title->heightForWidth(title->width()) << " pixels it needs";
                EXPECT_EQ(title->maximumLineCount(), 0);
                card->setExpanded(false);
                EXPECT_TRUE(QTest::qWaitFor(laidOut, 60000));
                for (const QString& fault : VorixTest::clampedDrawingFaults(title))
                    ADD_FAILURE() << "closed again: " << fault.toStdString();
            }
            pane.reset();
            panel.reset();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        // The working-memory card's title, the cron job's prompt and the heartbeat's reason.
        for (const char* name : { "workingMemoryTitle", "cronPrompt", "heartbeatReason" })
            EXPECT_TRUE(seen.contains(QString::fromLatin1(name))) << name;
        // And names kept to one line: a cron job's, a server's, a credential's, at least.
        EXPECT_GE(seenElided.size(), 3)
            << QStringList(seenElided.values()).join(u' ').toStdString();
    }
}
