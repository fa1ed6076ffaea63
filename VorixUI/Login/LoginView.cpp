/*
 * Builds the login screen and keeps it in step with a LoginFormState and the state of an
 * AuthController. The constructor creates the widgets, sets their texts and runs a first refresh;
 * the first show then copies the controller's e-mail and backend URL into the form. Typing, mode
 * switches and toggles change m_form and then lead to refresh, which rewrites the widgets from
 * form and controller together. Submitting starts a detached coroutine on the controller, whose
 * stateChanged signal leads back to refresh. The small widget classes at the top paint themselves
 * and hold no form data.
 */
#include "LoginView.h"

#include "Core/Auth/AuthController.h"
#include "Core/Auth/AuthErrorMapping.h"
#include "Core/Auth/VorixBaseURL.h"
#include "Core/L10n/VorixL10n.h"
#include "Support/AsyncKit.h"
#include "Support/BundleInfo.h"
#include "VorixUI/Controls/VorixAccessibleElement.h"
#include "VorixUI/Controls/VorixFieldFrame.h"
#include "VorixUI/Controls/VorixFocusRing.h"
#include "VorixUI/Controls/VorixLabel.h"
#include "VorixUI/Controls/VorixLineField.h"
#include "VorixUI/Controls/VorixPrimaryButton.h"
#include "VorixUI/Controls/VorixStateNotice.h"
#include "VorixUI/Controls/VorixSurface.h"
#include "VorixUI/Controls/VorixSymbolView.h"
#include "VorixUI/Theme/VorixFont.h"
#include "VorixUI/Theme/VorixTheme.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

using VorixL10n::Key;
using Role = VorixTheme::ColorRole;
using Mode = LoginFormState::Mode;

namespace {

QString l10n(Key key) { return VorixL10n::text(key); }

// A rounded rectangle filled with one role and outlined with another, behind its children.
class RoundedPanel : public QWidget
{
public:
    RoundedPanel(Role fill, std::optional<Role> stroke, qreal radius, QWidget* parent = nullptr)
        : QWidget(parent)
        , m_fill(fill)
        , m_stroke(stroke)
        , m_radius(radius)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset puts the 1-pixel outline on pixel centres and keeps it inside the
        // widget. A panel 56 wide is drawn from 0.5 to 55.5; without the inset, half of the line
        // would be clipped at the edges.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        // Colours are looked up by role at each paint and not stored, so a repaint picks up
        // whatever the theme returns at that moment.
        painter.setPen(m_stroke ? QPen(VorixTheme::color(*m_stroke), 1) : Qt::NoPen);
        painter.setBrush(VorixTheme::color(m_fill));
        painter.drawRoundedRect(box, m_radius, m_radius);
    }

private:
    Role m_fill;
    // Without a value the panel is filled but gets no outline, as for the brand mark.
    std::optional<Role> m_stroke;
    qreal m_radius;
};

// The frame of one input row: the shared field frame, with the focus ring while its input has the
// focus; a click anywhere in it (the symbol, the padding) focuses the input.
class InputFrame : public QWidget
{
public:
    explicit InputFrame(QWidget* parent = nullptr)
        : QWidget(parent)
    {
    }

    // Must be called once the input exists. Until then the frame paints as unfocused, because
    // paintEvent checks the pointer first.
    void setInput(QLineEdit* input)
    {
        m_input = input;
        VorixFocusRing::bindField(this, input);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        VorixFieldFrame::paint(painter, rect(), m_input && m_input->hasFocus());
    }

private:
    // A QPointer, so it turns null if the input is destroyed before the frame and a late paint
    // does not touch a dead widget.
    QPointer<QLineEdit> m_input;
};

// A plain button drawn as its text (and optional leading symbol) only.
class PlainButton : public QAbstractButton
{
public:
    PlainButton(QFont font, Role role, QWidget* parent = nullptr)
        : QAbstractButton(parent)
        , m_role(role)
    {
        setFont(font);
        setCursor(Qt::PointingHandCursor);
        // Tab focus only: a mouse click on the button does not take the keyboard focus away from
        // the field the user is typing in.
        setFocusPolicy(Qt::TabFocus);
    }

    // Measures the button's own text and adds a small margin: text 80 wide and 15 high gives 82 by
    // 19. Child widgets placed inside the button do not count here.
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        return { metrics.horizontalAdvance(QAbstractButton::text()) + 2, metrics.height() + 4 };
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setFont(font());
        QColor color = VorixTheme::color(m_role);
        // While pressed, the text keeps 70 percent of its colour's own alpha, so a role that is
        // already translucent fades in proportion.
        if (isDown())
            color.setAlphaF(color.alphaF() * 0.7);
        painter.setPen(color);
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, QAbstractButton::text());
        if (VorixFocusRing::showsFor(this))
            VorixFocusRing::paint(painter, QRectF(rect()), 4);
    }

private:
    Role m_role;
};

// One of the two mode buttons: a capsule in `accent` when selected, bare text otherwise. The
// pair switches the card between two pages, so each reads as a page tab, selected while shown.
class ModeButton : public QAbstractButton
{
public:
    explicit ModeButton(QWidget* parent = nullptr)
        : QAbstractButton(parent)
    {
        VorixAccessibleElement::installButton(this, QAccessible::PageTab);
        // Checkable, so a click flips the checked state by itself before clicked is emitted. The
        // view sets both buttons again in refresh, which is what keeps exactly one of them
        // selected.
        setCheckable(true);
        setAutoExclusive(false);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(30);
    }

    QSize sizeHint() const override
    {
        // Always measured in the demi-bold face, even though the unselected button paints in the
        // normal one. The width therefore stays the same when the selection moves. The 24 extra
        // pixels leave 12 on each side of the text.
        const QFontMetrics metrics(VorixFont::system(13, QFont::DemiBold));
        return { metrics.horizontalAdvance(text()) + 24, 30 };
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (isChecked()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(VorixTheme::color(Role::accent));
            // A radius of half the height makes the ends full semicircles: 15 at the fixed height
            // of 30. The focus ring below uses the same radius to follow the capsule.
            painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        }
        painter.setFont(VorixFont::system(13, isChecked() ? QFont::DemiBold : QFont::Normal));
        painter.setPen(VorixTheme::color(isChecked() ? Role::onAccent : Role::textMuted));
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
        if (VorixFocusRing::showsFor(this))
            VorixFocusRing::paint(painter, QRectF(rect()), height() / 2.0, isChecked());
    }
};

// The three bars of the password strength meter.
class StrengthBars : public QWidget
{
public:
    explicit StrengthBars(QWidget* parent = nullptr)
        : QWidget(parent)
    {
        setFixedHeight(4);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    // Fills the first `filled` bars from the left with `role`; the rest keep the raised surface
    // colour. 0 leaves all three unfilled, and 3 or more fills them all.
    void setLevel(int filled, Role role)
    {
        m_filled = filled;
        m_role = role;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const qreal gap = 4;
        // Three equal bars share what two gaps leave. At a width of 158 each bar is (158 - 8) / 3
        // = 50 wide, and they start at 0, 54 and 108. The local width hides the widget's width(),
        // hence the explicit this.
        const qreal width = (this->width() - 2 * gap) / 3.0;
        for (int i = 0; i < 3; ++i) {
            painter.setBrush(VorixTheme::color(i < m_filled ? m_role : Role::surfaceRaised));
            painter.drawRoundedRect(QRectF(i * (width + gap), 0, width, height()), 2, 2);
        }
    }

private:
    int m_filled = 0;
    Role m_role = Role::surfaceRaised;
};

// A square symbol button (the password reveal).
class SymbolButton : public QAbstractButton
{
public:
    explicit SymbolButton(QWidget* parent = nullptr)
        : QAbstractButton(parent)
    {
        setFixedSize(32, 36);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
    }

    void setSymbol(const QString& name)
    {
        m_symbol = name;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        VorixSymbols::paint(&painter, QRectF(rect()), m_symbol, VorixSymbols::boxSize(14),
            VorixTheme::color(Role::textMuted));
        // The ring is inset from the button's edges: for the fixed 32 by 36 size it covers 26 by
        // 28, starting at (2, 4).
        if (VorixFocusRing::showsFor(this))
            VorixFocusRing::paint(painter, QRectF(rect()).adjusted(2, 4, -4, -4), 6);
    }

private:
    QString m_symbol;
};

// A free coroutine that takes its arguments by value, so they live in the coroutine's own frame
// for as long as the request runs. It touches nothing of the view, which may be gone before the
// request ends. The QPointer covers a controller destroyed before the coroutine starts; in that
// case nothing is sent.
QCoro::Task<void> runSubmission(
    QPointer<AuthController> auth, QString email, QString password, bool registering)
{
    if (!auth)
        co_return;
    if (registering)
        co_await auth->registerAccount(email, password);
    else
        co_await auth->signIn(email, password);
}

} // namespace

// One labelled input of the card: label, the input row, and an issue or hint line below.
struct LoginView::FieldRow
{
    // Holds the label, the frame and the note, so hiding it removes the whole row from the layout.
    // The confirmation row is switched this way.
    QWidget* container = nullptr;
    VorixLabel* label = nullptr;
    QLineEdit* input = nullptr;
    // Shows an issue or, failing that, a hint. refresh hides it when there is neither, so it takes
    // no space.
    VorixLabel* note = nullptr;
};

// The order matters: updateTexts and refresh use widgets that build creates, without checking them
// for null. The controller is held in a QPointer and is not owned. It may be null, in which case
// the screen is built but refresh and submit do nothing.
LoginView::LoginView(AuthController* auth, AccessoryFactory accessory, QWidget* parent)
    : QWidget(parent)
    , m_auth(auth)
    , m_accessoryFactory(std::move(accessory))
{
    build();
    updateTexts();
    refresh();
    // Connected with the view as receiver, so Qt drops the connection when the view is destroyed.
    if (m_auth)
        connect(m_auth, &AuthController::stateChanged, this, &LoginView::refresh);
}

// Defined here and not in the header because m_fieldRows holds unique_ptrs to FieldRow, which is
// only declared there. Deleting them needs the complete type.
LoginView::~LoginView() = default;

// Creates one row, adds it to `into` and wires its input to the form. `secure` hides the typed
// text at first. The returned pointer is owned by m_fieldRows and stays valid as long as the view.
LoginView::FieldRow* LoginView::makeField(
    Field field, const QString& symbol, bool secure, QBoxLayout* into)
{
    // Each row is allocated on its own, so the raw pointers kept in m_email and the others stay
    // valid when the vector grows and moves its elements.
    auto* row = m_fieldRows.emplace_back(std::make_unique<FieldRow>()).get();
    // Created without a parent, like the widgets below. They get one when their layout is attached
    // to a widget, which for the card's fields happens later in build.
    row->container = new QWidget;
    auto* column = new QVBoxLayout(row->container);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    row->label = new VorixLabel(QString(), VorixFont::system(12, QFont::Medium), Role::text);
    column->addWidget(row->label);

    auto* box = new InputFrame;
    box->setObjectName(QStringLiteral("inputFrame"));
    box->setFixedHeight(36);
    auto* boxLayout = new QHBoxLayout(box);
    boxLayout->setContentsMargins(12, 0, secure ? 0 : 12, 0);
    boxLayout->setSpacing(8);
    auto* icon = new VorixSymbolView(symbol, 12, Role::textSubtle);
    icon->setFrameSize(QSize(16, 16));
    boxLayout->addWidget(icon);
    row->input = new VorixLineField;
    row->input->setFrame(false);
    row->input->setFont(VorixFont::system(13));
    QPalette inputPalette = row->input->palette();
    inputPalette.setColor(QPalette::Base, Qt::transparent);
    inputPalette.setColor(QPalette::Text, VorixTheme::color(Role::text));
    inputPalette.setColor(QPalette::PlaceholderText, VorixTheme::color(Role::textSubtle));
    row->input->setPalette(inputPalette);
    // Turns off the native focus ring on macOS, since the frame around the input already shows the
    // focus.
    row->input->setAttribute(Qt::WA_MacShowFocusRect, false);
    // Passwords start hidden. The plain fields hold an e-mail address or a URL, where automatic
    // capitals and word prediction would only get in the way.
    if (secure)
        row->input->setEchoMode(QLineEdit::Password);
    else
        row->input->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    boxLayout->addWidget(row->input, 1);
    box->setInput(row->input);
    // Only the main password row gets a reveal button. It flips one flag in the form, and refresh
    // applies that flag to both password fields, so they are shown and hidden together.
    if (field == Field::password) {
        auto* reveal = new SymbolButton;
        reveal->setObjectName(QStringLiteral("revealPassword"));
        connect(reveal, &QAbstractButton::clicked, this, [this] {
            m_form.isPasswordVisible = !m_form.isPasswordVisible;
            refresh();
        });
        m_reveal = reveal;
        boxLayout->addWidget(reveal);
    }
    column->addWidget(box);

    row->note = new VorixLabel(QString(), VorixFont::system(11), Role::textSubtle);
    row->note->setWordWrap(true);
    column->addWidget(row->note);
    into->addWidget(row->container);

    connect(row->input, &QLineEdit::returnPressed, this, [this, field] { returnPressed(field); });
    // textChanged also fires when code sets or clears the text, unlike textEdited. Seeding and
    // switchMode rely on this: their changes to an input reach m_form by the same path as typing.
    connect(row->input, &QLineEdit::textChanged, this, [this, field](const QString& value) {
        switch (field) {
        case Field::email:
            m_form.email = value;
            break;
        case Field::password:
            m_form.password = value;
            break;
        case Field::confirmPassword:
            m_form.confirmPassword = value;
            break;
        // Returns and does not break, because setFormBaseURL also tells the controller and runs
        // refresh itself.
        case Field::baseURL:
            setFormBaseURL(value);
            return;
        }
        refresh();
    });
    return row;
}

// Creates the whole widget tree once, mostly with empty texts that updateTexts and refresh fill in
// later. No input gets text here: that would emit textChanged and run refresh while some widgets
// are still null.
void LoginView::build()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* surface = new VorixSurface(Role::bg);
    outer->addWidget(surface);

    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // The page grows with the viewport, which gives the stretches at its top and bottom room to
    // centre the content. In a window that is too low they shrink to nothing and the page scrolls.
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    // The fields inside scroll the page into view as they take the focus: the page itself is
    // no Tab stop.
    scroll->setFocusPolicy(Qt::NoFocus);
    surface->setContent(scroll);

    auto* page = new QWidget;
    page->setAutoFillBackground(false);
    scroll->setWidget(page);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(20, 0, 20, 0);
    column->setSpacing(0);
    column->addStretch(1);
    column->addSpacing(32);

    // The brand hero.
    m_hero = new QWidget;
    auto* hero = new QVBoxLayout(m_hero);
    hero->setContentsMargins(0, 0, 0, 20);
    hero->setSpacing(8);
    auto* mark = new RoundedPanel(Role::accentMuted, std::nullopt, 14);
    mark->setFixedSize(56, 56);
    auto* markLayout = new QVBoxLayout(mark);
    markLayout->setContentsMargins(0, 0, 0, 0);
    auto* markSymbol
        = new VorixSymbolView(QStringLiteral("circle.hexagongrid.fill"), 28, Role::accent);
    markSymbol->setWeight(VorixSymbols::Weight::semibold);
    markLayout->addWidget(markSymbol, 0, Qt::AlignCenter);
    hero->addWidget(mark, 0, Qt::AlignHCenter);
    auto* name = new VorixLabel(
        QStringLiteral("Vorix"), VorixFont::system(28, QFont::DemiBold), Role::text);
    hero->addWidget(name, 0, Qt::AlignHCenter);
    m_tagline = new VorixLabel(QString(), VorixFont::system(13), Role::textMuted);
    hero->addWidget(m_tagline, 0, Qt::AlignHCenter);
    // Presents the mark, the name and the tagline to assistive technology as one piece of static
    // text. Its accessible name is set in updateTexts.
    VorixAccessibleElement::install(m_hero, QAccessible::StaticText);
    column->addWidget(m_hero);

    // The card.
    auto* card = new RoundedPanel(Role::bgElevated, Role::border, 14);
    card->setMaximumWidth(480);
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_cardLayout = new QVBoxLayout(card);
    m_cardLayout->setContentsMargins(20, 20, 20, 20);
    m_cardLayout->setSpacing(20);

    auto* modes = new QHBoxLayout;
    modes->setSpacing(12);
    m_modeSignIn = new ModeButton;
    m_modeSignIn->setObjectName(QStringLiteral("modeSignIn"));
    m_modeSignUp = new ModeButton;
    m_modeSignUp->setObjectName(QStringLiteral("modeSignUp"));
    connect(m_modeSignIn, &QAbstractButton::clicked, this, [this] { switchMode(Mode::signIn); });
    connect(m_modeSignUp, &QAbstractButton::clicked, this, [this] { switchMode(Mode::signUp); });
    modes->addWidget(m_modeSignIn);
    modes->addWidget(m_modeSignUp);
    modes->addStretch(1);
    m_cardLayout->addLayout(modes);

    auto* header = new QVBoxLayout;
    header->setSpacing(4);
    m_title = new VorixLabel(QString(), VorixFont::system(20, QFont::DemiBold), Role::text);
    m_subtitle = new VorixLabel(QString(), VorixFont::system(13), Role::textMuted);
    m_subtitle->setWordWrap(true);
    header->addWidget(m_title);
    header->addWidget(m_subtitle);
    m_cardLayout->addLayout(header);

    auto* fields = new QVBoxLayout;
    fields->setSpacing(16);
    m_email = makeField(Field::email, QStringLiteral("envelope"), false, fields);
    m_email->input->setObjectName(QStringLiteral("email"));
    m_email->input->setPlaceholderText(QStringLiteral("you@example.com"));
    m_password = makeField(Field::password, QStringLiteral("lock"), true, fields);
    m_password->input->setObjectName(QStringLiteral("password"));
    m_password->input->setPlaceholderText(QStringLiteral("••••••••"));
    m_confirm = makeField(Field::confirmPassword, QStringLiteral("lock.shield"), true, fields);
    m_confirm->input->setObjectName(QStringLiteral("confirmPassword"));
    m_confirm->input->setPlaceholderText(QStringLiteral("••••••••"));

    m_strengthMeter = new QWidget;
    m_strengthMeter->setObjectName(QStringLiteral("strengthMeter"));
    auto* meter = new QHBoxLayout(m_strengthMeter);
    meter->setContentsMargins(0, 0, 0, 0);
    meter->setSpacing(8);
    // The bars must stay the first item of this layout: refresh fetches them as item 0 and casts
    // the widget to StrengthBars without a check.
    meter->addWidget(new StrengthBars, 1);
    m_strengthText
        = new VorixLabel(QString(), VorixFont::system(11, QFont::Medium), Role::textMuted);
    {
        // Room for the longest strength word, so the bars never squeeze it.
        const QFontMetrics metrics(m_strengthText->font());
        int widest = 0;
        for (const Key key : { Key::authPasswordStrengthWeak, Key::authPasswordStrengthFair,
                 Key::authPasswordStrengthStrong })
            widest = std::max(widest, metrics.horizontalAdvance(l10n(key)));
        m_strengthText->setMinimumWidth(widest + 2);
    }
    meter->addWidget(m_strengthText);
    // Bars and word are read as one element, whose name refresh sets to a sentence with the
    // current strength.
    VorixAccessibleElement::install(m_strengthMeter, QAccessible::StaticText);
    fields->addWidget(m_strengthMeter);
    m_cardLayout->addLayout(fields);

    m_notice = new VorixStateNotice(QString(), QString(), VorixStateNotice::Tone::danger);
    m_notice->setObjectName(QStringLiteral("errorNotice"));
    m_cardLayout->addWidget(m_notice);

    m_submit = new VorixPrimaryButton(QString(), false, true, std::nullopt);
    m_submit->setObjectName(QStringLiteral("submit"));
    m_submit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_submit, &QAbstractButton::clicked, this, &LoginView::submit);
    m_cardLayout->addWidget(m_submit);

    auto* advanced = new QVBoxLayout;
    advanced->setSpacing(12);
    auto* toggle = new PlainButton(VorixFont::system(12, QFont::Medium), Role::textMuted);
    toggle->setObjectName(QStringLiteral("advancedToggle"));
    toggle->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* toggleRow = new QHBoxLayout(toggle);
    toggleRow->setContentsMargins(0, 4, 0, 4);
    toggleRow->setSpacing(6);
    m_advancedChevron = new VorixSymbolView(QStringLiteral("chevron.right"), 11, Role::textMuted);
    m_advancedChevron->setWeight(VorixSymbols::Weight::semibold);
    // The chevron and the label lie on top of the button, so they must let mouse events through.
    // Otherwise a click on them would not reach the button.
    m_advancedChevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_advancedText
        = new VorixLabel(QString(), VorixFont::system(12, QFont::Medium), Role::textMuted);
    m_advancedText->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Inside a button a label would otherwise draw in the button-text colour.
    m_advancedText->setForegroundRole(QPalette::WindowText);
    toggleRow->addWidget(m_advancedChevron);
    toggleRow->addWidget(m_advancedText);
    toggleRow->addStretch(1);
    // The toggle has no text of its own, so its size hint measures an empty string and says
    // nothing about the chevron and label inside it. The minimum height and the expanding width
    // make up for that.
    toggle->setMinimumHeight(24);
    connect(toggle, &QAbstractButton::clicked, this, &LoginView::toggleAdvanced);
    m_advancedToggle = toggle;
    advanced->addWidget(toggle);
    m_advancedBody = new QWidget;
    auto* advancedBody = new QVBoxLayout(m_advancedBody);
    advancedBody->setContentsMargins(0, 0, 0, 0);
    m_baseURL = makeField(Field::baseURL, QStringLiteral("server.rack"), false, advancedBody);
    m_baseURL->input->setObjectName(QStringLiteral("baseURL"));
    m_baseURL->input->setPlaceholderText(QStringLiteral("http://127.0.0.1:18789"));
    advanced->addWidget(m_advancedBody);
    m_cardLayout->addLayout(advanced);

    // As wide as the window allows, up to 480, centred.
    auto* cardRow = new QHBoxLayout;
    cardRow->addStretch(1);
    // The weight of 100 against 1 gives the card nearly all the width until its maximum stops it.
    // With 560 pixels available it takes 480, and the two stretches share the other 80.
    cardRow->addWidget(card, 100);
    cardRow->addStretch(1);
    column->addLayout(cardRow);

    auto* link = new PlainButton(VorixFont::system(12), Role::accent);
    link->setObjectName(QStringLiteral("modeLink"));
    connect(link, &QAbstractButton::clicked, this,
        [this] { switchMode(m_form.mode == Mode::signIn ? Mode::signUp : Mode::signIn); });
    m_modeLink = link;
    column->addSpacing(16);
    column->addWidget(link, 0, Qt::AlignHCenter);
    column->addSpacing(12);
    m_version = new VorixLabel(QString(), VorixFont::system(11), Role::textSubtle);
    m_version->setObjectName(QStringLiteral("version"));
    column->addWidget(m_version, 0, Qt::AlignHCenter);
    column->addSpacing(32);
    column->addStretch(1);

    // Comes last because setTabOrder needs both widgets in the same window, and the inputs only
    // join this view's tree as the layouts above are attached. Each call places the second widget
    // right after the first, so the calls form one chain in the order of the page.
    setTabOrder(m_email->input, m_password->input);
    setTabOrder(m_password->input, m_confirm->input);
    setTabOrder(m_confirm->input, m_submit);
    setTabOrder(m_submit, m_advancedToggle);
    setTabOrder(m_advancedToggle, m_baseURL->input);
}

// Covers each enumerator and has no default label, so a compiler can warn here when a field is
// added. The final return is reached only for a value outside the enum.
QLineEdit* LoginView::input(Field field) const
{
    switch (field) {
    case Field::email:
        return m_email->input;
    case Field::password:
        return m_password->input;
    case Field::confirmPassword:
        return m_confirm->input;
    case Field::baseURL:
        return m_baseURL->input;
    }
    return nullptr;
}

// Seeding waits for the first show, when the view sits in its real window; the check for an
// already focused widget asks that window.
void LoginView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    seedFromState();
}

void LoginView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        updateTexts();
}

// Copies the controller's state into the form and the inputs. Without a controller it returns
// before setting the flag.
void LoginView::seedFromState()
{
    // Once for the life of this screen: coming back into view keeps what the user typed.
    if (m_didSeedFromState || !m_auth)
        return;
    m_didSeedFromState = true;
    const AuthState& state = m_auth->state();
    // The advanced section starts open when the stored URL normalises to nothing, so the field
    // that needs attention is in sight. With a usable URL it starts closed.
    m_form.isAdvancedExpanded = VorixBaseURL::normalize(state.baseURL).isEmpty();
    if (state.email) {
        m_form.email = *state.email;
        m_email->input->setText(*state.email);
    }
    m_baseURL->input->setText(state.baseURL);
    // Setting the text above has normally carried the value into the form already, and this call
    // then returns at once on the equality check.
    setFormBaseURL(state.baseURL);
    refresh();
    // Typing at once goes somewhere: the e-mail field, unless the user already chose a field.
    const QWidget* focused = window()->focusWidget();
    // focusWidget() may name a widget elsewhere in the window, and that does not count as a choice
    // made on this screen. Only a focused widget inside this view keeps the focus.
    if (!focused || !isAncestorOf(focused))
        m_email->input->setFocus(Qt::ActiveWindowFocusReason);
}

// The single path by which a backend URL reaches the form and the controller. An equal value stops
// here, so the controller is not told twice about the same text.
void LoginView::setFormBaseURL(const QString& value)
{
    if (value == m_form.baseURL)
        return;
    // Stored before the controller is told: if that call emits stateChanged at once, the refresh
    // it causes already sees the new value.
    m_form.baseURL = value;
    // Every change reaches the controller as typed, also while it is not acceptable: the
    // controller always signs in against what the field shows.
    if (m_auth)
        m_auth->setBaseURL(value);
    refresh();
}

void LoginView::toggleAdvanced()
{
    m_form.isAdvancedExpanded = !m_form.isAdvancedExpanded;
    refresh();
}

void LoginView::switchMode(Mode mode)
{
    // A click on the button that is already selected has just unchecked it, because it is
    // checkable. The refresh checks it again; returning without it would leave neither mode
    // selected.
    if (mode == m_form.mode) {
        refresh();
        return;
    }
    m_form.mode = mode;
    m_form.confirmPassword.clear();
    // Clears the input as well as the form's copy. If the input held text, this emits textChanged
    // and runs refresh, which is harmless because the mode is already set.
    m_confirm->input->clear();
    // The title, subtitle and link text depend on the mode and are set by updateTexts, not by
    // refresh, so both calls are needed.
    updateTexts();
    refresh();
    m_email->input->setFocus(Qt::OtherFocusReason);
}

// Return walks through the form and submits at its last field. That is the password when signing
// in and the confirmation when registering; the backend URL field submits in both modes.
void LoginView::returnPressed(Field field)
{
    switch (field) {
    case Field::email:
        // With a tab reason a QLineEdit selects its content, so typing replaces what was there,
        // just as after pressing Tab.
        m_password->input->setFocus(Qt::TabFocusReason);
        return;
    case Field::password:
        if (m_form.mode == Mode::signIn)
            submit();
        else
            m_confirm->input->setFocus(Qt::TabFocusReason);
        return;
    case Field::confirmPassword:
    case Field::baseURL:
        submit();
        return;
    }
}

void LoginView::submit()
{
    // Return in a field calls this directly, without going through the button, so the conditions
    // are tested here and not left to the button's look. The loading test keeps a second request
    // from starting while one runs.
    if (!m_auth || m_auth->state().loading || !m_form.canSubmit())
        return;
    // The values are copied now, so later edits to the form do not change a request that is under
    // way. The e-mail goes out normalised, the password exactly as typed.
    const QString email = m_form.normalizedEmail();
    const QString password = m_form.password;
    const bool registering = m_form.mode == Mode::signUp;
    QPointer<AuthController> auth = m_auth;
    // The result is seen through the controller's state; the form keeps its values either way.
    Vorix::startDetached(
        auth,
        [auth, email, password, registering] {
            // A plain lambda that only calls the coroutine. If the lambda were a coroutine itself,
            // its captures would live in the lambda object and could be gone after the first
            // suspension.
            return runSubmission(auth, email, password, registering);
        },
        QStringLiteral("login submit"));
}

// Sets the texts that depend on the language and the mode alone. Those that also depend on input
// or on the controller, such as the submit button and the notes, belong to refresh.
void LoginView::updateTexts()
{
    const bool signUp = m_form.mode == Mode::signUp;
    const QString tagline = l10n(Key::authBrandTagline);
    m_tagline->setText(tagline);
    m_hero->setAccessibleName(
        VorixL10n::text(Key::authBrandAccessibility, { { u"tagline", tagline } }));
    m_modeSignIn->setText(l10n(Key::authModeSignIn));
    m_modeSignUp->setText(l10n(Key::authModeSignUp));
    m_title->setText(l10n(signUp ? Key::authSignUpTitle : Key::authSignInTitle));
    m_subtitle->setText(l10n(signUp ? Key::authSignUpSubtitle : Key::authSignInSubtitle));
    m_email->label->setText(l10n(Key::authEmail));
    m_password->label->setText(l10n(Key::authPassword));
    m_confirm->label->setText(l10n(Key::authConfirmPassword));
    m_baseURL->label->setText(l10n(Key::authBackendUrl));
    // The label stands outside the field's frame, so it cannot name the field as its buddy.
    for (const FieldRow* row : { m_email, m_password, m_confirm, m_baseURL })
        row->input->setAccessibleName(row->label->text());
    m_modeLink->setText(l10n(signUp ? Key::authSwitchToSignIn : Key::authSwitchToSignUp));
    m_modeLink->updateGeometry();
    m_version->setText(versionLine());
    // The width of a mode button follows its text through sizeHint, so the layout has to ask for
    // it again after a change.
    m_modeSignIn->updateGeometry();
    m_modeSignUp->updateGeometry();
}

QString LoginView::versionLine()
{
    // The text carries the brand and a sample version; the version shown is the bundle's own.
    const QString version = Vorix::BundleInfo::main().shortVersionString;
    if (version.isEmpty())
        return l10n(Key::appBrandName);
    // Matches numbers with at least one dotted part, so "1.0" and "1.0.3" match but a lone "3"
    // does not.
    static const QRegularExpression sample(QStringLiteral("\\d+(\\.\\d+)+"));
    QString line = l10n(Key::appBrandVersion);
    const QRegularExpressionMatch match = sample.match(line);
    // Only the first match is replaced: with version "2.3.1", a text "Vorix 1.0" becomes "Vorix
    // 2.3.1". A translation without such a number is shown unchanged.
    if (match.hasMatch())
        line.replace(match.capturedStart(), match.capturedLength(), version);
    return line;
}

// Brings the state-dependent widgets in line with m_form and the controller. It can run any number
// of times, and it does not write the text of an input, so it does not set off textChanged and
// call itself again. Without a controller it leaves the widgets as they are.
void LoginView::refresh()
{
    if (!m_auth)
        return;
    const AuthState& state = m_auth->state();
    const bool signUp = m_form.mode == Mode::signUp;
    const auto issues = m_form.issues();
    using Issue = LoginFormState::FieldIssue;

    m_modeSignIn->setChecked(!signUp);
    m_modeSignUp->setChecked(signUp);

    const auto showNote
        = [](FieldRow* row, bool issue, const QString& issueText, const QString& hint) {
              // An issue takes precedence over the hint, as both share one label. A short password
              // while registering therefore shows the warning in place of the helper text.
              if (issue) {
                  row->note->setText(issueText);
                  row->note->setRole(Role::warning);
                  row->note->setVisible(true);
              } else if (!hint.isEmpty()) {
                  row->note->setText(hint);
                  row->note->setRole(Role::textSubtle);
                  row->note->setVisible(true);
              } else {
                  row->note->setVisible(false);
              }
          };
    showNote(m_email, issues.contains(Issue::emailMalformed), l10n(Key::authInvalidEmail), {});
    showNote(m_password, issues.contains(Issue::passwordTooShort), l10n(Key::authPasswordTooShort),
        signUp ? l10n(Key::authPasswordHelper) : QString());
    showNote(m_confirm, issues.contains(Issue::passwordsDoNotMatch),
        l10n(Key::authPasswordMismatch), {});
    showNote(m_baseURL, issues.contains(Issue::backendUrlInvalid),
        l10n(Key::authPrivateLoopbackRequired), {});
    // A password field's description is the note under it. Without one, Qt would read the
    // placeholder, a row of dots, as the description: it is left blank on purpose.
    for (const FieldRow* row : { m_password, m_confirm }) {
        // Reads the notes set just above, so it must come after them. isHidden() reports the
        // note's own flag; isVisible() would also be false while the view or the confirmation row
        // is not shown, and the text would be lost.
        const QString description = row->note->isHidden() ? QStringLiteral(" ") : row->note->text();
        if (row->input->accessibleDescription() != description)
            row->input->setAccessibleDescription(description);
    }

    const auto echo = m_form.isPasswordVisible ? QLineEdit::Normal : QLineEdit::Password;
    m_password->input->setEchoMode(echo);
    m_confirm->input->setEchoMode(echo);
    static_cast<SymbolButton*>(m_reveal)->setSymbol(
        m_form.isPasswordVisible ? QStringLiteral("eye.slash") : QStringLiteral("eye"));
    m_reveal->setAccessibleName(
        l10n(m_form.isPasswordVisible ? Key::authHidePassword : Key::authShowPassword));
    m_confirm->container->setVisible(signUp);

    // The meter appears only while registering and once a password has been typed. The defaults
    // below stand for a weak password, with one bar; fair raises this to two and strong to three,
    // each with its own colour and word.
    const auto strength = m_form.passwordStrength();
    const bool meterShown = signUp && strength != LoginFormState::PasswordStrength::empty;
    m_strengthMeter->setVisible(meterShown);
    if (meterShown) {
        int filled = 1;
        Role role = Role::danger;
        Key label = Key::authPasswordStrengthWeak;
        if (strength == LoginFormState::PasswordStrength::fair) {
            filled = 2;
            role = Role::warning;
            label = Key::authPasswordStrengthFair;
        } else if (strength == LoginFormState::PasswordStrength::strong) {
            filled = 3;
            role = Role::success;
            label = Key::authPasswordStrengthStrong;
        }
        const QString strengthText = l10n(label);
        static_cast<StrengthBars*>(m_strengthMeter->layout()->itemAt(0)->widget())
            ->setLevel(filled, role);
        m_strengthText->setText(strengthText);
        m_strengthText->setRole(role);
        m_strengthMeter->setAccessibleName(
            VorixL10n::text(Key::authPasswordStrengthLabel, { { u"strength", strengthText } }));
    }

    // An old error disappears while a new attempt is loading and returns only if the controller
    // still holds one afterwards.
    const bool showError = state.lastError && !state.lastError->isEmpty() && !state.loading;
    m_notice->setVisible(showError);
    if (showError) {
        m_notice->setTitle(l10n(signUp ? Key::authErrorGeneric : Key::authSignInFailed));
        m_notice->setDescription(AuthErrorMapping::displayText(*state.lastError));
    }

    m_submit->setText(l10n(signUp ? (state.loading ? Key::authCreating : Key::authCreate)
                                  : (state.loading ? Key::authSigningIn : Key::authSignIn)));
    m_submit->setLoading(state.loading);
    // Greys the button under the same conditions that make submit return early, so the look
    // matches what a press would do.
    m_submit->setDisabledLook(state.loading || !m_form.canSubmit());

    m_advancedChevron->setName(m_form.isAdvancedExpanded ? QStringLiteral("chevron.down")
                                                         : QStringLiteral("chevron.right"));
    m_advancedText->setText(
        l10n(m_form.isAdvancedExpanded ? Key::authAdvancedHide : Key::authAdvancedShow));
    // The accessible name stays the same whether the section is open or closed. The expanded state
    // set next tells the two apart, while the visible label changes its wording.
    m_advancedToggle->setAccessibleName(l10n(Key::authAdvancedShow));
    VorixAccessibleElement::setExpanded(m_advancedToggle, m_form.isAdvancedExpanded);
    m_advancedBody->setVisible(m_form.isAdvancedExpanded);

    // Asks the factory until it returns a widget, then keeps that one. The first request comes
    // from the constructor's refresh, before seedFromState has filled the form. Later edits are
    // not handed over here, since the factory is not called again once it has delivered.
    if (m_accessoryFactory && !m_accessory) {
        m_accessory = m_accessoryFactory(m_form.baseURL, m_form.normalizedEmail(), m_auth);
        if (m_accessory)
            m_cardLayout->addWidget(m_accessory);
    }
}
