/*
 * Lays out one piece of feedback in a rounded box: the text, then the status and the team's reply
 * where there are any, then the date. All of it is built once in the constructor from the row's
 * item, and item() lets FeedbackCard compare that with the current list to decide whether the row
 * can stay. The wording of the date is also fixed at that moment.
 */
#include "FeedbackHistoryRow.h"

#include "Core/L10n/VorixL10n.h"
#include "Core/L10n/VorixLocaleFormat.h"
#include "DashboardRules.h"
#include "FeedbackStatusBadge.h"
#include "RightPanelViewHelpers.h"
#include "RoundedFrame.h"
#include "VorixUI/Controls/VorixLabel.h"

#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using VorixL10n::Key;
using VorixTheme::ColorRole;
namespace H = RightPanelViewHelpers;

QString FeedbackHistoryRow::dateText(
    const std::optional<QDateTime>& createdAt, const QDateTime& now)
{
    // A missing date and an invalid one look the same to the reader: a dash in place of the time.
    if (!createdAt || !createdAt->isValid())
        return DashboardRules::emDash();
    const QLocale locale = VorixLocaleFormat::locale();
    const QDateTime local = createdAt->toLocalTime();
    // Counts calendar days in local time, not spans of 24 hours: feedback sent at 23:50 and shown
    // at 00:10 gives 1, so it reads as yesterday after only 20 minutes. Both sides are converted
    // first because the constructor passes the current time in UTC.
    const qint64 days = local.date().daysTo(now.toLocalTime().date());
    const QString time = locale.toString(local.time(), QLocale::ShortFormat);
    // Qt has no relative day names; today and yesterday come from the text table.
    if (days == 0)
        return VorixL10n::text(Key::commonRelativeTimeToday) + QStringLiteral(", ") + time;
    if (days == 1)
        return VorixL10n::text(Key::commonRelativeTimeYesterday) + QStringLiteral(", ") + time;
    // Reached from two days back on, and also for a date later than today, where the day count is
    // negative.
    return locale.toString(local.date(), QLocale::ShortFormat) + QStringLiteral(", ")
        + locale.toString(local.time(), QLocale::ShortFormat);
}

FeedbackHistoryRow::FeedbackHistoryRow(const FeedbackItem& item, QWidget* parent)
    : QWidget(parent)
    , m_item(item)
{
    // The id makes the name distinct for each feedback, so a single row can be found among its
    // siblings.
    setObjectName(QStringLiteral("feedbackRow:") + item.id);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 8, 10, 8);
    layout->setSpacing(8);
    auto* content = H::label(item.content, 13, QFont::Normal, ColorRole::text, this);
    content->setWordWrap(true);
    content->setObjectName(QStringLiteral("feedbackContent"));
    layout->addWidget(content);

    // A status of blanks alone counts as none, and the row then has no caption without a value.
    // The reply below follows the same rule.
    if (item.status && !item.status->trimmed().isEmpty()) {
        auto* row = new QHBoxLayout;
        row->setSpacing(6);
        auto* caption = H::label(VorixL10n::text(Key::dashboardFeedbackStatusLabel).toUpper(), 11,
            QFont::Normal, ColorRole::textMuted, this);
        row->addWidget(caption);
        auto* badge = new FeedbackStatusBadge(*item.status, this);
        badge->setObjectName(QStringLiteral("feedbackStatus"));
        row->addWidget(badge);
        row->addStretch(1);
        layout->addLayout(row);
    }
    if (item.adminReply && !item.adminReply->trimmed().isEmpty()) {
        auto* box = new RoundedFrame(VorixTheme::color(ColorRole::accentMuted, 0.4),
            VorixTheme::color(ColorRole::accent, 0.3), 8, this);
        box->setObjectName(QStringLiteral("feedbackReply"));
        auto* boxLayout = new QVBoxLayout(box);
        boxLayout->setContentsMargins(10, 8, 10, 8);
        boxLayout->setSpacing(4);
        boxLayout->addWidget(
            H::label(VorixL10n::text(Key::dashboardFeedbackAdminReplyLabel).toUpper(), 11,
                QFont::DemiBold, ColorRole::accent, box));
        auto* reply = H::label(*item.adminReply, 12, QFont::Normal, ColorRole::text, box);
        reply->setWordWrap(true);
        boxLayout->addWidget(reply);
        layout->addWidget(box);
    }
    const QString when = dateText(item.createdAt, QDateTime::currentDateTimeUtc());
    auto* date = H::label(VorixL10n::text(Key::dashboardFeedbackSubmittedAt, { { u"when", when } }),
        11, QFont::Normal, ColorRole::textMuted, this);
    date->setObjectName(QStringLiteral("feedbackDate"));
    layout->addWidget(date);
}

// Paints the ground and border over the full rect; the labels are child widgets and are drawn on
// top of it afterwards.
void FeedbackHistoryRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    RoundedFrame::paint(painter, QRectF(rect()), 8, VorixTheme::color(ColorRole::surface),
        VorixTheme::color(ColorRole::border));
}
