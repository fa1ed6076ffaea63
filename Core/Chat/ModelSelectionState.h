#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// One model offered in the chooser; identified by `id`.
struct ChatChooserModel
{
    QString id;
    QString name;
    QString provider;
    QString contextLabel;
    QString priceLabel;

    bool operator==(const ChatChooserModel&) const = default;
};

enum class ChatChooserPresetIcon { performance, balanced, economy, custom };

QString toRaw(ChatChooserPresetIcon icon);
std::optional<ChatChooserPresetIcon> chatChooserPresetIconFromRaw(QStringView raw);

// One preset chip of the chooser; identified by `id`.
struct ChatChooserPresetChip
{
    QString id;
    QString label;
    std::optional<QString> description;
    ChatChooserPresetIcon icon = ChatChooserPresetIcon::balanced;

    // A chip with this id stands for custom model settings rather than a preset.
    static inline const QString customPresetID = QStringLiteral("__custom__");

    bool isCustom() const { return id == customPresetID; }

    bool operator==(const ChatChooserPresetChip&) const = default;
};

// The model chooser of the composer bar: the button's model, the chips and models offered, and
// the display names used by transcript rows.
struct ModelSelectionState
{
    std::optional<QString> mainChatModelID;
    QString mainChatModelLabel = QStringLiteral("Auto");
    QList<ChatChooserPresetChip> presetChips;
    std::optional<QString> activePresetID;
    QList<ChatChooserModel> chooserModels;
    QMap<QString, QString> modelDisplayNames;
    QStringList availableModels
        = { QStringLiteral("Opus"), QStringLiteral("Sonnet"), QStringLiteral("Auto") };

    // The display name under the identifier, else the identifier itself.
    QString displayName(const QString& modelID) const;
    // The user picked model `modelID`: it becomes the main model, labelled by the first chooser
    // entry of that id (or the id itself). Chips and the other fields stay.
    void chooseModel(const QString& modelID);

    bool operator==(const ModelSelectionState&) const = default;
};

// The three tabs into which the sidebar sorts sessions.
enum class SidebarSessionTab { my, agent, archived };

QString toRaw(SidebarSessionTab tab);
std::optional<SidebarSessionTab> sidebarSessionTabFromRaw(QStringView raw);
QList<SidebarSessionTab> allSidebarSessionTabs();
