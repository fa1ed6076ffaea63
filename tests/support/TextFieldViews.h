#pragma once

#include "VorixUI/Chat/ChatPaneModel.h"
#include "VorixUI/Chat/ComposerBar.h"
#include "VorixUI/MCP/MCPServerEditSheet.h"
#include "VorixUI/MCP/MCPServersJSONSheet.h"
#include "VorixUI/RightPanel/AttentionDetailSheet.h"
#include "VorixUI/RightPanel/CronJobEditorSheet.h"
#include "VorixUI/RightPanel/FeedbackCard.h"
#include "VorixUI/RightPanel/SkillEditorSheet.h"
#include "VorixUI/RightPanel/WorkingMemoryEditSheet.h"

#include <QAbstractScrollArea>
#include <QList>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <functional>
#include <memory>

// The views that hold multi-line fields taking pasted text, each made fresh as the application
// makes it, and the editable multi-line fields found in a view. Header only: the tests and the
// paste benchmark share it.
namespace VorixTest {

struct TextFieldView
{
    const char* name;
    std::function<std::unique_ptr<QWidget>()> make;
};

inline const QList<TextFieldView>& textFieldViews()
{
    static const QList<TextFieldView> list = {
        { "composer",
            [] {
                // The model is the bar's child, so it lives as long as the bar.
                auto* model = new ChatPaneModel;
                auto bar = std::make_unique<ComposerBar>(model, false);
                model->setParent(bar.get());
                return std::unique_ptr<QWidget>(std::move(bar));
            } },
        { "feedback", [] { return std::make_unique<FeedbackCard>(nullptr, nullptr); } },
        { "mcpJson", [] { return std::make_unique<MCPServersJSONSheet>(); } },
        { "mcpServer", [] { return std::make_unique<MCPServerEditSheet>(); } },
        { "cronJob",
            [] {
                return std::make_unique<CronJobEditorSheet>(
                    QStringLiteral("Job"), CronJobDraft {}, [](CronJobDraft) {});
            } },
        { "skill",
            [] {
                return std::make_unique<SkillEditorSheet>(
                    SkillEditorState {}, [](SkillDraft) {}, [] {});
            } },
        { "attentionReply",
            [] {
                AttentionItemDisplay item;
                item.feedId = QStringLiteral("item");
                item.title = QStringLiteral("A question");
                item.status = QStringLiteral("pending");
                item.interactionType = AttentionItemDisplay::InteractionType::textReply;
                return std::make_unique<AttentionDetailSheet>(item, nullptr);
            } },
        { "workingMemory",
            [] {
                WorkingMemoryItemDisplay item;
                item.id = QStringLiteral("item");
                item.content = QStringLiteral("pinned");
                return std::make_unique<WorkingMemoryEditSheet>(
                    item, std::nullopt, WorkingMemoryEditSheet::Actions {});
            } },
    };
    return list;
}

// Every editable QTextEdit or QPlainTextEdit of the view.
inline QList<QAbstractScrollArea*> editableTextFields(QWidget* root)
{
    QList<QAbstractScrollArea*> out;
    for (auto* area : root->findChildren<QAbstractScrollArea*>()) {
        if (auto* plain = qobject_cast<QPlainTextEdit*>(area); plain && !plain->isReadOnly())
            out.append(area);
        else if (auto* rich = qobject_cast<QTextEdit*>(area); rich && !rich->isReadOnly())
            out.append(area);
    }
    return out;
}

// How many editable multi-line fields the view holds.
inline int editableTextFieldCount(const TextFieldView& view)
{
    return int(editableTextFields(view.make().get()).size());
}

// The view made fresh and shown, with its `index`th editable field shown and focused; `field` is
// null where that field is not a plain one.
struct ShownTextField
{
    std::unique_ptr<QWidget> root;
    QPlainTextEdit* field = nullptr;
};
inline ShownTextField showTextField(const TextFieldView& view, int index)
{
    ShownTextField shown { view.make() };
    shown.root->resize(480, 640);
    shown.root->show();
    shown.field = qobject_cast<QPlainTextEdit*>(editableTextFields(shown.root.get()).value(index));
    if (!shown.field)
        return shown;
    for (QWidget* w = shown.field; w && w != shown.root.get(); w = w->parentWidget())
        w->show();
    shown.field->setFocus();
    return shown;
}

// One word of `size` letters, a-z in a stride, for a long paragraph with no break to wrap at.
inline QString letters(int size)
{
    QString text;
    text.reserve(size);
    for (int i = 0; i < size; ++i)
        text.append(QLatin1Char(char('a' + (i * 7) % 26)));
    return text;
}

} // namespace VorixTest
