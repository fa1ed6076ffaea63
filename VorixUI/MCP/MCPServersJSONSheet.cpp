/*
 * Collects a JSON text and a conflict strategy and passes both on by signal without parsing the
 * text. The editor itself holds the text, while m_conflictStrategy holds the choice, because the
 * selector showing it is thrown away and rebuilt whenever the texts are set. Each change in the
 * editor runs updateEnabled(), which bases the look of the import button on canImport(), and
 * submit() applies the same test before it emits. The constructor creates the widgets first, then
 * sets the texts and the first button state.
 */
#include "MCPServersJSONSheet.h"
#include "VorixUI/Controls/VorixAccessibleText.h"

#include "Core/L10n/VorixL10n.h"

#include "VorixUI/Controls/VorixLabel.h"
#include "VorixUI/Controls/VorixPrimaryButton.h"
#include "VorixUI/Controls/VorixSecondaryButton.h"
#include "VorixUI/Controls/VorixSegmentedSelector.h"
#include "VorixUI/Controls/PlainTextField.h"
#include "VorixUI/Theme/VorixFont.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QToolButton>

using VorixL10n::Key;
using VorixTheme::ColorRole;

namespace {
constexpr int jsonEditorMinimumHeight = 240;
constexpr int strategyWidth = 180;
} // namespace

// Labels and buttons start empty and get their words from updateTexts() at the end, the same path
// a language change takes.
MCPServersJSONSheet::MCPServersJSONSheet(QWidget* parent)
    : VorixSheet(QString(), parent)
{
    setObjectName(QStringLiteral("mcpServersJSONSheet"));
    setMinimumSize(560, 420);

    m_explanation = new VorixLabel(QString(), VorixFont::system(13), ColorRole::textMuted, this);
    m_explanation->setWordWrap(true);
    addRow(m_explanation);

    m_editor = new PlainTextField(this);
    m_editor->setObjectName(QStringLiteral("rawJSON"));
    m_editor->setFont(VorixFont::monospaced(13));
    m_editor->setMinimumHeight(jsonEditorMinimumHeight);
    m_editor->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Tab leaves the editor instead of indenting, so the controls below can be reached from the
    // keyboard.
    m_editor->setTabChangesFocus(true);
    // The example shows through while the editor holds no character at all.
    m_editor->setPlaceholderText(exampleDocument());
    addRow(m_editor);
    // The editor takes the spare height when the sheet grows.
    bodyLayout()->setStretchFactor(m_editor, 1);

    auto* useExample = new QToolButton(this);
    useExample->setObjectName(QStringLiteral("useExample"));
    useExample->setAutoRaise(true);
    useExample->setFont(VorixFont::system(12));
    useExample->setCursor(Qt::PointingHandCursor);
    QPalette linkPalette = useExample->palette();
    linkPalette.setColor(QPalette::ButtonText, VorixTheme::color(ColorRole::accent));
    useExample->setPalette(linkPalette);
    m_useExample = useExample;
    // Replaces whatever the editor holds, so the example becomes real text that can be edited and
    // submitted, unlike the placeholder.
    connect(m_useExample, &QAbstractButton::clicked, this,
        [this] { m_editor->setText(exampleDocument()); });

    auto* bottom = new QWidget(this);
    auto* bottomLayout = new QHBoxLayout(bottom);
    bottomLayout->setContentsMargins(0, 0, 0, 0);
    bottomLayout->setSpacing(10);
    m_conflictLabel
        = new VorixLabel(QString(), VorixFont::system(12), ColorRole::textMuted, bottom);
    m_strategyHolder = new QWidget(bottom);
    m_strategyHolder->setFixedWidth(strategyWidth);
    // The layout installs itself on the holder, so no pointer is kept. rebuildStrategySelector()
    // reaches it through layout() and would dereference null without it.
    new QHBoxLayout(m_strategyHolder);
    m_strategyHolder->layout()->setContentsMargins(0, 0, 0, 0);
    addRow(m_useExample);
    bodyLayout()->setAlignment(m_useExample, Qt::AlignLeft);
    bottomLayout->addWidget(m_conflictLabel);
    bottomLayout->addWidget(m_strategyHolder);
    bottomLayout->addStretch(1);
    addRow(bottom);

    m_cancel = addSecondaryButton(QString());
    m_cancel->setObjectName(QStringLiteral("cancel"));
    connect(m_cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    m_import = addPrimaryButton(QString());
    m_import->setObjectName(QStringLiteral("addServers"));
    connect(m_import, &QAbstractButton::clicked, this, &MCPServersJSONSheet::submit);
    connect(m_editor, &QPlainTextEdit::textChanged, this, &MCPServersJSONSheet::updateEnabled);

    // updateTexts() also creates the strategy selector. updateEnabled() then sets the first state:
    // the editor is still empty, so the import button starts out looking disabled.
    updateTexts();
    updateEnabled();
}

// Shows two shapes of entry: one reached by "url", and one of type "stdio" started by a command.
// The adjacent literals join into a single string, so each \n marks a line of the document.
QString MCPServersJSONSheet::exampleDocument()
{
    return QStringLiteral("{\n"
                          "  \"mcpServers\": {\n"
                          "    \"figma-desktop\": {\n"
                          "      \"url\": \"http://127.0.0.1:3845/mcp\"\n"
                          "    },\n"
                          "    \"dart\": {\n"
                          "      \"type\": \"stdio\",\n"
                          "      \"command\": \"dart mcp-server --experimental-mcp-server "
                          "--force-roots-fallback\",\n"
                          "      \"args\": []\n"
                          "    }\n"
                          "  }\n"
                          "}");
}

QString MCPServersJSONSheet::rawJSON() const { return PlainTextField::textOf(m_editor); }

void MCPServersJSONSheet::setRawJSON(const QString& text) { m_editor->setText(text); }

// The stored value counts and the selector only mirrors it, so this also works while no selector
// exists. The string is not checked against the two values the selector offers, "skip" and
// "replace".
void MCPServersJSONSheet::setConflictStrategy(const QString& strategy)
{
    m_conflictStrategy = strategy;
    if (m_strategy)
        m_strategy->setSelection(strategy);
}

// Asks only for a character that is not white space: "  \n" fails, while "{" passes even though it
// is not valid JSON.
bool MCPServersJSONSheet::canImport() const { return !rawJSON().trimmed().isEmpty(); }

void MCPServersJSONSheet::submit()
{
    // Tested here as well as in the button's look, because submit() is public and can be called
    // without the button.
    if (!canImport())
        return;
    // Trimming serves only the test; the text goes out with its leading and trailing white space.
    Q_EMIT importRequested(rawJSON(), m_conflictStrategy);
}

void MCPServersJSONSheet::updateEnabled() { m_import->setDisabledLook(!canImport()); }

// Replaces the selector so that its options carry the current language, and passes in
// m_conflictStrategy to keep the choice. On the first call there is nothing to delete, which is
// harmless for a null pointer.
void MCPServersJSONSheet::rebuildStrategySelector()
{
    delete m_strategy;
    m_strategy = new VorixSegmentedSelector(
        { { QStringLiteral("skip"), VorixL10n::text(Key::mcpImportSkip) },
            { QStringLiteral("replace"), VorixL10n::text(Key::mcpImportReplace) } },
        m_conflictStrategy, VorixSegmentStyle::capsulePill, m_strategyHolder);
    m_strategy->setObjectName(QStringLiteral("conflictStrategy"));
    // Reads the label's text, so the caller must set m_conflictLabel before calling this method.
    m_strategy->setAccessibleName(m_conflictLabel->text());
    m_strategyHolder->layout()->addWidget(m_strategy);
    // Goes through the setter, so a click and a call from outside both keep the stored value and
    // the shown selection equal.
    connect(m_strategy, &VorixSegmentedSelector::optionSelected, this,
        [this](const QVariant& value) { setConflictStrategy(value.toString()); });
}

void MCPServersJSONSheet::updateTexts()
{
    setTitle(VorixL10n::text(Key::mcpImportTitle));
    m_explanation->setText(VorixL10n::text(Key::mcpImportExplanation));
    // Qt treats an ampersand in a button's text as the mark of a shortcut key, so the translation
    // goes through mnemonicSafe first.
    m_useExample->setText(
        VorixAccessibleText::mnemonicSafe(VorixL10n::text(Key::mcpImportUseExample)));
    m_conflictLabel->setText(VorixL10n::text(Key::mcpImportConflictLabel));
    rebuildStrategySelector();
    m_cancel->setText(VorixL10n::text(Key::commonCancel));
    m_import->setText(VorixL10n::text(Key::mcpImportAdd));
    // The editor has no label of its own, so the sheet's title serves as its accessible name.
    VorixAccessibleText::nameField(m_editor, VorixL10n::text(Key::mcpImportTitle));
}

// A language change while the sheet is open keeps the pasted text, which updateTexts() does not
// touch, and the chosen strategy.
void MCPServersJSONSheet::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        updateTexts();
    VorixSheet::changeEvent(event);
}
