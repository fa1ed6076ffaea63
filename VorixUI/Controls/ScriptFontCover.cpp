/*
 * Finds out, by way of fontconfig and the fonts' own tables, which scripts need a font forced on
 * them, and turns that into formats on text. A background task fills one process-wide map from Qt
 * script to family, where an empty family means that nothing is forced; learn() starts the task
 * and familyFor() blocks until the map is there. Text then passes from stretches(), which assigns
 * a script to each grapheme cluster, to covered(), which keeps the parts needing a font, and on to
 * the cover() functions, which write coverFormat() onto a document or a layout.
 */
#include "ScriptFontCover.h"

#include "VorixUI/Controls/EmojiGlyphCache.h"

#include <QFile>
#include <QHash>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <fontconfig/fontconfig.h>
#include <unicode/uscript.h>

#include <future>
#include <mutex>

namespace {

quint32 bigEndian32(const uchar* at)
{
    // The bytes are put together one by one, so `at` needs no alignment and the host's byte order
    // plays no part. Each is widened before its shift, as a high byte shifted by 24 would overflow
    // an int.
    return (quint32(at[0]) << 24) | (quint32(at[1]) << 16) | (quint32(at[2]) << 8) | at[3];
}

quint16 bigEndian16(const uchar* at) { return quint16((at[0] << 8) | at[1]); }

// A four-letter OpenType tag.
quint32 tag(const char* name)
{
    // The casts through uchar keep a negative char from spreading its sign bit over the other
    // letters. "GSUB" gives 0x47535542.
    return (quint32(uchar(name[0])) << 24) | (quint32(uchar(name[1])) << 16)
        | (quint32(uchar(name[2])) << 8) | quint32(uchar(name[3]));
}

// The script tags of the glyph substitution table of face `index` of a font file; empty for a
// file that cannot be read or has no such table.
QList<quint32> substitutionScripts(const QString& path, int index)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const qint64 size = file.size();
    // The mapping lives only as long as `file`, so the tags are copied out before returning. Files
    // under 12 bytes are turned away first, as their header could not be read.
    const uchar* data = size >= 12 ? file.map(0, size) : nullptr;
    if (!data)
        return {};
    // Offsets come from the file and may point anywhere, so each read is checked here first. The
    // sums are 64-bit, so a 32-bit offset plus a short length cannot wrap round.
    const auto inside = [&](quint64 at, quint64 length) { return at + length <= quint64(size); };
    quint64 face = 0;
    if (bigEndian32(data) == tag("ttcf")) {
        // In a collection the face offsets follow a 12-byte header, four bytes each: index 2 is
        // read from bytes 20 to 23. A file that is not a collection has its only face at 0.
        if (!inside(12 + 4 * quint64(index), 4))
            return {};
        face = bigEndian32(data + 12 + 4 * quint64(index));
    }
    if (!inside(face, 12))
        return {};
    const int tables = bigEndian16(data + face + 4);
    for (int i = 0; i < tables; ++i) {
        const quint64 record = face + 12 + 16 * quint64(i);
        // The bounds test has to stand before the tag test, which reads the record. A record holds
        // its tag at byte 0 and the table's offset, counted from the start of the file, at byte 8.
        if (!inside(record, 16) || bigEndian32(data + record) != tag("GSUB"))
            continue;
        const quint64 table = bigEndian32(data + record + 8);
        if (!inside(table, 10))
            return {};
        const quint64 list = table + bigEndian16(data + table + 4);
        if (!inside(list, 2))
            return {};
        const int count = bigEndian16(data + list);
        QList<quint32> scripts;
        // Entries are six bytes, a tag and a 16-bit offset, after the two-byte count: the first
        // three lie at list + 2, + 8 and + 14. If the file ends before the count is reached, the
        // tags read so far are returned.
        for (int k = 0; k < count && inside(list + 2 + 6 * quint64(k), 6); ++k)
            scripts.append(bigEndian32(data + list + 2 + 6 * quint64(k)));
        return scripts;
    }
    return {};
}

// The tags Qt's shaper looks for in a font for a script (by ICU's short name): the script's own
// and, for the Indic scripts, their second and third versions.
QList<quint32> openTypeTags(const char* shortName)
{
    QByteArray name = QByteArray(shortName).toLower();
    // OpenType pads this tag with a space to four letters, so ICU's four-letter name would never
    // match it.
    if (name == "nkoo")
        name = "nko ";
    if (name.size() != 4)
        return {};
    QList<quint32> tags { tag(name.constData()) };
    static const QHash<QByteArray, QByteArray> indic { { "deva", "dev" }, { "beng", "bng" },
        { "guru", "gur" }, { "gujr", "gjr" }, { "orya", "ory" }, { "taml", "tml" },
        { "telu", "tel" }, { "knda", "knd" }, { "mlym", "mlm" } };
    // "deva" gives the tags deva, dev2 and dev3; a font naming one of them is enough.
    if (const auto found = indic.constFind(name); found != indic.cend())
        for (const char version : { '2', '3' })
            tags.append(tag((*found + version).constData()));
    return tags;
}

using Families = QHash<int, QString>;

// For each script Qt may pass over every font for (found by a sample letter of each script
// ICU knows): the first installed family that covers the letter, when no installed font that
// covers it names the script.
Families readInstalledFonts()
{
    Families families;
    // This loads a configuration apart from fontconfig's current one, and it is owned here: it
    // must be destroyed once the lists made from it are done with.
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config)
        return families;
    for (int code = 0; code < USCRIPT_CODE_LIMIT; ++code) {
        const QString letter = ScriptFontCover::sampleLetter(code);
        if (letter.isEmpty())
            continue;
        const char32_t c = letter.toUcs4().value(0);
        const QChar::Script script = QChar::script(c);
        // Results are keyed by Qt's script, not ICU's code, because callers ask by it. When
        // several codes lead to one Qt script, the first decides and the rest are skipped.
        if (!ScriptFontCover::mayBePassedOver(script) || families.contains(int(script)))
            continue;
        const QList<quint32> tags = openTypeTags(uscript_getShortName(UScriptCode(code)));
        FcPattern* pattern = FcPatternCreate();
        FcCharSet* charset = FcCharSetCreate();
        FcCharSetAddChar(charset, FcChar32(c));
        // A charset of one character in the pattern limits the list to fonts that contain that
        // character.
        FcPatternAddCharSet(pattern, FC_CHARSET, charset);
        FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FILE, FC_INDEX, nullptr);
        FcFontSet* fonts = FcFontList(config, pattern, objects);
        QString covering;
        bool named = false;
        // One font naming the script settles the matter, so the loop stops there; otherwise every
        // listed font has its file opened.
        for (int i = 0; fonts && i < fonts->nfont && !named; ++i) {
            FcChar8* file = nullptr;
            FcChar8* family = nullptr;
            int index = 0;
            if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) != FcResultMatch)
                continue;
            FcPatternGetInteger(fonts->fonts[i], FC_INDEX, 0, &index);
            for (const quint32 scriptTag :
                substitutionScripts(QFile::decodeName(reinterpret_cast<const char*>(file)), index))
                named = named || tags.contains(scriptTag);
            if (covering.isEmpty()
                && FcPatternGetString(fonts->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch)
                covering = QString::fromUtf8(reinterpret_cast<const char*>(family));
        }
        if (fonts)
            FcFontSetDestroy(fonts);
        FcObjectSetDestroy(objects);
        FcCharSetDestroy(charset);
        FcPatternDestroy(pattern);
        // An empty family is stored both when a font names the script and when none covers the
        // letter. The entry itself matters too: it keeps the script from being listed again.
        families.insert(int(script), named ? QString() : covering);
    }
    FcConfigDestroy(config);
    return families;
}

// The flag guards the one assignment of the future. The future is a shared one because get() is
// called on it again and again.
struct Reading
{
    std::once_flag started;
    std::shared_future<Families> families;
};

Reading& reading()
{
    // Made at first use. The future comes from std::async, so destroying it at exit waits for a
    // reading still under way.
    static Reading instance;
    return instance;
}

} // namespace

void ScriptFontCover::learn()
{
    Reading& state = reading();
    std::call_once(state.started,
        [&state] { state.families = std::async(std::launch::async, readInstalledFonts).share(); });
}

bool ScriptFontCover::mayBePassedOver(QChar::Script script)
{
    // The range test rests on the order of the values in QChar::Script.
    return (script >= QChar::Script_Syriac && script <= QChar::Script_Sinhala)
        || script == QChar::Script_Khmer || script == QChar::Script_Nko;
}

QString ScriptFontCover::familyFor(QChar::Script script)
{
    if (!mayBePassedOver(script))
        return {};
    // The future must be valid before get(), so learn() is called here even if nobody did so
    // earlier. Scripts outside the test above return without waiting.
    learn();
    return reading().families.get().value(int(script));
}

QTextCharFormat ScriptFontCover::formatFor(QChar::Script script, const QTextCharFormat& format)
{
    const QString family = familyFor(script);
    if (family.isEmpty())
        return format;
    QTextCharFormat covered = format;
    covered.setFontFamilies(QStringList { family });
    covered.setFontStyleStrategy(QFont::NoFontMerging);
    return covered;
}

QList<ScriptFontCover::Stretch> ScriptFontCover::stretches(const QString& text)
{
    const auto covered = [](QChar::Script script) {
        return mayBePassedOver(script) && !familyFor(script).isEmpty();
    };
    bool any = false;
    // This pass stops at the first letter that needs a covering font. Text with no script that may
    // be passed over leaves here without waiting for the font reading.
    for (qsizetype i = 0; i < text.size() && !any; ++i) {
        const QChar::Script script = text[i].script();
        any = mayBePassedOver(script) && covered(script);
    }
    if (!any)
        return {};
    // Per grapheme cluster: the script whose font it takes, Common for the text's own; -1 for
    // text at the start that takes the first letter's. Emoji keep the text's own font and note
    // the script they are shaped as, -1 likewise.
    constexpr int pending = -1;
    struct Piece
    {
        qsizetype start = 0;
        int script = QChar::Script_Common;
        bool emoji = false;
    };
    QList<Piece> pieces;
    // A piece has no end of its own: it reaches to the start of the next, so a cluster like the
    // one before it adds nothing.
    const auto add = [&](qsizetype from, int script, bool emoji) {
        if (pieces.empty() || pieces.back().script != script || pieces.back().emoji != emoji)
            pieces.append({ from, script, emoji });
    };
    QChar::Script run = QChar::Script_Common;
    const auto ofRun = [&] {
        return run == QChar::Script_Common ? pending
            : covered(run)                 ? int(run)
                                           : int(QChar::Script_Common);
    };
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    // Going by clusters keeps a letter and its combining marks in one font; the cluster's first
    // character decides its script.
    while (clusters.toNextBoundary() != -1) {
        const qsizetype end = clusters.position();
        const QStringView cluster = QStringView(text).mid(start, end - start);
        const char32_t first = cluster.toUcs4().value(0);
        const QChar::Script script = QChar::script(first);
        if (EmojiGlyphCache::mayHoldEmoji(cluster)) {
            add(start, ofRun(), true);
        } else if (script <= QChar::Script_Common) {
            add(start, ofRun(), false);
        } else {
            const int own = covered(script) ? int(script) : int(QChar::Script_Common);
            // The first letter settles all that waited before it, emoji included. With Thaana
            // covered, "1 " before a Thaana letter starts as one pending piece at 0, becomes
            // Thaana here, and the letter joins it: one stretch from 0.
            if (run == QChar::Script_Common)
                for (Piece& piece : pieces)
                    piece.script = piece.script == pending ? own : piece.script;
            run = script;
            add(start, own, false);
        }
        start = end;
    }
    QList<Stretch> stretches;
    for (const Piece& piece : pieces) {
        const QChar::Script as = piece.script <= int(QChar::Script_Common)
            ? QChar::Script_Common
            : QChar::Script(piece.script);
        const Stretch stretch = piece.emoji ? Stretch { piece.start, QChar::Script_Common, as }
                                            : Stretch { piece.start, as, QChar::Script_Common };
        // Pieces that differed can be equal as stretches: emoji beside uncovered letters end up
        // Common in both fields, just as the letters do, and are joined to them.
        if (stretches.isEmpty() || stretches.back().script != stretch.script
            || stretches.back().shapedAs != stretch.shapedAs)
            stretches.append(stretch);
    }
    return stretches;
}

QList<ScriptFontCover::Covered> ScriptFontCover::covered(const QString& text)
{
    const QList<Stretch> all = stretches(text);
    QList<Covered> out;
    for (qsizetype i = 0; i < all.size(); ++i) {
        const QChar::Script script
            = all[i].script > QChar::Script_Common ? all[i].script : all[i].shapedAs;
        if (script <= QChar::Script_Common)
            continue;
        const qsizetype end = i + 1 < all.size() ? all[i + 1].start : text.size();
        // Letters and the emoji shaped with them become one part. Thaana letters at 0 to 3 and an
        // emoji at 3 to 5 give first { 0, 3 }, then { 0, 5 }.
        if (!out.isEmpty() && out.back().script == script
            && out.back().start + out.back().length == all[i].start)
            out.back().length = end - out.back().start;
        else
            out.append({ all[i].start, end - all[i].start, script });
    }
    return out;
}

QTextCharFormat ScriptFontCover::coverFormat(QChar::Script script)
{
    QTextCharFormat format;
    const QString family = familyFor(script);
    if (family.isEmpty())
        return format;
    format.setFontFamilies(QStringList { family });
    format.setFontStyleStrategy(QFont::NoFontMerging);
    return format;
}

void ScriptFontCover::cover(QTextDocument* document, int from)
{
    QTextCursor cursor;
    for (QTextBlock block = document->findBlock(std::max(0, from)); block.isValid();
         block = block.next()) {
        const QList<Covered> parts = covered(block.text());
        if (parts.isEmpty())
            continue;
        // The edit block is opened at the first paragraph that needs a font, so other documents
        // are not edited at all. Formats change no lengths, so positions stay right while the loop
        // goes on.
        if (cursor.isNull()) {
            cursor = QTextCursor(document);
            cursor.beginEditBlock();
        }
        for (const Covered& part : parts) {
            cursor.setPosition(block.position() + int(part.start));
            cursor.setPosition(
                block.position() + int(part.start + part.length), QTextCursor::KeepAnchor);
            cursor.mergeCharFormat(coverFormat(part.script));
        }
    }
    if (!cursor.isNull())
        cursor.endEditBlock();
}

void ScriptFontCover::cover(QTextLayout& layout)
{
    const QList<Covered> parts = covered(layout.text());
    if (parts.isEmpty())
        return;
    QList<QTextLayout::FormatRange> formats = layout.formats();
    for (const Covered& part : parts)
        formats.append({ int(part.start), int(part.length), coverFormat(part.script) });
    // setFormats() replaces the whole list, which is why the layout's present formats were copied
    // first.
    layout.setFormats(formats);
}

QString ScriptFontCover::sampleLetter(int icuScriptCode)
{
    UChar sample[16];
    UErrorCode error = U_ZERO_ERROR;
    const int32_t length = uscript_getSampleString(
        UScriptCode(icuScriptCode), sample, int32_t(std::size(sample)), &error);
    // A sample longer than the buffer is reported as an error and so counts as none.
    if (U_FAILURE(error) || length <= 0)
        return {};
    return QString(reinterpret_cast<const QChar*>(sample), length);
}
