#include "TranscriptRowActions.h"

#include "TranscriptBody.h"
#include "TranscriptRowLayout.h"

#include "Core/L10n/VorixL10n.h"

#include <QAccessible>
#include <QCoreApplication>

using Key = VorixL10n::Key;

QString TranscriptRowAction::codeCopyName(int ordinal, bool copied)
{
    const QString name = copied
        ? QCoreApplication::translate("CopyCodeButton", "Copied code to clipboard")
        : QCoreApplication::translate("CopyCodeButton", "Copy code to clipboard");
    return ordinal <= 1 ? name : name + QStringLiteral(" (%1)").arg(ordinal);
}

std::vector<TranscriptRowAction> TranscriptRowAction::of(
    const TranscriptRowLayout& layout, bool copyable)
{
    using Action = TranscriptRowLayout::Action;
    std::vector<TranscriptRowAction> actions;
    const auto& regions = layout.regions();
    for (int i = 0; i < int(regions.size()); ++i) {
        TranscriptRowAction action;
        action.index = i;
        action.rect = regions[size_t(i)].rect;
        switch (regions[size_t(i)].action) {
        case Action::toggleExpanded:
            action.name = QAccessibleActionInterface::pressAction();
            break;
        case Action::togglePrompt:
            action.name = VorixL10n::text(Key::chatContinuationStaffDetails);
            break;
        case Action::cancelSubSession:
            action.name = VorixL10n::text(Key::chatTaskStop);
            break;
        case Action::openSubSession:
            action.name = VorixL10n::text(Key::chatTaskOpenFullSession);
            break;
        }
        actions.push_back(std::move(action));
    }
    if (copyable && !layout.copyButton().isEmpty()) {
        TranscriptRowAction action;
        action.kind = Kind::copyRow;
        action.rect = layout.copyButton();
        action.name = VorixL10n::text(Key::chatCopyMessage);
        actions.push_back(std::move(action));
    }
    int ordinal = 0;
    for (int body = 0; body < layout.bodyCount(); ++body) {
        const TranscriptBody* text = layout.body(body);
        const QPointF origin = layout.bodyRect(body).topLeft();
        for (int block = 0; block < text->codeBlockCount(); ++block) {
            TranscriptRowAction action;
            action.kind = Kind::copyCode;
            action.index = block;
            action.body = body;
            action.rect = text->codeCopyRect(block).translated(origin);
            action.name = codeCopyName(++ordinal, false);
            actions.push_back(std::move(action));
        }
    }
    return actions;
}
