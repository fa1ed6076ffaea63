/*
 * Builds a form over one MCPServerForm value, m_form, and hands a finished configuration to the
 * owner by signal. The constructor fills m_form from an existing configuration or from a blank
 * one, then build() creates the widgets from it and connects each input back to it. Texts come
 * afterwards: updateTexts() sets the translated strings and updateTransport() those that depend on
 * the transport, so both need the widgets build() made. Since m_form follows every edit, save()
 * validates and converts it without reading a widget. A language change runs the text step again
 * and leaves the typed values alone.
 */
#include "MCPServerEditSheet.h"

#include "Core/L10n/VorixL10n.h"

#include "VorixUI/Controls/VorixAccessibleText.h"
#include "VorixUI/Controls/VorixLabel.h"
#include "VorixUI/Controls/VorixLineField.h"
#include "VorixUI/Controls/VorixPrimaryButton.h"
#include "VorixUI/Controls/VorixSecondaryButton.h"
#include "VorixUI/Controls/VorixSegmentedSelector.h"
#include "VorixUI/Controls/VorixSwitch.h"
#include "VorixUI/Controls/PlainTextField.h"
#include "VorixUI/Theme/VorixFont.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QVBoxLayout>

using VorixL10n::Key;
using VorixTheme::ColorRole;

namespace {

// A fixed width for every row label, so that the fields beside them start at the same left edge in
// each language.
constexpr int labelColumnWidth = 120;
constexpr int editorMinimumHeight = 60;
// Syntax the user must type literally, so it is inserted into the translated texts as a value and
// stays the same in every language.
const QString vaultReferenceExample = QStringLiteral("${vault:credential_name}");
const QString headerReferenceExample = QStringLiteral("${vault:my_token}");

// The label helpers start with an empty string, because updateTexts() and updateTransport() supply
// the words and replace them when the language changes.
VorixLabel* caption(QWidget* parent)
{
    auto* label = new VorixLabel(QString(), VorixFont::system(11), ColorRole::textSubtle, parent);
    label->setWordWrap(true);
    return label;
}

VorixLabel* rowLabel(QWidget* parent)
{
    auto* label = new VorixLabel(QString(), VorixFont::system(13), ColorRole::text, parent);
    label->setFixedWidth(labelColumnWidth);
    return label;
}

VorixLabel* editorTitle(QWidget* parent)
{
    return new VorixLabel(
        QString(), VorixFont::system(12, QFont::DemiBold), ColorRole::textMuted, parent);
}

// A monospaced box for several lines of text. Its height may grow to one and a half times the
// minimum: 60 gives 60 * 3 / 2 = 90. Longer content scrolls inside the box.
PlainTextField* editor(const QString& objectName, int minimumHeight, QWidget* parent)
{
    auto* edit = new PlainTextField(parent);
    edit->setObjectName(objectName);
    edit->setFont(VorixFont::monospaced(13));
    edit->setMinimumHeight(minimumHeight);
    edit->setMaximumHeight(minimumHeight * 3 / 2);
    // Tab moves on to the next control instead of typing a tab character, so the keyboard can
    // leave the box.
    edit->setTabChangesFocus(true);
    // Long entries scroll sideways, so a line on screen is always a line of the text.
    edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    return edit;
}

QLineEdit* field(const QString& objectName, QWidget* parent)
{
    auto* edit = new VorixLineField(parent);
    edit->setObjectName(objectName);
    edit->setFont(VorixFont::system(13));
    // Keeps input methods from capitalising or completing identifiers, commands and URLs, where a
    // changed letter changes the meaning.
    edit->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    return edit;
}

// Stacks the widgets from top to bottom in the order given. Adding them to the layout makes them
// children of the container, so showing or hiding the container does the same to the whole group.
QWidget* column(std::initializer_list<QWidget*> widgets, QWidget* parent, int spacing = 4)
{
    auto* container = new QWidget(parent);
    auto* layout = new QVBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget* widget : widgets)
        layout->addWidget(widget);
    return container;
}

} // namespace

// The order of the calls matters: m_form is ready before build() reads it, and the text methods
// dereference widgets that exist only after build().
MCPServerEditSheet::MCPServerEditSheet(std::optional<MCPServerConfig> editing, QWidget* parent)
    : VorixSheet(QString(), parent)
    , m_form(editing ? MCPServerForm::editing(*editing) : MCPServerForm::forNewServer())
{
    setObjectName(QStringLiteral("mcpServerEditSheet"));
    setMinimumSize(680, 520);
    build();
    updateTexts();
    updateTransport();
}

// Runs once, from the constructor. It gives the inputs their values from m_form first and connects
// their signals last, so filling the form does not write back to it.
void MCPServerEditSheet::build()
{
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("mcpServerForm"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A steady viewport width: a bar that comes and goes re-wraps the help texts under it.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Created without a parent because scroll->setWidget() below takes ownership of it.
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    auto* grid = new QGridLayout(content);
    grid->setContentsMargins(0, 4, 8, 4);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(8);
    grid->setColumnStretch(1, 1);
    // The next free grid row. A label is added at the current row and the field beside it advances
    // the count, so the server ID pair takes row 0, its help row 1 and the display name row 2.
    int row = 0;

    // Identity.
    m_serverIDLabel = rowLabel(content);
    m_serverID = field(QStringLiteral("serverID"), content);
    m_serverID->setText(m_form.serverID);
    // An existing server keeps its identifier: the backend addresses it by that.
    m_serverID->setEnabled(!m_form.isEditing());
    grid->addWidget(m_serverIDLabel, row, 0);
    grid->addWidget(m_serverID, row++, 1);
    m_serverIDHelp = caption(content);
    grid->addWidget(m_serverIDHelp, row++, 1);
    m_displayNameLabel = rowLabel(content);
    m_displayName = field(QStringLiteral("displayName"), content);
    m_displayName->setText(m_form.displayName);
    grid->addWidget(m_displayNameLabel, row, 0);
    grid->addWidget(m_displayName, row++, 1);

    // Transport.
    m_transportLabel = rowLabel(content);
    m_transportHolder = new QWidget(content);
    auto* transportLayout = new QHBoxLayout(m_transportHolder);
    transportLayout->setContentsMargins(0, 0, 0, 0);
    // This stretch stays at the end of the row. updateTexts() inserts the selector in front of it,
    // which keeps the selector at the left at its own width.
    transportLayout->addStretch(1);
    grid->addWidget(m_transportLabel, row, 0);
    grid->addWidget(m_transportHolder, row++, 1);
    m_transportHelp = caption(content);
    grid->addWidget(m_transportHelp, row++, 1);

    // Command or URL.
    m_commandLabel = rowLabel(content);
    m_commandOrURL = field(QStringLiteral("commandOrURL"), content);
    m_commandOrURL->setText(m_form.commandOrURL);
    grid->addWidget(m_commandLabel, row, 0);
    grid->addWidget(m_commandOrURL, row++, 1);
    m_commandHelp = caption(content);
    grid->addWidget(m_commandHelp, row++, 1);

    // The editors of each transport.
    m_argsTitle = editorTitle(content);
    m_args = editor(QStringLiteral("args"), editorMinimumHeight, content);
    m_args->setText(m_form.argsText);
    m_envTitle = editorTitle(content);
    m_env = editor(QStringLiteral("env"), editorMinimumHeight, content);
    m_env->setText(m_form.envText);
    m_envHelp = caption(content);
    // Both groups of editors are always built, each in its own grid row. updateTransport() shows
    // one and hides the other, so switching transports loses no text.
    m_stdioEditors = column({ m_argsTitle, m_args, m_envTitle, m_env, m_envHelp }, content);
    grid->addWidget(m_stdioEditors, row++, 0, 1, 2);
    m_headersTitle = editorTitle(content);
    m_headers = editor(QStringLiteral("headers"), editorMinimumHeight, content);
    m_headers->setText(m_form.headersText);
    m_headersHelp = caption(content);
    m_httpEditors = column({ m_headersTitle, m_headers, m_headersHelp }, content);
    grid->addWidget(m_httpEditors, row++, 0, 1, 2);

    // Safety and switch.
    m_safetyLabel = rowLabel(content);
    m_safety = new QComboBox(content);
    m_safety->setObjectName(QStringLiteral("safety"));
    m_safety->setFont(VorixFont::system(13));
    m_safety->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // The item data is the value stored in the form, and the visible text is filled in by
    // updateTexts(). That method labels the items by position, so this order must match its
    // safetyKeys.
    for (const char* value : { "", "safe", "cautious", "dangerous" })
        m_safety->addItem(QString(), QString::fromLatin1(value));
    // A level the backend knows and this form does not stays selected as it is, so an edit does
    // not quietly reset it.
    if (m_form.safetyLevelOverride.size() && m_safety->findData(m_form.safetyLevelOverride) < 0)
        m_safety->addItem(m_form.safetyLevelOverride, m_form.safetyLevelOverride);
    // findData() gives -1 for a value that is not listed, which would leave the box with no
    // selection; std::max turns that into the first item. A level such as "custom" was added just
    // above at index 4 and is found there.
    m_safety->setCurrentIndex(std::max(0, m_safety->findData(m_form.safetyLevelOverride)));
    m_enabled = new VorixSwitch(content);
    m_enabled->setObjectName(QStringLiteral("enabled"));
    m_enabled->setChecked(m_form.enabled);
    m_enabledLabel = new VorixLabel(QString(), VorixFont::system(13), ColorRole::text, content);
    m_enabledLabel->setBuddy(m_enabled);
    // A layout, not a widget, holds the row: its controls stay children of the form beside
    // their labels, which is how Qt finds the label that names a combo box or switch.
    auto* safetyLayout = new QHBoxLayout;
    safetyLayout->setContentsMargins(0, 0, 0, 0);
    safetyLayout->setSpacing(16);
    safetyLayout->addWidget(m_safety);
    safetyLayout->addWidget(m_enabled);
    // Takes 8 back from the row's spacing of 16, so the switch sits closer to its own label than
    // to the combo box.
    safetyLayout->addSpacing(-8);
    safetyLayout->addWidget(m_enabledLabel);
    safetyLayout->addStretch(1);
    grid->addWidget(m_safetyLabel, row, 0);
    m_safetyLabel->setBuddy(m_safety);
    grid->addLayout(safetyLayout, row++, 1);

    // Notes.
    m_notesTitle = editorTitle(content);
    m_notes = new PlainTextField(content);
    m_notes->setObjectName(QStringLiteral("notes"));
    m_notes->setFont(VorixFont::system(13));
    m_notes->setTabChangesFocus(true);
    m_notes->setText(m_form.notes);
    // Measured after setFont(), since the height depends on the font. The box holds about two to
    // four lines: a line spacing of 16 gives a minimum of 44 and a maximum of 76.
    const int line = m_notes->fontMetrics().lineSpacing();
    m_notes->setMinimumHeight(2 * line + 12);
    m_notes->setMaximumHeight(4 * line + 12);
    grid->addWidget(column({ m_notesTitle, m_notes }, content), row++, 0, 1, 2);

    // What the form keeps without showing a field for it.
    m_vaultToken = caption(content);
    m_vaultToken->setObjectName(QStringLiteral("vaultToken"));
    // Visible only when the edited configuration carries a vault token reference. updateTexts()
    // fills in the text under the same condition.
    m_vaultToken->setVisible(m_form.original && m_form.original->vaultTokenRef);
    grid->addWidget(m_vaultToken, row++, 0, 1, 2);
    // At this point row is one past the last used row. That empty row takes the spare height, so
    // the rows above stay together at the top.
    grid->setRowStretch(row, 1);

    scroll->setWidget(content);
    // The form sits on the sheet's own surface (setWidget turns the fill on).
    content->setAutoFillBackground(false);
    addRow(scroll);

    m_cancel = addSecondaryButton(QString());
    m_cancel->setObjectName(QStringLiteral("cancel"));
    connect(m_cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    m_save = addPrimaryButton(QString());
    m_save->setObjectName(QStringLiteral("save"));
    // Saving does not close the sheet here; the owner decides that once it has handled
    // saveRequested.
    connect(m_save, &QAbstractButton::clicked, this, &MCPServerEditSheet::save);

    // From here on each edit goes straight into m_form. An input added to the form needs such a
    // connection too, or save() would not see what was typed in it.
    connect(m_serverID, &QLineEdit::textChanged, this,
        [this](const QString& t) { m_form.serverID = t; });
    connect(m_displayName, &QLineEdit::textChanged, this,
        [this](const QString& t) { m_form.displayName = t; });
    connect(m_commandOrURL, &QLineEdit::textChanged, this,
        [this](const QString& t) { m_form.commandOrURL = t; });
    // The text editors' textChanged signal carries no text, unlike that of the line fields, so the
    // handler reads it from the widget.
    connect(m_args, &QPlainTextEdit::textChanged, this,
        [this] { m_form.argsText = PlainTextField::textOf(m_args); });
    connect(m_env, &QPlainTextEdit::textChanged, this,
        [this] { m_form.envText = PlainTextField::textOf(m_env); });
    connect(m_headers, &QPlainTextEdit::textChanged, this,
        [this] { m_form.headersText = PlainTextField::textOf(m_headers); });
    connect(m_notes, &QPlainTextEdit::textChanged, this,
        [this] { m_form.notes = PlainTextField::textOf(m_notes); });
    // activated comes only from a choice by the user, not from setCurrentIndex() or a relabelling,
    // so a program change never overwrites the stored level.
    connect(m_safety, &QComboBox::activated, this,
        [this](int index) { m_form.safetyLevelOverride = m_safety->itemData(index).toString(); });
    connect(m_enabled, &QAbstractButton::toggled, this, [this](bool on) { m_form.enabled = on; });
}

// Runs at construction and on each language change. It touches labels, placeholders and accessible
// names but no typed value, so it may run at any time after build().
void MCPServerEditSheet::updateTexts()
{
    const bool editing = m_form.isEditing();
    setTitle(VorixL10n::text(editing ? Key::mcpEditTitleEdit : Key::mcpEditTitleAdd));
    m_serverIDLabel->setText(VorixL10n::text(Key::mcpEditServerId));
    m_serverID->setPlaceholderText(VorixL10n::text(Key::mcpEditServerIdPlaceholder));
    m_serverIDHelp->setText(VorixL10n::text(Key::mcpEditServerIdHelp));
    m_displayNameLabel->setText(VorixL10n::text(Key::mcpEditDisplayName));
    m_displayName->setPlaceholderText(VorixL10n::text(Key::mcpEditDisplayNamePlaceholder));
    m_transportLabel->setText(VorixL10n::text(Key::mcpEditTransport));
    m_transportHelp->setText(VorixL10n::text(Key::mcpEditTransportHelp));
    // The user's own transport, if the backend knows one more, stays selectable as it is.
    QList<VorixSegmentedSelector::Option> options {
        { QString::fromUtf16(MCPTransport::stdio), VorixL10n::text(Key::mcpEditTransportStdio) },
        { QString::fromUtf16(MCPTransport::streamableHTTP),
            VorixL10n::text(Key::mcpEditTransportStreamableHttp) },
        { QString::fromUtf16(MCPTransport::httpSSE),
            VorixL10n::text(Key::mcpEditTransportHttpSse) },
    };
    // The selector gets its labels when it is created, so new texts mean a new selector. The
    // choice survives because m_form.transport holds it. The first call deletes a null pointer,
    // which does nothing, and a later one also removes the old selector from the layout.
    delete m_transport;
    m_transport = new VorixSegmentedSelector(
        options, m_form.transport, VorixSegmentStyle::capsulePill, m_transportHolder);
    m_transport->setObjectName(QStringLiteral("transport"));
    // The cast holds because build() gave the holder a QHBoxLayout. Index 0 puts the selector
    // before the stretch; appending it would push it to the right edge.
    static_cast<QHBoxLayout*>(m_transportHolder->layout())->insertWidget(0, m_transport);
    // The grid keeps the holder's old size until told.
    m_transportHolder->updateGeometry();
    connect(
        m_transport, &VorixSegmentedSelector::optionSelected, this, [this](const QVariant& value) {
            // Stored first, because updateTransport() reads the transport from m_form and would
            // otherwise show the fields of the previous choice.
            m_form.transport = value.toString();
            m_transport->setSelection(value);
            updateTransport();
        });
    m_argsTitle->setText(VorixL10n::text(Key::mcpEditArgs));
    m_envTitle->setText(VorixL10n::text(Key::mcpEditEnv));
    m_envHelp->setText(
        VorixL10n::text(Key::mcpEditEnvHelp, { { u"reference", vaultReferenceExample } }));
    m_headersTitle->setText(VorixL10n::text(Key::mcpEditHeaders));
    m_headersHelp->setText(
        VorixL10n::text(Key::mcpEditHeadersHelp, { { u"reference", headerReferenceExample } }));
    m_safetyLabel->setText(VorixL10n::text(Key::mcpEditSafety));
    const Key safetyKeys[] = { Key::mcpEditSafetyDefault, Key::mcpEditSafetySafe,
        Key::mcpEditSafetyCautious, Key::mcpEditSafetyDangerous };
    // Relabels only the four fixed levels. An unknown level that build() added at index 4 keeps
    // its raw value as its label.
    for (int i = 0; i < 4; ++i)
        m_safety->setItemText(i, VorixL10n::text(safetyKeys[i]));
    m_enabledLabel->setText(VorixL10n::text(Key::mcpEditEnabled));
    m_enabled->setAccessibleName(m_enabledLabel->text());
    m_notesTitle->setText(VorixL10n::text(Key::mcpEditNotes));
    m_notes->setPlaceholderText(VorixL10n::text(Key::mcpEditNotesPlaceholder));
    if (m_form.original && m_form.original->vaultTokenRef) {
        m_vaultToken->setText(VorixL10n::text(
            Key::mcpEditVaultToken, { { u"ref", *m_form.original->vaultTokenRef } }));
    }
    m_cancel->setText(VorixL10n::text(Key::commonCancel));
    m_save->setText(VorixL10n::text(Key::commonSave));
    using VorixAccessibleText::nameField;
    // Comes after the labels have their new texts. The command field is absent here because its
    // label depends on the transport, so updateTransport() names it.
    nameField(m_serverID, m_serverIDLabel);
    nameField(m_displayName, m_displayNameLabel);
    nameField(m_args, m_argsTitle);
    nameField(m_env, m_envTitle);
    nameField(m_headers, m_headersTitle);
    nameField(m_safety, m_safetyLabel);
    nameField(m_notes, m_notesTitle);
    // The command or URL row has no text from this method, so a language change must reach it
    // through this call.
    updateTransport();
}

// Every transport other than stdio gets the URL wording and the headers editor. Command and URL
// share one field, so a switch changes its label, placeholder and help while the typed text stays.
void MCPServerEditSheet::updateTransport()
{
    const bool stdio = m_form.isStdio();
    m_stdioEditors->setVisible(stdio);
    m_httpEditors->setVisible(!stdio);
    m_commandLabel->setText(VorixL10n::text(stdio ? Key::mcpEditCommand : Key::mcpEditUrl));
    m_commandOrURL->setPlaceholderText(
        VorixL10n::text(stdio ? Key::mcpEditCommandPlaceholder : Key::mcpEditUrlPlaceholder));
    m_commandHelp->setText(VorixL10n::text(stdio ? Key::mcpEditCommandHelp : Key::mcpEditUrlHelp));
    VorixAccessibleText::nameField(m_commandOrURL, m_commandLabel);
}

void MCPServerEditSheet::changeEvent(QEvent* event)
{
    // The texts are renewed before the base class sees the event, and the base class still
    // receives events of every type.
    if (event->type() == QEvent::LanguageChange)
        updateTexts();
    VorixSheet::changeEvent(event);
}

// Static, so a problem can be put into words without an open sheet. There is no default case,
// which lets a compiler warn when a new Kind has no text here; a value outside the enum gives an
// empty string.
QString MCPServerEditSheet::problemText(const MCPServerForm::Problem& problem)
{
    using Kind = MCPServerForm::Problem::Kind;
    switch (problem.kind) {
    case Kind::invalidServerID:
        return VorixL10n::text(Key::mcpEditErrorServerId);
    case Kind::displayNameRequired:
        return VorixL10n::text(Key::mcpEditErrorDisplayName);
    case Kind::commandRequired:
        return VorixL10n::text(Key::mcpEditErrorCommand);
    case Kind::urlRequired:
        return VorixL10n::text(Key::mcpEditErrorUrl);
    case Kind::urlNotSecure:
        return VorixL10n::text(Key::mcpEditErrorHttps);
    case Kind::literalSecret:
        // The only problem that names its entry: a subject of "API_KEY" appears in the message
        // together with an example of the reference to use instead.
        return VorixL10n::text(Key::mcpEditErrorLiteralSecret,
            { { u"name", problem.subject }, { u"reference", vaultReferenceExample } });
    }
    return {};
}

void MCPServerEditSheet::save()
{
    // A problem ends the attempt before a configuration is built, so the owner never hears of a
    // refused form.
    if (const auto problem = m_form.validate()) {
        setError(problemText(*problem), Key::mcpEditErrorTitle);
        return;
    }
    if (const auto config = m_form.buildConfig()) {
        // Clears the message of an earlier attempt before the signal goes out. In the other order,
        // an error that the owner sets while handling the signal would be wiped at once.
        setError(std::nullopt);
        Q_EMIT saveRequested(*config);
    }
}
