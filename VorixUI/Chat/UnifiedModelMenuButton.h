#pragma once

#include "Core/Chat/ModelSelectionState.h"

#include <QAbstractButton>
#include <QPointer>

#include <functional>
#include <optional>

class ModelMenuPopover;

// The chat header's model button: a badge, the main chat model's name and a chevron. A click opens
// a card below it with the sub-agent routing presets (when there are any), the models that can
// answer in this conversation (a list that scrolls when long) and a link to the model settings.
// The button owns no store: it shows the values it is given and reports choices through its
// three callbacks; the chat column decides what a choice does.
class UnifiedModelMenuButton : public QAbstractButton
{
    Q_OBJECT
public:
    struct Content
    {
        QString label;
        std::optional<QString> activeModelID;
        QList<ChatChooserModel> models;
        QList<ChatChooserPresetChip> presets;
        std::optional<QString> activePresetID;
        bool operator==(const Content&) const = default;
    };

    explicit UnifiedModelMenuButton(QWidget* parent = nullptr);
    ~UnifiedModelMenuButton() override;

    const Content& content() const { return m_content; }
    // An open card is rebuilt with the new values.
    void setContent(const Content& content);

    // A model row was clicked; the card closes.
    std::function<void(QString modelID)> onSelectModel;
    // A preset chip was clicked; the card closes unless it was the custom preset.
    std::function<void(QString presetID)> onSelectPreset;
    // The settings link was clicked; the card closes first.
    std::function<void()> onTapManage;

    // Whether the card is open.
    bool isPresented() const;
    void setPresented(bool presented);
    // The open card, for tests; null while closed.
    QWidget* popover() const;

    // A row is marked when its id is the active model's; a chip is active when its id is the
    // active preset's or, with no active preset, when it is the custom chip.
    static bool isModelSelected(
        const ChatChooserModel& model, const std::optional<QString>& active);
    static bool isPresetActive(
        const ChatChooserPresetChip& chip, const std::optional<QString>& active);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void choose(const std::function<void()>& action, bool close);

    Content m_content;
    QPointer<ModelMenuPopover> m_popover;
};
