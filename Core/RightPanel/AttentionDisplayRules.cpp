/*
 * Turns what is known about an attention item into what is drawn, mostly through constant keyword
 * tables searched from the top until a row matches. An option goes through optionStyle, which
 * tries the whole identifier and only then the start of the label. Source kinds use two separate
 * exact-match tables, one for symbols and one for labels, each with its own fallback. plainText
 * stands apart: it runs markdown through a series of replacements whose order matters.
 */
#include "Core/RightPanel/AttentionDisplayRules.h"

#include "Core/L10n/VorixL10n.h"

#include <QRegularExpression>

#include <array>
#include <initializer_list>

namespace AttentionDisplayRules {
namespace {

using Tone = AttentionOptionTone;

struct KeywordRule
{
    // An initializer_list does not own its elements: their array lives as long as the object first
    // initialised with them. That holds for the constant tables below, but a copy of a local rule
    // would dangle. Keywords must be lower case, because the text is lower-cased before it is
    // compared.
    std::initializer_list<const char*> keywords;
    const char* symbol;
    Tone tone;
    bool prominent;
};

// Every rule sets a symbol, so a style without one tells the caller that no keyword matched;
// binaryPair in AttentionRowModel depends on this.
AttentionOptionStyle styleOf(const KeywordRule& rule)
{
    return { QString::fromLatin1(rule.symbol), rule.tone, rule.prominent };
}

// These are compared whole and no keyword stands in two rows, so the order of the rows does not
// change the result.
const KeywordRule idRules[] = {
    { { "approve", "accept", "yes", "ok", "okay", "confirm", "agree" }, "checkmark", Tone::positive,
        true },
    { { "reject", "deny", "decline", "no", "cancel" }, "xmark", Tone::negative, false },
    { { "dismiss", "archive", "ignore" }, "trash", Tone::muted, false },
    { { "got_it", "acknowledge", "noted", "understood" }, "hand.thumbsup", Tone::neutral, false },
    { { "review", "open", "open_session", "view" }, "arrow.up.right.square", Tone::accent, true },
    { { "retry" }, "arrow.clockwise", Tone::accent, true },
    { { "snooze", "later", "remind_later" }, "clock.arrow.circlepath", Tone::muted, false },
    { { "edit", "modify" }, "pencil", Tone::accent, false },
    { { "skip", "pass" }, "forward", Tone::muted, false },
    { { "delete", "remove" }, "trash", Tone::negative, false },
};

// Label rules after the acceptance rule and the "no" rule, each matched by prefix.
const KeywordRule labelPrefixRules[] = {
    { { "reject", "deny", "decline", "cancel" }, "xmark", Tone::negative, false },
    { { "dismiss", "archive", "skip", "ignore", "later" }, "trash", Tone::muted, false },
    { { "acknowledge", "noted", "understood" }, "hand.thumbsup", Tone::neutral, false },
};

// Separate from the prefix rules because it is tried before the "no" check. Words can be styled
// differently here than in idRules: the label "Got it" gives a prominent checkmark, the identifier
// "got_it" a neutral thumbs-up.
const KeywordRule labelAcceptRule
    = { { "yes", "sure", "ok", "okay", "got it", "approve", "accept", "agree", "confirm" },
          "checkmark", Tone::positive, true };

// The comparison is case-sensitive, so the text must be lower-cased already. A match need not end
// at a word boundary: "approve" also matches "approved".
bool beginsWithAny(const QString& text, const KeywordRule& rule)
{
    for (const char* keyword : rule.keywords) {
        if (text.startsWith(QLatin1String(keyword)))
            return true;
    }
    return false;
}

bool isTrimmed(QChar c) { return c.isSpace() || c.isPunct(); }

// Narrows the half-open range [begin, end) from both sides, so "  Yes!" gives "Yes" and inner
// punctuation stays. Text made only of such characters ends with begin == end and gives an empty
// string.
QString trimmedOfSpaceAndPunctuation(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isTrimmed(text.at(begin)))
        ++begin;
    while (end > begin && isTrimmed(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

// Each word's first letter in upper case and the rest in lower case, independent of the locale.
QString capitalisedWords(QString text)
{
    // Underscores become spaces first so that the loop sees them as word breaks: "follow_up" ends
    // as "Follow Up".
    text.replace(QLatin1Char('_'), QLatin1Char(' '));
    bool wordStart = true;
    for (QChar& c : text) {
        if (c.isSpace()) {
            wordStart = true;
            continue;
        }
        c = wordStart ? c.toUpper() : c.toLower();
        wordStart = false;
    }
    return text;
}

} // namespace

// None means that the identifier says nothing about the style, which lets optionStyle go on to the
// label.
std::optional<AttentionOptionStyle> optionStyleForID(const QString& id)
{
    const QString lowered = id.toLower();
    for (const KeywordRule& rule : idRules) {
        for (const char* keyword : rule.keywords) {
            if (lowered == QLatin1String(keyword))
                return styleOf(rule);
        }
    }
    return std::nullopt;
}

std::optional<AttentionOptionStyle> optionStyleForLabel(const QString& label)
{
    const QString text = trimmedOfSpaceAndPunctuation(label).toLower();
    // Without this a label such as "..." would go through all the rules with nothing left to
    // match.
    if (text.isEmpty())
        return std::nullopt;
    if (beginsWithAny(text, labelAcceptRule))
        return styleOf(labelAcceptRule);
    // "no" is matched as a whole word rather than as a prefix; otherwise "noted" would turn
    // negative here before reaching its own rule below.
    if (text == u"no" || text.startsWith(u"no "))
        return AttentionOptionStyle { QStringLiteral("xmark"), Tone::negative, false };
    for (const KeywordRule& rule : labelPrefixRules) {
        if (beginsWithAny(text, rule))
            return styleOf(rule);
    }
    return std::nullopt;
}

// The identifier wins when both match: "retry" labelled "OK" gets the retry arrow. With an unknown
// identifier such as "opt_1", the label "Yes, do it" decides and gives the checkmark.
AttentionOptionStyle optionStyle(const QString& id, const QString& label)
{
    if (auto style = optionStyleForID(id))
        return *style;
    if (auto style = optionStyleForLabel(label))
        return *style;
    return {};
}

// Kinds without a row share the final bubble symbol, among them "approval" and "question", which
// do have a label row in sourceLabel. A new kind therefore has to be considered in both tables.
QString sourceSymbol(const QString& sourceKind)
{
    struct Row
    {
        std::initializer_list<const char*> kinds;
        const char* symbol;
    };
    static const Row rows[] = {
        { { "calendar" }, "calendar" },
        { { "inbox", "email" }, "envelope" },
        { { "memory_proposal", "memory", "memory_conflict" }, "brain" },
        { { "blocker", "task" }, "exclamationmark.triangle" },
        { { "guidance", "agent" }, "sparkles" },
        { { "planning_ask_user", "planning" }, "questionmark.bubble" },
    };
    for (const Row& row : rows) {
        for (const char* kind : row.kinds) {
            if (sourceKind == QLatin1String(kind))
                return QString::fromLatin1(row.symbol);
        }
    }
    return QStringLiteral("exclamationmark.bubble");
}

// The rows hold keys and the text is fetched on each call. A kind without a row is shown in its
// own words: "agent" has a symbol row but no label row, so its label is "Agent".
QString sourceLabel(const QString& sourceKind)
{
    using VorixL10n::Key;
    struct Row
    {
        std::initializer_list<const char*> kinds;
        Key key;
    };
    static const Row rows[] = {
        { { "guidance" }, Key::attentionSourceGuidance },
        { { "memory_conflict", "memory_proposal", "memory" }, Key::attentionSourceMemory },
        { { "planning_ask_user", "planning" }, Key::attentionSourcePlanning },
        { { "calendar" }, Key::attentionSourceCalendar },
        { { "inbox", "email" }, Key::attentionSourceInbox },
        { { "blocker", "task" }, Key::attentionSourceBlocker },
        { { "approval" }, Key::attentionSourceApproval },
        { { "question" }, Key::attentionSourceQuestion },
        { { "review" }, Key::attentionSourceReview },
        { { "notice" }, Key::attentionSourceNotice },
    };
    for (const Row& row : rows) {
        for (const char* kind : row.kinds) {
            if (sourceKind == QLatin1String(kind))
                return VorixL10n::text(row.key);
        }
    }
    return capitalisedWords(sourceKind);
}

// For example, "## Plan", a blank line and "- [x] **Ship** `v2`" become "Plan Ship v2".
QString plainText(const QString& markdown)
{
    // The steps run in array order. Checkboxes go before bullets, or the bullet step would take
    // the "- " and leave "[x]" behind. Bullets go before emphasis, so that a "*" opening a list
    // line is not paired with a later one. The bullet pattern needs the multiline option to match
    // at every line start instead of only at the start of the text.
    struct Step
    {
        QRegularExpression find;
        QString replacement;
    };
    // QRegularExpression's \s already spans line breaks, like the markdown producers expect.
    static const std::array<Step, 6> steps = { {
        { QRegularExpression(QStringLiteral("#{1,6}\\s*")), QString() },
        { QRegularExpression(QStringLiteral("-\\s\\[[ xX]\\]\\s")), QString() },
        { QRegularExpression(QStringLiteral("^\\s*[-*]\\s+"), QRegularExpression::MultilineOption),
            QString() },
        { QRegularExpression(QStringLiteral("\\*{1,2}([^*]+)\\*{1,2}")), QStringLiteral("\\1") },
        { QRegularExpression(QStringLiteral("`([^`]+)`")), QStringLiteral("\\1") },
        { QRegularExpression(QStringLiteral("\\n{2,}")), QStringLiteral("\n") },
    } };
    QString text = markdown;
    for (const Step& step : steps)
        text.replace(step.find, step.replacement);
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // Runs after the line breaks have become spaces, so that a break next to a space also shrinks
    // to a single one.
    static const QRegularExpression spaces(QStringLiteral(" {2,}"));
    text.replace(spaces, QStringLiteral(" "));
    return text.trimmed();
}

} // namespace AttentionDisplayRules
