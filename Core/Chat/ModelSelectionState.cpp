/*
 * Maps preset icons and sidebar tabs to raw words and back, and works out which model name to
 * show. Both fromRaw functions find a value by comparing the input with what toRaw gives, so each
 * word is spelled in one place and an unknown word yields nullopt. Matching is exact, including
 * case.
 */
#include "ModelSelectionState.h"

QString toRaw(ChatChooserPresetIcon icon)
{
    switch (icon) {
    case ChatChooserPresetIcon::performance:
        return QStringLiteral("performance");
    case ChatChooserPresetIcon::balanced:
        return QStringLiteral("balanced");
    case ChatChooserPresetIcon::economy:
        return QStringLiteral("economy");
    case ChatChooserPresetIcon::custom:
        return QStringLiteral("custom");
    }
    // Reached only by a value outside the enum; it falls back to the icon a chip has by default.
    return QStringLiteral("balanced");
}

std::optional<ChatChooserPresetIcon> chatChooserPresetIconFromRaw(QStringView raw)
{
    // An icon missing from this list could be written by toRaw but not read back.
    for (ChatChooserPresetIcon icon :
        { ChatChooserPresetIcon::performance, ChatChooserPresetIcon::balanced,
            ChatChooserPresetIcon::economy, ChatChooserPresetIcon::custom }) {
        if (toRaw(icon) == raw)
            return icon;
    }
    return std::nullopt;
}

QString ModelSelectionState::displayName(const QString& modelID) const
{
    const auto it = modelDisplayNames.constFind(modelID);
    return it == modelDisplayNames.cend() ? modelID : *it;
}

void ModelSelectionState::chooseModel(const QString& modelID)
{
    mainChatModelID = modelID;
    mainChatModelLabel = modelID;
    for (const ChatChooserModel& model : std::as_const(chooserModels)) {
        if (model.id == modelID) {
            mainChatModelLabel = model.name;
            break;
        }
    }
}

QString toRaw(SidebarSessionTab tab)
{
    switch (tab) {
    case SidebarSessionTab::my:
        return QStringLiteral("my");
    case SidebarSessionTab::agent:
        return QStringLiteral("agent");
    case SidebarSessionTab::archived:
        return QStringLiteral("archived");
    }
    return QStringLiteral("my");
}

std::optional<SidebarSessionTab> sidebarSessionTabFromRaw(QStringView raw)
{
    for (SidebarSessionTab tab : allSidebarSessionTabs()) {
        if (toRaw(tab) == raw)
            return tab;
    }
    return std::nullopt;
}

QList<SidebarSessionTab> allSidebarSessionTabs()
{
    // sidebarSessionTabFromRaw searches just this list, so a new tab must be added here as well as
    // in toRaw.
    return { SidebarSessionTab::my, SidebarSessionTab::agent, SidebarSessionTab::archived };
}
