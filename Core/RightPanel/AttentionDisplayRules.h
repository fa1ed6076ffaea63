#pragma once

#include <QString>

#include <optional>

// How an attention item is drawn, shared by the row, the detail sheet and the inbox: an answer
// option's symbol, tone and emphasis, the source kind's symbol and label, and the one-paragraph
// plain text of a markdown body. Pure functions: no state, never fail.

// The colour family of an option chip.
enum class AttentionOptionTone { neutral, muted, positive, negative, accent };

struct AttentionOptionStyle
{
    // Symbol shown before the option's label; none means no image.
    std::optional<QString> symbolName;
    AttentionOptionTone tone = AttentionOptionTone::neutral;
    // Filled with the tone's strong colour and drawn in the on-accent colour.
    bool isProminent = false;

    bool operator==(const AttentionOptionStyle&) const = default;
};

namespace AttentionDisplayRules {

// By the option's identifier, lower-cased (not trimmed) and compared whole.
std::optional<AttentionOptionStyle> optionStyleForID(const QString& id);
// By the option's label, trimmed of white space and punctuation, lower-cased, matched by prefix.
std::optional<AttentionOptionStyle> optionStyleForLabel(const QString& label);
// What a view gives an option: the identifier first, then the label, else a plain neutral chip.
AttentionOptionStyle optionStyle(const QString& id, const QString& label);

// Symbol for an item's source kind (compared exactly); never empty.
QString sourceSymbol(const QString& sourceKind);
// Label for an item's source kind: localised for the known kinds, else the kind in words.
QString sourceLabel(const QString& sourceKind);

// The markdown body flattened to one line of plain text, untruncated.
QString plainText(const QString& markdown);

} // namespace AttentionDisplayRules
