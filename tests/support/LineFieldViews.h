#pragma once

#include "Core/Auth/AuthController.h"
#include "Core/Vault/VaultManagementController.h"
#include "VorixUI/Controls/VorixLineField.h"
#include "VorixUI/Login/LoginView.h"
#include "VorixUI/RightPanel/AttentionRow.h"
#include "VorixUI/RightPanel/WorkingMemoryPanel.h"
#include "VorixUI/Sidebar/VorixSessionEmojiPicker.h"
#include "VorixUI/Vault/VaultEnrollmentSheet.h"
#include "VorixUI/Vault/VaultManagerView.h"

#include "support/TextFieldViews.h"

#include <QList>

#include <functional>
#include <memory>

// The views that hold one-line fields, each made fresh as the application makes it, and the
// fields found in a view. Header only: the tests and the benchmark share it.
namespace VorixTest {

inline const QList<TextFieldView>& lineFieldViews()
{
    static const QList<TextFieldView> list = [] {
        QList<TextFieldView> views;
        // The sheets with multi-line fields that hold one-line fields too.
        for (const TextFieldView& view : textFieldViews())
            views << view;
        views << TextFieldView { "login",
            [] {
                // The controller is the view's child, so it lives as long as the view.
                auto* auth = AuthController::preview();
                auto view = std::make_unique<LoginView>(auth);
                auth->setParent(view.get());
                return std::unique_ptr<QWidget>(std::move(view));
            } };
        views << TextFieldView { "vaultEnrollment",
            [] {
                auto* vault = VaultManagementController::preview();
                auto sheet = std::make_unique<VaultEnrollmentSheet>(vault, [] {});
                vault->setParent(sheet.get());
                return std::unique_ptr<QWidget>(std::move(sheet));
            } };
        views << TextFieldView { "vaultManager",
            [] {
                auto* vault = VaultManagementController::preview();
                auto view = std::make_unique<VaultManagerView>(vault);
                vault->setParent(view.get());
                return std::unique_ptr<QWidget>(std::move(view));
            } };
        views << TextFieldView { "workingMemoryPin",
            [] {
                return std::make_unique<WorkingMemoryPanel>(WorkingMemoryPanel::Actions {});
            } };
        views << TextFieldView { "emojiSearch",
            [] {
                return std::make_unique<VorixSessionEmojiPicker>(
                    std::nullopt, nullptr, [](std::optional<QString>) {}, [] {});
            } };
        views << TextFieldView { "attentionRowReply",
            [] {
                AttentionItemDisplay item;
                item.feedId = QStringLiteral("item");
                item.title = QStringLiteral("A question");
                item.status = QStringLiteral("pending");
                item.interactionType = AttentionItemDisplay::InteractionType::textReply;
                return std::make_unique<AttentionRow>(item, AttentionActionCallback {});
            } };
        return views;
    }();
    return list;
}

// Every editable one-line field of the view.
inline QList<VorixLineField*> editableLineFields(QWidget* root)
{
    QList<VorixLineField*> out;
    for (auto* field : root->findChildren<VorixLineField*>())
        if (!field->isReadOnly() && field->isEnabled())
            out << field;
    return out;
}

} // namespace VorixTest
