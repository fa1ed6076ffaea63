// Every accessibility interface the application installs answers every question of every
// interface it offers (its tree, names, states and places; text with the caret, selections and
// every boundary; actions; values) at every moment of its widget's life: at each event while the
// widget is built, from inside each event Qt hands assistive technology (as Qt's AT-SPI bridge
// asks there and then), after each edit, and at each event while it is destroyed. What is read
// after an edit equals what the same content reads in a widget built afresh. The interfaces are
// enumerated from the sources: a class of them that no life here meets fails the test.
#include "Chat/ChatTestMessages.h"

#include "Core/Chat/ChatTranscriptBuilder.h"
#include "VorixUI/Chat/TranscriptView.h"
#include "VorixUI/Controls/PlainTextField.h"
#include "VorixUI/Controls/VorixAccessibleElement.h"
#include "VorixUI/Controls/VorixSwitch.h"
#include "VorixUI/Controls/VorixToggleRow.h"
#include "VorixUI/Shell/AdaptiveRootShell.h"
#include "VorixUI/Sidebar/SessionEmojiGrid.h"

#include "support/AccessibleEventLog.h"
#include "support/ProjectSources.h"
#include "support/TextFieldViews.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopedValueRollback>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cxxabi.h>

#include <functional>
#include <memory>
#include <typeinfo>

namespace {

using VorixTest::AccessibleEventLog;

// The sources of the application's widgets.
QList<VorixTest::ProjectSource> widgetSources()
{
    return VorixTest::projectSources(
        { QStringLiteral("VorixUI"), QStringLiteral("Shell"), QStringLiteral("App") });
}

// The classes of the sources that derive, themselves or through another of them, from one of
// Qt's accessibility interfaces, each with the classes it derives from.
QHash<QString, QStringList> interfaceClassesInTheSources()
{
    // The lookbehind keeps `enum class` declarations out, whose underlying type would otherwise
    // read as a base. A class without a base list has no colon before its brace, so it does not
    // match. `class A final : public QAccessibleWidget, public B {` gives "A" and "public
    // QAccessibleWidget, public B ".
    static const QRegularExpression declaration(
        QStringLiteral(R"((?<!enum )\bclass\s+(\w+)\s*(?:final\s*)?:\s*([^{;]+)\{)"));
    QHash<QString, QStringList> bases;
    for (const auto& [path, text] : widgetSources()) {
        for (const QRegularExpressionMatch& match : declaration.globalMatch(text)) {
            QStringList names;
            for (QString base : match.captured(2).split(u',')) {
                base = base.trimmed();
                // Cuts access words and namespaces off a base: "public Ns::Base" becomes "Base".
                // With neither, lastIndexOf gives -1 and the cut starts at 0, which keeps the
                // whole name. The result has to take the same form as classOf gives, since the two
                // are compared.
                names.append(
                    base.mid(base.lastIndexOf(QRegularExpression(QStringLiteral("[\\s:]"))) + 1));
            }
            bases.insert(match.captured(1), names);
        }
    }
    // The seeds: Qt's own interfaces, whose headers are not among the sources searched. An
    // interface class deriving straight from another of Qt's accessibility classes is not
    // recognised until that class is added here.
    QSet<QString> interfaces = { QStringLiteral("QAccessibleInterface"),
        QStringLiteral("QAccessibleObject"), QStringLiteral("QAccessibleWidget"),
        QStringLiteral("QAccessibleActionInterface"), QStringLiteral("QAccessibleTextInterface"),
        QStringLiteral("QAccessibleEditableTextInterface"),
        QStringLiteral("QAccessibleValueInterface"), QStringLiteral("QAccessibleTableInterface"),
        QStringLiteral("QAccessibleTableCellInterface") };
    // Repeated until a pass adds nothing, because a hash has no useful order: if C derives from B
    // and B from QAccessibleWidget, a pass that meets C first adds only B, and the next pass adds
    // C. It ends because the set grows only by names found in `bases`.
    for (bool grown = true; grown;) {
        grown = false;
        for (auto it = bases.cbegin(); it != bases.cend(); ++it) {
            if (interfaces.contains(it.key()))
                continue;
            for (const QString& base : it.value()) {
                if (interfaces.contains(base)) {
                    interfaces.insert(it.key());
                    grown = true;
                    break;
                }
            }
        }
    }
    // The seeds stay in `interfaces` and are not handed back, as only declared classes are copied.
    // The base lists go along because the test walks them to decide which classes a life has
    // covered.
    QHash<QString, QStringList> ours;
    for (auto it = bases.cbegin(); it != bases.cend(); ++it) {
        if (interfaces.contains(it.key()))
            ours.insert(it.key(), it.value());
    }
    return ours;
}

// The class of an interface as the sources name it (its last name, without namespaces).
QString classOf(const QAccessibleInterface* iface)
{
    // typeid looks through the pointer at the object's real class, so the pointer must not be
    // null. The demangler allocates its result with malloc, hence the free. When it fails it
    // returns null, the raw name is used instead, and freeing null does nothing.
    int status = 0;
    char* demangled = abi::__cxa_demangle(typeid(*iface).name(), nullptr, nullptr, &status);
    QString name = QString::fromLatin1(status == 0 ? demangled : typeid(*iface).name());
    std::free(demangled);
    // A class in an unnamed namespace demangles to "(anonymous namespace)::Row", which is cut to
    // "Row".
    return name.mid(name.lastIndexOf(u':') + 1);
}

// Asks an interface every question a client may ask of what it offers, without changing
// anything, and notes what does not add up. Children that are the application's own are asked
// too, a few levels down.
class Interrogation
{
public:
    // Keeps a reference, not a copy: the table must outlive this object.
    explicit Interrogation(const QHash<QString, QStringList>& ours)
        : m_ours(ours)
    {
    }

    bool isOurs(const QAccessibleInterface* iface) const
    {
        // The null check has to come first, since classOf dereferences its argument.
        return iface && m_ours.contains(classOf(iface));
    }

    // `quick`: at an event, as a bridge asks there and then: the interface itself, its text at
    // the ends and the caret. Otherwise its children too, and its text at more places.
    void ask(QAccessibleInterface* iface, const QString& when, bool quick = false, int depth = 0)
    {
        // Depth 0 to 3 is asked, the interface itself and three levels below it. The descent also
        // stops at an interface that is not the application's. Widgets under such a one are still
        // reached, because askTree goes through the widgets and not through this tree.
        if (!iface || !isOurs(iface) || depth > 3)
            return;
        m_met.insert(classOf(iface));
        ++m_asked;
        const QString where = when + u' ' + classOf(iface);
        // Read once, before the questions. An interface that says it is not valid is still asked
        // everything, but the checks on its upper child bound and on child indexes are skipped for
        // it.
        const bool valid = iface->isValid();
        // The answers to these calls are dropped on purpose. What is tested is that the interface
        // can be asked at this moment at all.
        iface->object();
        iface->window();
        iface->relations();
        iface->focusChild();
        iface->parent();
        iface->role();
        iface->state();
        const QRect rect = iface->rect();
        iface->childAt(rect.center().x(), rect.center().y());
        iface->foregroundColor();
        iface->backgroundColor();
        for (const QAccessible::Text kind :
            { QAccessible::Name, QAccessible::Description, QAccessible::Value, QAccessible::Help,
                QAccessible::Accelerator, QAccessible::DebugDescription })
            iface->text(kind);
        const int children = iface->childCount();
        if (children < 0)
            note(where, QStringLiteral("a negative number of children"));
        // A negative index must give no child in any state. The index just past the last is held
        // to that only while the interface is valid.
        if (iface->child(-1) || (valid && iface->child(children)))
            note(where, QStringLiteral("a child outside its children"));
        // A quick asking gets an upper bound of 0 and so visits no child. Otherwise the first 40
        // at most are visited, which bounds the cost of long lists.
        for (int i = 0; i < std::min(children, quick ? 0 : 40); ++i) {
            QAccessibleInterface* child = iface->child(i);
            // Going down and back up must agree: child(i) has to be found at index i again. A null
            // child is passed over here, and `ask` returns at once for it.
            if (valid && child && iface->indexOfChild(child) != i)
                note(where, QStringLiteral("child %1 is not found at its index").arg(i));
            ask(child, when, quick, depth + 1);
        }
        // A null child is asked about too. The answer is not checked.
        iface->indexOfChild(nullptr);
        if (QAccessibleTextInterface* text = iface->textInterface())
            askText(text, where, quick);
        if (QAccessibleActionInterface* actions = iface->actionInterface()) {
            for (const QString& action : actions->actionNames()) {
                actions->localizedActionName(action);
                actions->localizedActionDescription(action);
                actions->keyBindingsForAction(action);
            }
        }
        if (QAccessibleValueInterface* value = iface->valueInterface()) {
            value->currentValue();
            value->minimumValue();
            value->maximumValue();
            value->minimumStepSize();
        }
        // Only fetched, not used: calling into the editing interface would change the widget,
        // which is left to `change`.
        iface->editableTextInterface();
        iface->tableInterface();
        iface->tableCellInterface();
    }

    // Asks every interface the widget and its children have now, recording their ids: those are
    // the ones asked while the widget is destroyed (asking for an interface makes one, and a
    // widget being destroyed is not itself any more).
    void askTree(QWidget* root, const QString& when)
    {
        // findChildren goes through every level but leaves out the root itself, so the root is put
        // in front.
        QList<QWidget*> widgets = root->findChildren<QWidget*>();
        widgets.prepend(root);
        for (QWidget* widget : std::as_const(widgets)) {
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
            if (!isOurs(iface))
                continue;
            // The class is kept beside the id because the virtual metaObject() falls back to a
            // base class once a destructor has passed the derived part. Comparing the two later
            // tells whether this widget itself is coming apart. Asking again overwrites the entry
            // for the same id.
            m_ids.insert(QAccessible::uniqueId(iface), widget->metaObject());
            ask(iface, when);
        }
    }

    // An interface whose own widget is being destroyed (no longer of its class) is also asked
    // to change it (to edit its text, move its caret or selection, act), and takes it as nothing.
    // (Not one whose widget is whole while something around it goes: an edit only comes from the
    // event loop, never from inside a destructor.)
    void askRecorded(const QString& when)
    {
        for (auto it = m_ids.cbegin(); it != m_ids.cend(); ++it) {
            // An id whose interface has already been dropped gives null, which both `ask` and
            // isOurs accept. No lookup by widget is made here, as that could create a new
            // interface.
            QAccessibleInterface* iface = QAccessible::accessibleInterface(it.key());
            ask(iface, when, true);
            // A null object() means the interface has already let go of its widget, so there is no
            // class to compare. With an object, a different class than the recorded one shows that
            // the widget's own destructor is running, for instance a derived widget that now
            // reports plain QWidget.
            if (isOurs(iface) && iface->object() && iface->object()->metaObject() != it.value())
                change(iface);
        }
    }

    // Called after each life, so that ids of widgets already gone are not asked while the next
    // widget is destroyed.
    void forgetRecorded() { m_ids.clear(); }
    const QSet<QString>& met() const { return m_met; }
    const QStringList& faults() const { return m_faults; }
    int asked() const { return m_asked; }

private:
    void change(QAccessibleInterface* iface)
    {
        // The three edits touch the same place: "x" goes in at 0, [0, 1) becomes "y", and that
        // letter is deleted. Nothing is read back, so what is tested is that the calls can be made
        // on a widget partly torn down.
        if (QAccessibleEditableTextInterface* editable = iface->editableTextInterface()) {
            editable->insertText(0, QStringLiteral("x"));
            editable->replaceText(0, 1, QStringLiteral("y"));
            editable->deleteText(0, 1);
        }
        if (QAccessibleTextInterface* text = iface->textInterface()) {
            text->setCursorPosition(1);
            text->addSelection(0, 1);
            text->setSelection(0, 0, 1);
            text->removeSelection(0);
            text->scrollToSubstring(0, 1);
        }
        if (QAccessibleValueInterface* value = iface->valueInterface())
            value->setCurrentValue(value->minimumValue());
        iface->setText(QAccessible::Value, QStringLiteral("z"));
        if (QAccessibleActionInterface* actions = iface->actionInterface()) {
            // Every action on offer is carried out, not just the first.
            for (const QString& action : actions->actionNames())
                actions->doAction(action);
        }
    }

    void askText(QAccessibleTextInterface* text, const QString& where, bool quick)
    {
        const int count = text->characterCount();
        if (count < 0) {
            note(where, QStringLiteral("a negative length"));
            // The offsets asked below are worked out from the count, so a negative one leaves
            // nothing sensible to ask.
            return;
        }
        // The full range must return exactly as many letters as characterCount promises. Clients
        // use that count to place every other offset.
        const QString all = text->text(0, count);
        if (all.size() != count)
            note(where, QStringLiteral("%1 letters read of %2").arg(all.size()).arg(count));
        const int caret = text->cursorPosition();
        if (caret < 0 || caret > count)
            note(where, QStringLiteral("the caret %1 outside 0..%2").arg(caret).arg(count));
        const int selections = text->selectionCount();
        // Runs from one index before the first selection to one past the last: with a single
        // selection it asks -1, 0 and 1, and checks only 0. The outer two only have to be
        // survived.
        for (int i = -1; i <= selections; ++i) {
            int start = 0;
            int end = 0;
            text->selection(i, &start, &end);
            if (i >= 0 && i < selections && (start < 0 || start > end || end > count))
                note(where, QStringLiteral("selection [%1, %2)").arg(start).arg(end));
        }
        // Ranges that make no sense, one wholly negative and one running backwards unless the text
        // is empty. Their results are not checked.
        text->text(-1, -1);
        text->text(count, 0);
        // For a text of 12 letters the full list is -2, -1, 0, 1, 6, 11, 12, 13, which covers both
        // ends, the middle and places outside. In a very short text some of them coincide.
        const QList<int> offsets = quick
            ? QList<int> { -2, 0, caret, count }
            : QList<int> { -2, -1, 0, 1, count / 2, count - 1, count, count + 1 };
        // A quick asking runs within each event, so it is kept small: 4 offsets, 3 boundaries and
        // 3 sides make 36 reads, against 8 * 6 * 3 = 144 for a full one.
        const QList<QAccessible::TextBoundaryType> types = quick
            ? QList<QAccessible::TextBoundaryType> { QAccessible::CharBoundary,
                  QAccessible::WordBoundary, QAccessible::LineBoundary }
            : QList<QAccessible::TextBoundaryType> { QAccessible::CharBoundary,
                  QAccessible::WordBoundary, QAccessible::SentenceBoundary,
                  QAccessible::ParagraphBoundary, QAccessible::LineBoundary,
                  QAccessible::NoBoundary };
        for (const int offset : offsets) {
            for (const auto type : types) {
                for (int side = 0; side < 3; ++side) {
                    // Set to -1 beforehand, so that an interface which finds nothing and leaves
                    // them alone is told apart from one that answers [0, 0).
                    int start = -1;
                    int end = -1;
                    const QString read = side == 0 ? text->textAtOffset(offset, type, &start, &end)
                        : side == 1 ? text->textBeforeOffset(offset, type, &start, &end)
                                    : text->textAfterOffset(offset, type, &start, &end);
                    // An answer must be ordered, end within the text, and carry as many letters as
                    // its range: [3, 7) has to come with 4. A start of -1 means no range was
                    // given, so the length is then not compared.
                    if (start > end || end > count || (start >= 0 && read.size() != end - start))
                        note(where,
                            QStringLiteral("boundary %1 side %2 at %3: [%4, %5) \"%6\"")
                                .arg(int(type))
                                .arg(side)
                                .arg(offset)
                                .arg(start)
                                .arg(end)
                                .arg(read.left(20)));
                }
            }
            // The box is only a source of a point to ask about. The offset found there need not be
            // the one that gave the box, since offsets outside the text are asked as well; it must
            // merely be -1 or lie in 0..count.
            const QRect box = text->characterRect(offset);
            const int back = text->offsetAtPoint(box.center());
            if (back < -1 || back > count)
                note(where, QStringLiteral("the offset %1 at a point").arg(back));
            int start = 0;
            int end = 0;
            text->attributes(offset, &start, &end);
        }
    }

    void note(const QString& where, const QString& what)
    {
        // One fault tends to show again at many events, so the list stops at 50 and later ones are
        // dropped. The test still fails, as it only needs the list not to be empty.
        if (m_faults.size() < 50)
            m_faults.append(where + QStringLiteral(": ") + what);
    }

    const QHash<QString, QStringList>& m_ours;
    QSet<QString> m_met;
    // Each with the class of its widget when recorded.
    QHash<QAccessible::Id, const QMetaObject*> m_ids;
    QStringList m_faults;
    // Counts interfaces asked, repeats included, and is printed at the end of the test.
    int m_asked = 0;
};

// Asks the application's interfaces at every event Qt delivers while a widget is built or
// destroyed, and at every accessibility event the whole time.
class LifeWatch : public QObject
{
public:
    // While building or destroying, the event filter asks at each event. While living, only
    // accessibility events are followed, and askTree does the thorough asking between edits.
    enum class Phase { building, living, destroying };

    explicit LifeWatch(Interrogation& interrogation)
        : m_interrogation(interrogation)
    {
        m_log.setInspector([this](QAccessibleEvent* event) { inspect(event); });
        // Installed on the application, the filter sees events of every object in the main thread,
        // including widgets that exist only halfway through `build`.
        qApp->installEventFilter(this);
    }
    // Taken off here, while the members the filter uses still exist.
    ~LifeWatch() override { qApp->removeEventFilter(this); }

    void setPhase(Phase phase, const QString& name)
    {
        m_phase = phase;
        m_name = name;
    }

protected:
    bool eventFilter(QObject* watched, QEvent*) override
    {
        // Asking can itself cause events, and without `m_asking` those would start another round
        // inside the first. The filter returns false on every path, so the watched event always
        // goes on to its receiver.
        if (m_asking || m_phase == Phase::living)
            return false;
        const QScopedValueRollback<bool> asking(m_asking, true);
        // While building, the receiver of the event is asked, and an interface is made for it if
        // it has none, as a client arriving early would cause. While destroying, the receiver is
        // ignored and the recorded interfaces are asked instead, because looking one up for a
        // dying widget could make a new one.
        if (m_phase == Phase::building && watched->isWidgetType())
            m_interrogation.ask(QAccessible::queryAccessibleInterface(watched),
                m_name + QStringLiteral(" built"), true);
        else if (m_phase == Phase::destroying)
            m_interrogation.askRecorded(m_name + QStringLiteral(" destroyed"));
        return false;
    }

private:
    void inspect(QAccessibleEvent* event)
    {
        // The destroying phase is left to eventFilter: accessibleInterface() on an event looks up
        // the interface of its object and may create it, which must not happen for a widget that
        // is going away.
        if (m_asking || m_phase == Phase::destroying)
            return;
        const QScopedValueRollback<bool> asking(m_asking, true);
        // The event type is written in hexadecimal, as Qt's header lists it: a focus event,
        // 0x8005, reads "event 8005".
        m_interrogation.ask(event->accessibleInterface(),
            m_name + QStringLiteral(" event %1").arg(int(event->type()), 0, 16), true);
    }

    Interrogation& m_interrogation;
    AccessibleEventLog m_log;
    Phase m_phase = Phase::living;
    QString m_name;
    // Shared by eventFilter and `inspect`, so an accessibility event raised by a question is not
    // answered with more questions.
    bool m_asking = false;
};

// One widget's life: how it is built, the edits made to it in turn, and what its content reads
// as when built afresh (compared after each edit).
struct Life
{
    QString name;
    std::function<std::unique_ptr<QWidget>()> build;
    // Run in this order on the one widget, each starting from what the edit before it left behind.
    QList<std::pair<QString, std::function<void(QWidget*)>>> edits;
    // What is read of the widget now, and of one built afresh with the same content.
    std::function<QStringList(QWidget*)> reading = nullptr;
    // Must be set whenever `reading` is: `live` checks only `reading` before it calls both. A life
    // with neither is asked its questions but not compared.
    std::function<QStringList(QWidget*)> freshReading = nullptr;
    // The widget given the focus before it is destroyed (so that its going is announced).
    std::function<QWidget*(QWidget*)> focused = nullptr;
};

// What a multi-line field reads as: its length, its text, and the letter, word, sentence and
// paragraph around a few places (what a screen reader reads at the caret); not lines, which
// depend on the field's width.
QStringList fieldReading(QPlainTextEdit* field)
{
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(field);
    // Expects a field whose interface offers text; neither pointer is checked.
    QAccessibleTextInterface* text = iface->textInterface();
    const int count = text->characterCount();
    QStringList out
        = { QString::number(count), text->text(0, count), iface->text(QAccessible::Value) };
    // A count of 9 gives the offsets 0, 1, 3, 4, 8 and 9. In an emptied field the same list
    // becomes 0, 1, 0, 0, -1, 0, so the edited field and the fresh one must also agree just
    // outside an empty text.
    for (const int offset : { 0, 1, count / 3, count / 2, count - 1, count }) {
        for (const auto type : { QAccessible::CharBoundary, QAccessible::WordBoundary,
                 QAccessible::SentenceBoundary, QAccessible::ParagraphBoundary }) {
            int start = 0;
            int end = 0;
            const QString read = text->textAtOffset(offset, type, &start, &end);
            // The letters are cut to 40 to keep a failure readable. Nothing is lost by that: the
            // full range is in the line, and the whole text is already the second entry.
            out.append(QStringLiteral("%1 %2 [%3,%4) %5")
                           .arg(offset)
                           .arg(int(type))
                           .arg(start)
                           .arg(end)
                           .arg(read.left(40)));
        }
    }
    return out;
}

// The multi-line fields of every view that holds one, each edited as a user and a screen reader
// edit it: what crosses the breaks between the pieces a long paragraph is held in, most of all.
QList<Life> fieldLives()
{
    QList<Life> lives;
    const QString paragraph
        = VorixTest::letters(12'000) + QStringLiteral(" and some words. Then more.");
    // Looks the field up anew each time instead of holding a pointer. The edits and readings rely
    // on the first editable field of a view being a QPlainTextEdit; for another kind the cast
    // gives null.
    const auto firstField = [](QWidget* root) {
        return qobject_cast<QPlainTextEdit*>(VorixTest::editableTextFields(root).value(0));
    };
    const auto atPieceBreak = [firstField](QWidget* root) {
        QPlainTextEdit* field = firstField(root);
        QAccessibleTextInterface* text
            = QAccessible::queryAccessibleInterface(field)->textInterface();
        // In a text shorter than one piece the caret goes to the end, so the position asked for
        // always lies within the text.
        text->setCursorPosition(std::min(PlainTextField::piece, text->characterCount()));
    };
    for (const VorixTest::TextFieldView& view : VorixTest::textFieldViews()) {
        Life life;
        life.name = QString::fromLatin1(view.name);
        life.build = view.make;
        // Makes an edit out of one key press. The captures are copies, because the edit runs long
        // after this function has returned.
        const auto key = [firstField](Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
            return [firstField, key, modifiers](
                       QWidget* root) { QTest::keyClick(firstField(root), key, modifiers); };
        };
        // The order matters. The caret is put on a piece break once, and the keys after it work
        // from there: backspace takes a letter before it, return splits the text there, delete
        // takes what follows, and undo takes back a step. Moving an entry changes what the later
        // ones exercise.
        life.edits = {
            { QStringLiteral("paste"),
                [firstField, paragraph](QWidget* root) {
                    // Goes through the clipboard and Ctrl+V, so that the field's own handling of a
                    // paste is what runs.
                    QGuiApplication::clipboard()->setText(paragraph);
                    QTest::keyClick(firstField(root), Qt::Key_V, Qt::ControlModifier);
                } },
            { QStringLiteral("letters"),
                [firstField](QWidget* root) {
                    QTest::keyClicks(firstField(root), QStringLiteral("Hi there."));
                } },
            { QStringLiteral("caret at a piece break"), atPieceBreak },
            { QStringLiteral("backspace at a piece break"), key(Qt::Key_Backspace) },
            { QStringLiteral("return at a piece break"), key(Qt::Key_Return) },
            { QStringLiteral("delete"), key(Qt::Key_Delete) },
            { QStringLiteral("undo"), key(Qt::Key_Z, Qt::ControlModifier) },
            { QStringLiteral("put in by assistive technology"),
                [firstField](QWidget* root) {
                    QAccessibleInterface* iface
                        = QAccessible::queryAccessibleInterface(firstField(root));
                    // Each offset counts in the text the previous call left. "ins " lands on 3 to
                    // 6, two letters are swapped for "Re", and deleting [5, 9) removes "s " and
                    // the two letters after it. The length is the same as before: +4, 0, -4.
                    iface->editableTextInterface()->insertText(3, QStringLiteral("ins "));
                    iface->editableTextInterface()->replaceText(0, 2, QStringLiteral("Re"));
                    iface->editableTextInterface()->deleteText(5, 9);
                    // The selection [1, 6) is left standing on purpose: the next edit types X over
                    // these five letters.
                    iface->textInterface()->setSelection(0, 1, 6);
                } },
            { QStringLiteral("selection typed over"), key(Qt::Key_X) },
            { QStringLiteral("text set anew"),
                [firstField](QWidget* root) {
                    PlainTextField::setTextOf(firstField(root), VorixTest::letters(20'000));
                } },
            { QStringLiteral("emptied"),
                [firstField](QWidget* root) { PlainTextField::setTextOf(firstField(root), {}); } },
            { QStringLiteral("letter after emptied"), key(Qt::Key_Q) },
        };
        life.reading = [firstField](QWidget* root) { return fieldReading(firstField(root)); };
        life.freshReading = [firstField](QWidget* root) {
            // Never shown and of another width than the field compared with it, which is why
            // fieldReading leaves lines out. The reading is copied out before this field goes.
            PlainTextField fresh;
            fresh.setText(PlainTextField::textOf(firstField(root)));
            return fieldReading(&fresh);
        };
        life.focused = [firstField](QWidget* root) -> QWidget* { return firstField(root); };
        lives.append(life);
    }
    return lives;
}

// Three fixed messages, followed by an unfinished reply of `streamed` lines when that is above 0.
// Counting up gives bodies that each begin with the whole of the one before, as a reply does while
// it streams in.
QList<ChatTranscriptEntry> transcriptEntries(int streamed)
{
    // The id "r1" is used again in transcriptLife, which opens that card and checks whether it is
    // open. The message "a1" brings a link and a block of code into the rows.
    QList<ChatMessageDisplay> messages = {
        M("u1", ChatRole::user, 1).body(QStringLiteral("Check EMEA churn, please.")).message,
        M("r1", ChatRole::assistant, 5)
            .meta("type", QStringLiteral("task_report"))
            .meta("session_id", QStringLiteral("sub-7"))
            .meta("title", QStringLiteral("EMEA churn check"))
            .meta("status", QStringLiteral("in_progress"))
            .meta("summary", QStringLiteral("Comparing this quarter with the last."))
            .message,
        M("a1", ChatRole::assistant, 9)
            .body(QStringLiteral("See [the runbook](https://example.com/runbook) and run:\n\n"
                                 "```\nls -la\n```\n"))
            .message,
    };
    if (streamed > 0) {
        QString body;
        // A single arg(i) fills both places marked %1, so each line has a link of its own.
        for (int i = 0; i < streamed; ++i)
            body += QStringLiteral("Line %1 of the reply, with [a link](https://example.com/%1).\n")
                        .arg(i);
        messages.append(M("a2", ChatRole::assistant, 12)
                            .body(body)
                            .streaming(StreamingPhase::streaming)
                            .message);
    }
    return ChatTranscriptBuilder::entries(messages);
}

// Used for the widget under test and for the fresh one alike, so that both start from the same
// context and size, and a difference in what they read comes from the edits.
std::unique_ptr<TranscriptView> makeTranscript(int streamed)
{
    auto view = std::make_unique<TranscriptView>();
    TranscriptRowContext context;
    context.authenticated = true;
    context.canOpenSubSession = true;
    view->setRowContext(context);
    view->setLoadOlder(true, false);
    view->setEntries(transcriptEntries(streamed));
    view->resize(640, 480);
    return view;
}

// Text is added only for rows that offer it, so a row that gains or loses its text interface
// changes the list's length as well as its content.
QStringList transcriptReading(TranscriptView* view)
{
    QStringList out;
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(view);
    for (int i = 0; i < list->childCount(); ++i) {
        QAccessibleInterface* row = list->child(i);
        out.append(row->text(QAccessible::Name));
        if (QAccessibleTextInterface* text = row->textInterface())
            out.append(text->text(0, text->characterCount()));
        out.append(QString::number(row->childCount()));
    }
    return out;
}

Life transcriptLife()
{
    Life life;
    life.name = QStringLiteral("transcript");
    life.build = [] { return std::unique_ptr<QWidget>(makeTranscript(0).release()); };
    // Sound because `build` above makes nothing but a TranscriptView.
    const auto view = [](QWidget* root) { return static_cast<TranscriptView*>(root); };
    for (int streamed = 1; streamed <= 4; ++streamed)
        life.edits.append({ QStringLiteral("reply streamed to %1 lines").arg(streamed),
            [view, streamed](
                QWidget* root) { view(root)->setEntries(transcriptEntries(streamed)); } });
    // The keys go to the view itself, which has just been given the focus, and not to single rows.
    life.edits.append({ QStringLiteral("keyboard on the rows and their links"), [](QWidget* root) {
                           root->setFocus();
                           for (const Qt::Key key : { Qt::Key_Up, Qt::Key_Up, Qt::Key_Tab,
                                    Qt::Key_Tab, Qt::Key_Down, Qt::Key_End })
                               QTest::keyClick(root, key);
                       } });
    life.edits.append({ QStringLiteral("card opened"),
        [view](QWidget* root) { view(root)->toggleExpanded(QStringLiteral("r1")); } });
    life.edits.append({ QStringLiteral("text selected by assistive technology"), [](QWidget* root) {
                           // The row at index 3 must offer text, as its interface is used without
                           // a check. Adding or dropping messages in transcriptEntries can put
                           // another row there.
                           QAccessibleInterface* row
                               = QAccessible::queryAccessibleInterface(root)->child(3);
                           row->textInterface()->setSelection(0, 2, 8);
                           row->textInterface()->setCursorPosition(4);
                       } });
    life.edits.append({ QStringLiteral("older messages loaded"),
        [view](QWidget* root) { view(root)->setLoadOlder(false, false); } });
    life.edits.append({ QStringLiteral("reply ended and the rows replaced"),
        [view](QWidget* root) { view(root)->setEntries(transcriptEntries(0)); } });
    life.reading = [view](QWidget* root) { return transcriptReading(view(root)); };
    // Copies the state from the living view, its entries, its load-older row and its open card,
    // instead of working out what the edits should have led to. An edit that changes any further
    // state which is read has to have that state copied here too.
    life.freshReading = [view](QWidget* root) {
        auto fresh = makeTranscript(0);
        fresh->setLoadOlder(view(root)->loadOlderRowShown(), false);
        QList<ChatTranscriptEntry> entries;
        for (int i = 0; i < view(root)->rowCount(); ++i)
            entries.append(view(root)->entry(i));
        fresh->setEntries(entries);
        fresh->show();
        // "r1" is the one card the edits open. An edit that opens another needs its id added, or
        // the fresh view keeps that card closed.
        for (const QString& id : { QStringLiteral("r1") }) {
            if (view(root)->viewState(id).expanded)
                fresh->toggleExpanded(id);
        }
        return transcriptReading(fresh.get());
    };
    life.focused = [](QWidget* root) { return root; };
    return life;
}

Life emojiGridLife()
{
    Life life;
    life.name = QStringLiteral("emoji grid");
    // Several of these emoji are made of more than one code point, joined or with a skin tone, so
    // one cell's text is longer than a single character.
    const QList<SessionEmojiGrid::Section> sections
        = { { QStringLiteral("recent"), QStringLiteral("Recent"),
                { QStringLiteral("🚀"), QStringLiteral("😀") } },
              { QStringLiteral("people"), QStringLiteral("People"),
                  { QStringLiteral("👩‍👩‍👧"), QStringLiteral("👍🏽"),
                      QStringLiteral("🧑‍💻") } } };
    life.build = [sections] {
        auto grid = std::make_unique<SessionEmojiGrid>();
        grid->setSections(sections);
        grid->resize(320, 240);
        return std::unique_ptr<QWidget>(grid.release());
    };
    const auto grid = [](QWidget* root) { return static_cast<SessionEmojiGrid*>(root); };
    life.edits = {
        { QStringLiteral("current cell and the chosen emoji"),
            [grid](QWidget* root) {
                root->setFocus();
                // The rocket chosen here is listed only in the first section, which the next edit
                // drops, so the grid is then asked while its chosen emoji is no longer among its
                // cells.
                grid(root)->setCurrentCell({ 1, 2 });
                grid(root)->setSelectedEmoji(QStringLiteral("🚀"));
            } },
        { QStringLiteral("fewer sections"),
            [grid, sections](QWidget* root) { grid(root)->setSections(sections.mid(1)); } },
        { QStringLiteral("nothing found"),
            [grid](QWidget* root) {
                // With no sections left the grid has no cells, and is asked in that state before
                // the sections come back.
                grid(root)->setSections({});
                grid(root)->setEmptyText(QStringLiteral("No emoji found"));
            } },
        { QStringLiteral("sections again"),
            [grid, sections](QWidget* root) { grid(root)->setSections(sections); } },
    };
    life.focused = [](QWidget* root) { return root; };
    return life;
}

Life adaptiveRootLife()
{
    Life life;
    life.name = QStringLiteral("layout root");
    life.build = [] {
        auto* desktop = new QWidget;
        new QPushButton(QStringLiteral("Desktop"), desktop);
        // The compact side is handed over as a function that builds it under a given parent,
        // whereas the desktop side is already built.
        auto root = std::make_unique<AdaptiveRootShell>(desktop, [](QWidget* parent) {
            auto* compact = new QWidget(parent);
            new QPushButton(QStringLiteral("Compact"), compact);
            return compact;
        });
        root->resize(1200, 800);
        return std::unique_ptr<QWidget>(root.release());
    };
    // The width goes from 1200 to 420, back to 1200, then to 500. Narrow is thus entered a second
    // time after a return to wide, which one resize each way would not try.
    life.edits = {
        { QStringLiteral("narrow"), [](QWidget* root) { root->resize(420, 800); } },
        { QStringLiteral("wide"), [](QWidget* root) { root->resize(1200, 800); } },
        { QStringLiteral("narrow again"), [](QWidget* root) { root->resize(500, 800); } },
    };
    return life;
}

// The elements of composite widgets: a row with a switch, a leaf, a tab and a check box of our
// own, a disclosure and an expand button, in one window.
Life elementsLife()
{
    Life life;
    life.name = QStringLiteral("elements");
    life.build = [] {
        auto window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        auto* row = new VorixToggleRow(QStringLiteral("Send usage data"),
            QStringLiteral("Helps us find faults"), false, window.get());
        row->setObjectName(QStringLiteral("row"));
        auto* leaf = new QWidget(window.get());
        VorixAccessibleElement::install(leaf, QAccessible::StaticText);
        leaf->setAccessibleName(QStringLiteral("Nothing here yet"));
        auto* tab = new QPushButton(QStringLiteral("Submit"), window.get());
        tab->setObjectName(QStringLiteral("tab"));
        VorixAccessibleElement::installButton(tab, QAccessible::PageTab);
        VorixAccessibleElement::setSelected(tab, true);
        // In a button's text Qt takes "&" as the mark of a shortcut letter. This button leaves its
        // label to that rule, while "Q&A" below is passed to keepLiteralText.
        auto* check = new QPushButton(QStringLiteral("R&D"), window.get());
        check->setCheckable(true);
        VorixAccessibleElement::installButton(check, QAccessible::CheckBox);
        auto* literal = new QPushButton(QStringLiteral("Q&A"), window.get());
        VorixAccessibleElement::keepLiteralText(literal);
        auto* disclosure = new QWidget(window.get());
        disclosure->setObjectName(QStringLiteral("disclosure"));
        // Closed both on a plain widget and, below, on a button, so that the last edit has a state
        // to reverse on each. The object names are how the edits find these widgets again.
        VorixAccessibleElement::setExpanded(disclosure, false);
        auto* expand = new QPushButton(QStringLiteral("Advanced"), window.get());
        expand->setObjectName(QStringLiteral("expand"));
        VorixAccessibleElement::setExpanded(expand, false);
        // The casts are needed because a braced list in a range loop must have a single type.
        for (QWidget* widget : { static_cast<QWidget*>(row), leaf, static_cast<QWidget*>(tab),
                 static_cast<QWidget*>(check), static_cast<QWidget*>(literal), disclosure,
                 static_cast<QWidget*>(expand) })
            layout->addWidget(widget);
        return window;
    };
    // The row is built switched off, so both first edits really change it: on by a click on the
    // switch, then off through the row's setter.
    life.edits = {
        { QStringLiteral("switched on"),
            [](QWidget* root) { root->findChild<VorixToggleRow*>()->toggle()->click(); } },
        { QStringLiteral("set off"),
            [](QWidget* root) { root->findChild<VorixToggleRow*>()->setOn(false); } },
        { QStringLiteral("tab and check box pressed by assistive technology"),
            [](QWidget* root) {
                for (QAbstractButton* button : root->findChildren<QAbstractButton*>()) {
                    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(button);
                    // The names are checked for being empty because first() may not be called on
                    // an empty list.
                    if (QAccessibleActionInterface* actions = iface->actionInterface();
                        actions && !actions->actionNames().isEmpty())
                        actions->doAction(actions->actionNames().first());
                }
            } },
        { QStringLiteral("opened"),
            [](QWidget* root) {
                VorixAccessibleElement::setExpanded(
                    root->findChild<QWidget*>(QStringLiteral("disclosure")), true);
                VorixAccessibleElement::setExpanded(
                    root->findChild<QWidget*>(QStringLiteral("expand")), true);
                VorixAccessibleElement::setSelected(
                    root->findChild<QAbstractButton*>(QStringLiteral("tab")), false);
            } },
    };
    life.focused
        = [](QWidget* root) -> QWidget* { return root->findChild<VorixToggleRow*>()->toggle(); };
    return life;
}

class AccessibleInterfaces : public ::testing::Test
{
protected:
    // Lives the widget through, asking its interfaces at every moment.
    void live(const Life& life)
    {
        SCOPED_TRACE(life.name.toStdString());
        // Set before `build` runs, since events delivered from within constructors are part of
        // what is asked. The phase goes back to living before the widget is shown.
        watch.setPhase(LifeWatch::Phase::building, life.name);
        std::unique_ptr<QWidget> root = life.build();
        watch.setPhase(LifeWatch::Phase::living, life.name);
        root->show();
        // On failure this leaves only `live`: the widget is destroyed in the living phase, without
        // the recorded interfaces being asked, and the test goes on to the next life.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(root.get()));
        interrogation.askTree(root.get(), life.name + QStringLiteral(" shown"));
        for (const auto& [name, edit] : life.edits) {
            edit(root.get());
            // Lets queued work caused by the edit take effect before the tree is asked and
            // compared.
            QCoreApplication::processEvents();
            interrogation.askTree(root.get(), life.name + QStringLiteral(" after ") + name);
            if (life.reading) {
                EXPECT_EQ(life.reading(root.get()), life.freshReading(root.get()))
                    << "after " << name.toStdString();
            }
        }
        // Destroyed with the focus inside (its going is announced), every event of it asked.
        if (life.focused) {
            // A widget receives the focus only in an active window, hence the wait. Its result is
            // dropped, so a platform that does not activate the window does not fail the test.
            root->activateWindow();
            (void)QTest::qWaitForWindowActive(root.get());
            life.focused(root.get())->setFocus();
        }
        // Has to be the last step before the phase changes: it records the interfaces that exist
        // now, and only recorded ones are asked while the widget is destroyed.
        interrogation.askTree(root.get(), life.name + QStringLiteral(" before it goes"));
        watch.setPhase(LifeWatch::Phase::destroying, life.name);
        root.reset();
        // Ends the asking as soon as the widget is gone, before the ids are forgotten.
        watch.setPhase(LifeWatch::Phase::living, life.name);
        interrogation.forgetRecorded();
    }

    // The order of these three members counts: each of the two below holds a reference to the one
    // before it, so they must be built in this order and destroyed in reverse.
    const QHash<QString, QStringList> ours = interfaceClassesInTheSources();
    Interrogation interrogation { ours };
    LifeWatch watch { interrogation };
};

TEST_F(AccessibleInterfaces, EveryInterfaceAnswersEveryQuestionAtEveryMomentOfItsWidgetsLife)
{
    // With an empty table nothing would be asked and the check of coverage at the end would pass
    // without testing anything.
    ASSERT_FALSE(ours.isEmpty());
    // Every factory is given to Qt through the one place that states what its interfaces promise.
    for (const auto& [path, text] : widgetSources()) {
        EXPECT_TRUE(!text.contains(QStringLiteral("QAccessible::installFactory("))
            || path == u"VorixUI/Controls/VorixAccessibleEventRelay.cpp")
            << path.toStdString() << " installs a factory of its own";
    }
    QList<Life> lives = fieldLives();
    lives << transcriptLife() << emojiGridLife() << adaptiveRootLife() << elementsLife();
    for (const Life& life : std::as_const(lives))
        live(life);
    // Checked once after all lives, so one run shows the faults of every widget together, up to
    // the limit kept by `note`.
    EXPECT_TRUE(interrogation.faults().isEmpty())
        << interrogation.faults().join(u'\n').toStdString();

    // Every interface class of the sources was met, itself or as what a met class derives from.
    QSet<QString> covered;
    // Starts from the classes met and walks up through their bases. If C derives from B and only C
    // was met, B counts as covered too. Qt's own classes have no entry in `ours`, so the walk ends
    // there.
    QStringList pending(interrogation.met().cbegin(), interrogation.met().cend());
    while (!pending.isEmpty()) {
        const QString name = pending.takeLast();
        if (covered.contains(name))
            continue;
        covered.insert(name);
        pending.append(ours.value(name));
    }
    for (auto it = ours.cbegin(); it != ours.cend(); ++it)
        EXPECT_TRUE(covered.contains(it.key())) << "no life meets " << it.key().toStdString();
    std::printf("%d interfaces asked; met: %s\n", interrogation.asked(),
        qPrintable(
            QStringList(interrogation.met().cbegin(), interrogation.met().cend()).join(u' ')));
}

} // namespace
