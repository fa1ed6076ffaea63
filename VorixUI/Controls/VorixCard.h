#pragma once

#include "VorixUI/Theme/VorixTheme.h"

#include <QWidget>

#include <optional>

class QVBoxLayout;

// A container with an optional header (title, subtitle, trailing accessory) above the caller's
// content, on a fill of a colour role, with a hairline border and rounded corners. It takes the
// full width offered and keeps its content at the top left. Content inherits 14-pixel text in
// `textMuted` unless it sets its own. Texts are shown as given: callers localise first.
class VorixCard : public QWidget
{
    Q_OBJECT
public:
    // The header is shown when any of title, subtitle and trailing is present (an empty text
    // counts as present). The card takes ownership of `trailing`.
    VorixCard(std::optional<QString> title, std::optional<QString> subtitle, QWidget* trailing,
        VorixTheme::ColorRole tone, QWidget* parent = nullptr);

    // Adds a widget to the card's body, below what is there; the card takes ownership.
    void addContent(QWidget* content);
    // The body's layout, for callers that arrange several widgets themselves.
    QVBoxLayout* contentLayout() const { return m_contentLayout; }
    // Adds a widget below the body, outside what the body's callers arrange or clear: a line
    // about the body's content as a whole. The card takes ownership.
    void addFooter(QWidget* footer);

    VorixTheme::ColorRole tone() const { return m_tone; }
    bool hasHeader() const { return m_hasHeader; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    VorixTheme::ColorRole m_tone;
    bool m_hasHeader = false;
    QVBoxLayout* m_contentLayout = nullptr;
};
