/*
 * Builds the whole field once, in the constructor, as a column of header row, placeholder box and
 * optional helper line. The box is a private widget that paints only its frame and leaves the text
 * to a child label. Changing a stored member later would not touch the labels already built.
 */
#include "VorixFormField.h"

#include "VorixFieldFrame.h"
#include "VorixLabel.h"

#include "Core/L10n/VorixL10n.h"

#include "VorixUI/Theme/VorixFont.h"
#include "VorixUI/Theme/VorixTheme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

using VorixTheme::ColorRole;

namespace {

// The box: the placeholder at the top left on a muted rounded surface with a full 1-pixel border.
class FieldBox : public QWidget
{
public:
    FieldBox(const QString& placeholder, int minimumHeight, QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("fieldBox"));
        // A floor, not a fixed height: a placeholder that wraps onto more lines makes the layout
        // ask for a taller box.
        setMinimumHeight(minimumHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
        setFocusPolicy(Qt::NoFocus);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(12, 12, 12, 12);
        auto* text
            = new VorixLabel(placeholder, VorixFont::system(13), ColorRole::textSubtle, this);
        text->setWordWrap(true);
        layout->addWidget(text, 0, Qt::AlignTop | Qt::AlignLeft);
        // Takes the height left under the text, such as most of a 168-pixel textarea, so the label
        // keeps to the top.
        layout->addStretch(1);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        VorixFieldFrame::paint(painter, rect());
    }
};

QString defaultPlaceholder() { return VorixL10n::text(VorixL10n::Key::commonPlaceholderInput); }

} // namespace

// Only an absent placeholder falls back to the default; one given as an empty string stays empty.
VorixFormField::VorixFormField(const QString& title, Kind kind, std::optional<QString> placeholder,
    std::optional<QString> helper, bool isRequired, QWidget* parent)
    : QWidget(parent)
    , m_placeholder(placeholder ? *placeholder : defaultPlaceholder())
    , m_kind(kind)
    , m_isRequired(isRequired)
    , m_hasHelper(helper.has_value())
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto* header = new QHBoxLayout;
    header->setSpacing(4);
    const QFont headerFont = VorixFont::system(12, QFont::Medium);
    header->addWidget(new VorixLabel(title, headerFont, ColorRole::text, this));
    if (isRequired) {
        auto* marker = new VorixLabel(QStringLiteral("*"), headerFont, ColorRole::danger, this);
        marker->setObjectName(QStringLiteral("requiredMarker"));
        header->addWidget(marker);
    }
    header->addStretch(1);
    column->addLayout(header);

    column->addWidget(new FieldBox(m_placeholder, kind == Kind::input ? 36 : 168, this));

    // Without a helper no label is added, so the column gets no extra 8-pixel gap below the box.
    if (helper) {
        auto* helperLabel
            = new VorixLabel(*helper, VorixFont::system(11), ColorRole::textSubtle, this);
        helperLabel->setObjectName(QStringLiteral("helper"));
        helperLabel->setWordWrap(true);
        column->addWidget(helperLabel);
    }
}
