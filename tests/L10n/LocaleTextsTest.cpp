// What each of the seven languages shows where texts are put together in code rather than looked
// up whole: attention category names, tool-call headlines, dates and sizes (also where a view
// writes its own: an attention item's, a one-shot job's field, a device's), each against the
// English; and the mnemonics the tables carry, which must mark a whole character as the user
// reads it.
#include "Core/Chat/ToolGroupSummary.h"
#include "Core/L10n/LocaleSetting.h"
#include "Core/L10n/RelativeTimeFormatter.h"
#include "Core/L10n/VorixL10n.h"
#include "Core/RightPanel/AttentionDisplayRules.h"
#include "Core/RightPanel/NumberText.h"
#include "Core/RightPanel/DevicesController.h"
#include "Core/Settings/LocalFolderUsage.h"
#include "Core/Settings/UserPreferencesController.h"
#include "VorixUI/Chat/ChatTimeText.h"
#include "VorixUI/Controls/VorixLabel.h"
#include "VorixUI/RightPanel/AttentionDetailSheet.h"
#include "VorixUI/RightPanel/CronJobEditorSheet.h"
#include "VorixUI/RightPanel/DashboardRules.h"
#include "VorixUI/RightPanel/FeedbackHistoryRow.h"
#include "VorixUI/Settings/SettingsDevicesSection.h"

#include <QDateTimeEdit>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <gtest/gtest.h>

using VorixL10n::Key;

// Texts print as text when a check fails, in any script.
static void PrintTo(const QString& text, std::ostream* out) { *out << text.toStdString(); }
static void PrintTo(QStringView text, std::ostream* out) { *out << text.toString().toStdString(); }

namespace {

// What the interface shows for the current language.
struct Shown
{
    QStringList attention;
    QStringList headlines;
    QString date;
    QString messageTime;
    QString feedbackDate;
    QString oneShot;
    QString lastRun;
    QString noBytes;
    QString bytes;
    QString kilobytes;
    QString size;
};

Shown shownNow()
{
    Shown shown;
    for (const char* kind : { "approval", "question", "review", "notice" })
        shown.attention.append(AttentionDisplayRules::sourceLabel(QString::fromLatin1(kind)));
    ToolGroupSummary group;
    for (const QStringList& names :
        { QStringList(), QStringList({ "a" }), QStringList({ "a", "b", "a" }) }) {
        group.toolNames = names;
        shown.headlines.append(group.headline());
    }
    // Midday in UTC, so it is the same day in every time zone the tests may run in.
    shown.date = NumberText::abbreviatedDate(QDateTime(QDate(2026, 3, 5), QTime(12, 0), Qt::UTC));
    const QDateTime sent(QDate(2026, 3, 5), QTime(14, 30));
    shown.messageTime = ChatTimeText::text(sent, sent.addDays(5));
    shown.feedbackDate = FeedbackHistoryRow::dateText(sent, sent.addDays(5));
    shown.oneShot = DashboardRules::scheduleLabel(CronJobDisplay::Schedule::oneShot(sent));
    // Over a week ago, a past time is a date.
    shown.lastRun = RelativeTimeFormatter([&] { return sent.addDays(10); }).pastLabel(sent);
    shown.noBytes = LocalFolderUsage::sizeText(0);
    shown.bytes = LocalFolderUsage::sizeText(999);
    shown.kilobytes = LocalFolderUsage::sizeText(999'940);
    shown.size = LocalFolderUsage::sizeText(1'500'000);
    return shown;
}

// The dates views write themselves, as their widgets show them: when an attention item surfaced,
// a one-shot job's time in the editor's field, and when a device was last seen.
struct ShownInViews
{
    QString surfaced;
    QString runAt;
    QString lastSeen;
};

ShownInViews shownInViews(const QDateTime& date)
{
    ShownInViews shown;
    AttentionItemDisplay item;
    item.feedId = QStringLiteral("feed-1");
    item.title = QStringLiteral("Review");
    item.createdAt = date;
    AttentionDetailSheet sheet(item, {}, nullptr, RelativeTimeFormatter([&] { return date; }));
    const QList<VorixLabel*> values
        = sheet.findChildren<VorixLabel*>(QStringLiteral("attentionDetailMetaValue"));
    if (!values.isEmpty())
        shown.surfaced = values.first()->text();

    CronJobDraft draft;
    draft.scheduleKind = CronJobDraft::ScheduleKind::oneShot;
    draft.runAt = date;
    CronJobEditorSheet editor(
        QStringLiteral("Edit"), draft, [](CronJobDraft) {}, nullptr, [&] { return date; });
    if (auto* runAt = editor.findChild<QDateTimeEdit*>(QStringLiteral("cronRunAt")))
        shown.runAt = runAt->text();

    DeviceRecord device;
    device.id = QStringLiteral("d1");
    device.name = QStringLiteral("Desk");
    device.lastSeenAt = date;
    DevicesController devices(nullptr, { device });
    UserPreferencesController preferences;
    SettingsDevicesSection section(&devices, &preferences);
    if (auto* seen = section.findChild<VorixLabel*>(QStringLiteral("deviceLastSeen")))
        shown.lastSeen = seen->text();
    return shown;
}

class InLanguage
{
public:
    explicit InLanguage(VorixLocale locale) { LocaleSetting::instance().setLocale(locale); }
    ~InLanguage() { LocaleSetting::instance().setLocale(VorixLocale::enUS); }
};

// Where a text marks a mnemonic ("&" before anything but a space or a second "&"), the character
// it marks must stand alone as the reader sees the text: a grapheme of its own, not the start of
// a letter joined with a vowel sign or a combining mark. One line per fault.
QStringList mnemonicsSplittingGraphemes(const QString& text)
{
    QStringList faults;
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != u'&')
            continue;
        if (text[i + 1] == u'&') {
            ++i;
            continue;
        }
        if (text[i + 1].isSpace())
            continue;
        QString shown = text;
        shown.remove(i, 1);
        const qsizetype length = shown[i].isHighSurrogate() ? 2 : 1;
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, shown);
        graphemes.setPosition(i);
        const bool starts = graphemes.isAtBoundary();
        graphemes.setPosition(i + length);
        if (!starts || !graphemes.isAtBoundary())
            faults.append(
                QStringLiteral("\"%1\" marks part of a character at %2").arg(text).arg(i));
    }
    return faults;
}

} // namespace

TEST(LocaleTexts, AttentionToolCallsDatesAndSizesInEveryLanguage)
{
    const struct
    {
        VorixLocale locale;
        const char16_t* date;
        const char16_t* messageTime;
        const char16_t* feedbackDate;
        const char16_t* oneShot;
        const char16_t* viewDate;
        const char16_t* lastRun;
        const char16_t* noBytes;
        const char16_t* bytes;
        const char16_t* kilobytes;
        const char16_t* size;
    } languages[] = {
        // English as the tests' system (the C locale) writes it.
        { VorixLocale::enUS, u"Mar 5, 2026", u"Mar 5 14:30", u"5 Mar 2026, 14:30:00",
            u"Once at 5 Mar 2026, 14:30:00", u"5 Mar 2026 14:30:00", u"5 Mar 2026", u"0 bytes",
            u"999 bytes", u"999.9 kB", u"1.5 MB" },
        { VorixLocale::zhCN, u"2026年3月5日", u"3月5日 14:30", u"2026/3/5, 14:30",
            u"于 2026/3/5, 14:30 运行一次", u"2026/3/5 14:30", u"2026/3/5", u"0 字节", u"999 字节",
            u"999.9 kB", u"1.5 MB" },
        { VorixLocale::esES, u"5 mar 2026", u"5 mar 14:30", u"5/3/26, 14:30",
            u"Una vez el 5/3/26, 14:30", u"5/3/26 14:30", u"5/3/26", u"0 bytes", u"999 bytes",
            u"999,9 kB", u"1,5 MB" },
        { VorixLocale::hiIN, u"5 मार्च 2026", u"5 मार्च 2:30 PM", u"5/3/26, 2:30 PM",
            u"5/3/26, 2:30 PM पर एक बार", u"5/3/26 2:30 PM", u"5/3/26", u"0 बाइट", u"999 बाइट",
            u"999.9 kB", u"1.5 MB" },
        { VorixLocale::ptBR, u"5 mar. 2026", u"5 mar. 14:30", u"05/03/2026, 14:30",
            u"Uma vez em 05/03/2026, 14:30", u"05/03/2026 14:30", u"05/03/2026", u"0 bytes",
            u"999 bytes", u"999,9 kB", u"1,5 MB" },
        { VorixLocale::jaJP, u"2026年3月5日", u"3月5日 14:30", u"2026/03/05, 14:30",
            u"2026/03/05, 14:30 に 1 回", u"2026/03/05 14:30", u"2026/03/05", u"0 バイト",
            u"999 バイト", u"999.9 kB", u"1.5 MB" },
        { VorixLocale::koKR, u"2026. 3. 5.", u"3월 5일 오후 2:30", u"26. 3. 5., 오후 2:30",
            u"26. 3. 5., 오후 2:30에 한 번", u"26. 3. 5. 오후 2:30", u"26. 3. 5.", u"0 바이트",
            u"999 바이트", u"999.9 kB", u"1.5 MB" },
    };
    const Shown english = shownNow();
    EXPECT_EQ(english.attention, QStringList({ "Approval", "Question", "Review", "Notice" }));
    EXPECT_EQ(english.headlines, QStringList({ "Tool activity", "1 tool call", "3 tool calls" }));
    for (const auto& language : languages) {
        const QString name = VorixL10n::toRaw(language.locale).toString();
        SCOPED_TRACE(name.toStdString());
        InLanguage in(language.locale);
        const Shown shown = shownNow();
        // Words put together in code are in the language, never left in English.
        for (int i = 0; language.locale != VorixLocale::enUS && i < 4; ++i)
            EXPECT_NE(shown.attention[i], english.attention[i]) << shown.attention[i].toStdString();
        for (int i = 0; language.locale != VorixLocale::enUS && i < 3; ++i)
            EXPECT_NE(shown.headlines[i], english.headlines[i]) << shown.headlines[i].toStdString();
        EXPECT_TRUE(shown.headlines[2].contains(u'3')) << shown.headlines[2].toStdString();
        // Month names and byte units of the language, as its own people write them.
        EXPECT_EQ(shown.date, QStringView(language.date));
        EXPECT_EQ(shown.messageTime, QStringView(language.messageTime));
        EXPECT_EQ(shown.feedbackDate, QStringView(language.feedbackDate));
        // The dates the views write themselves, in the language's short form.
        const ShownInViews views = shownInViews(QDateTime(QDate(2026, 3, 5), QTime(14, 30)));
        EXPECT_EQ(views.surfaced, QStringView(language.viewDate));
        EXPECT_EQ(views.runAt, QStringView(language.viewDate));
        EXPECT_EQ(views.lastSeen,
            VorixL10n::text(
                Key::settingsLastSeen, { { u"time", QString::fromUtf16(language.viewDate) } }));
        EXPECT_EQ(shown.oneShot, QStringView(language.oneShot));
        EXPECT_EQ(shown.lastRun, QStringView(language.lastRun));
        EXPECT_EQ(shown.noBytes, QStringView(language.noBytes));
        EXPECT_EQ(shown.bytes, QStringView(language.bytes));
        EXPECT_EQ(shown.kilobytes, QStringView(language.kilobytes));
        EXPECT_EQ(shown.size, QStringView(language.size));
    }
}

TEST(LocaleTexts, MnemonicsMarkWholeCharactersAndNotesNameRealButtons)
{
    for (VorixLocale locale : VorixL10n::allLocales()) {
        const QString name = VorixL10n::toRaw(locale).toString();
        for (Key key : VorixL10n::allKeys()) {
            const QString text = VorixL10n::text(key, locale);
            EXPECT_EQ(mnemonicsSplittingGraphemes(text), QStringList())
                << name.toStdString() << " " << VorixL10n::toRaw(key).toString().toStdString();
        }
        // The Edit menu keeps an Alt mnemonic in every language.
        const QString edit = VorixL10n::text(Key::appEditMenu, locale);
        EXPECT_TRUE(edit.contains(QRegularExpression(QStringLiteral("&[^&\\s]"))))
            << name.toStdString() << " " << edit.toStdString();
        // The note under the attention detail's button quotes the button as it is labelled.
        EXPECT_TRUE(VorixL10n::text(Key::attentionOpenReviewNote, locale)
                        .contains(VorixL10n::text(Key::attentionActionOpenReview, locale)))
            << name.toStdString();
    }
    // The check itself: a Devanagari letter with its vowel sign is one character to the reader.
    EXPECT_EQ(mnemonicsSplittingGraphemes(QStringLiteral("&संपादन")).size(), 1);
    EXPECT_TRUE(mnemonicsSplittingGraphemes(QStringLiteral("संपादन (&E)")).isEmpty());
    EXPECT_TRUE(mnemonicsSplittingGraphemes(QStringLiteral("Open & review")).isEmpty());
}
