// vorix-l10ngen: turns the localisation tables (resources/l10n/<locale>.tsv) into C++.
//
//   vorix-l10ngen <data folder> <output folder>
//
// en-US.tsv defines the keys and their order; every other locale file may hold any subset of them
// (a missing text falls back to English at run time, and the table tests name what is missing).
// case-names.tsv lists the few keys whose enumeration case does not follow the plain rule.
//
// Output, split so that a 2-core build compiles it quickly and a changed text never touches the
// key header that every view includes:
//   VorixL10nKey.h            enum class VorixL10n::Key and keyCount
//   VorixL10nKeys.cpp         dotted keys, case names and a sorted index for reverse lookup
//   VorixL10nTexts_<id>.cpp   one column of texts per locale
//   VorixL10nColumns.cpp      the seven columns in locale order
// A file is only rewritten when its content changes, so an edited text rebuilds one column.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Locale
{
    const char* raw; // "zh-CN"
    const char* ident; // "zhCN"
};

// The column order of the table; it matches enum class VorixLocale.
const Locale kLocales[] = {
    { "en-US", "enUS" },
    { "zh-CN", "zhCN" },
    { "es-ES", "esES" },
    { "hi-IN", "hiIN" },
    { "pt-BR", "ptBR" },
    { "ja-JP", "jaJP" },
    { "ko-KR", "koKR" },
};
constexpr int kLocaleCount = 7;

struct Row
{
    std::string key;
    std::string text;
    int line = 0;
};

[[noreturn]] void fail(const std::string& message)
{
    std::cerr << "vorix-l10ngen: " << message << "\n";
    std::exit(1);
}

std::string unescape(const std::string& text, const std::string& where)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c != '\\') {
            out += c;
            continue;
        }
        if (i + 1 >= text.size())
            fail(where + ": a backslash ends the text");
        char next = text[++i];
        switch (next) {
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        case '\\':
            out += '\\';
            break;
        default:
            fail(where + ": unknown escape \\" + std::string(1, next));
        }
    }
    return out;
}

// Reads "key<TAB>text" lines; '#' starts a comment line, blank lines are skipped.
std::vector<Row> readTable(const fs::path& path, bool required)
{
    std::vector<Row> rows;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (required)
            fail("cannot read " + path.string());
        return rows;
    }
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        const std::string where = path.filename().string() + ":" + std::to_string(number);
        const auto tab = line.find('\t');
        if (tab == std::string::npos || tab == 0)
            fail(where + ": expected a key, a tab and a text");
        Row row;
        row.key = line.substr(0, tab);
        row.text = unescape(line.substr(tab + 1), where);
        row.line = number;
        if (row.text.empty())
            fail(where + ": empty text for " + row.key);
        rows.push_back(std::move(row));
    }
    return rows;
}

// Decodes UTF-8 strictly; a malformed file is an error, never a garbled text.
std::vector<char32_t> decodeUtf8(const std::string& text, const std::string& where)
{
    std::vector<char32_t> out;
    for (size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        int extra = 0;
        char32_t cp = 0;
        if (b < 0x80) {
            cp = b;
        } else if ((b & 0xE0) == 0xC0) {
            cp = b & 0x1F;
            extra = 1;
        } else if ((b & 0xF0) == 0xE0) {
            cp = b & 0x0F;
            extra = 2;
        } else if ((b & 0xF8) == 0xF0) {
            cp = b & 0x07;
            extra = 3;
        } else {
            fail(where + ": invalid UTF-8");
        }
        if (i + extra >= text.size())
            fail(where + ": truncated UTF-8");
        for (int k = 1; k <= extra; ++k) {
            const auto c = static_cast<unsigned char>(text[i + k]);
            if ((c & 0xC0) != 0x80)
                fail(where + ": invalid UTF-8");
            cp = (cp << 6) | (c & 0x3F);
        }
        const char32_t minimum[] = { 0, 0x80, 0x800, 0x10000 };
        if (cp < minimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            fail(where + ": invalid UTF-8");
        if (cp < 0x20 && cp != '\n' && cp != '\t')
            fail(where + ": control character in text");
        if (cp >= 0x7F && cp < 0xA0)
            fail(where + ": control character in text");
        out.push_back(cp);
        i += 1 + extra;
    }
    return out;
}

// A char16_t literal with its length in UTF-16 units. Non-ASCII characters are written as
// universal character names so the generated file does not depend on the compiler's charset.
std::string utf16Literal(const std::string& text, const std::string& where, size_t* units)
{
    std::string out = "u\"";
    size_t count = 0;
    char buffer[16];
    for (char32_t cp : decodeUtf8(text, where)) {
        count += cp > 0xFFFF ? 2 : 1;
        switch (cp) {
        case '"':
            out += "\\\"";
            continue;
        case '\\':
            out += "\\\\";
            continue;
        case '\n':
            out += "\\n";
            continue;
        case '\t':
            out += "\\t";
            continue;
        case '?':
            out += "\\?";
            continue;
        default:
            break;
        }
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp <= 0xFFFF) {
            std::snprintf(buffer, sizeof buffer, "\\u%04X", static_cast<unsigned>(cp));
            out += buffer;
        } else {
            std::snprintf(buffer, sizeof buffer, "\\U%08X", static_cast<unsigned>(cp));
            out += buffer;
        }
    }
    out += '"';
    *units = count;
    return out;
}

bool isLower(char c) { return c >= 'a' && c <= 'z'; }
bool isAlnum(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The plain rule: split at "." and "-", keep the first piece, capitalise the first letter of the
// others, join.
std::string plainCaseName(const std::string& key)
{
    std::string out;
    bool capitaliseNext = false;
    for (char c : key) {
        if (c == '.' || c == '-') {
            capitaliseNext = true;
            continue;
        }
        if (capitaliseNext && isLower(c))
            c = static_cast<char>(c - 'a' + 'A');
        capitaliseNext = false;
        out += c;
    }
    return out;
}

bool isIdentifier(const std::string& name)
{
    if (name.empty() || !(isLower(name[0]) || (name[0] >= 'A' && name[0] <= 'Z')))
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) { return isAlnum(c); });
}

void validateKey(const std::string& key, const std::string& where)
{
    if (key.empty() || key.front() == '.' || key.back() == '.'
        || key.find("..") != std::string::npos)
        fail(where + ": malformed key \"" + key + "\"");
    const auto segments = std::count(key.begin(), key.end(), '.') + 1;
    if (segments < 2 || segments > 5)
        fail(where + ": a key has two to five segments: \"" + key + "\"");
    for (char c : key) {
        if (!isAlnum(c) && c != '.' && c != '-' && c != '_')
            fail(where + ": unexpected character in key \"" + key + "\"");
    }
}

void writeIfChanged(const fs::path& path, const std::string& content)
{
    {
        std::ifstream in(path, std::ios::binary);
        if (in) {
            std::stringstream existing;
            existing << in.rdbuf();
            if (existing.str() == content)
                return;
        }
    }
    const fs::path temporary = path.string() + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out)
            fail("cannot write " + temporary.string());
        out << content;
        if (!out.flush())
            fail("cannot write " + temporary.string());
    }
    fs::rename(temporary, path);
}

const char* kBanner = "// Generated by vorix-l10ngen from resources/l10n. Do not edit.\n";

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        fail("usage: vorix-l10ngen <data folder> <output folder>");
    const fs::path dataDir = argv[1];
    const fs::path outDir = argv[2];
    fs::create_directories(outDir);

    // Keys and their order.
    const std::vector<Row> english = readTable(dataDir / "en-US.tsv", true);
    if (english.empty())
        fail("en-US.tsv holds no keys");
    if (english.size() > 65535)
        fail("too many keys");
    std::map<std::string, size_t> indexOf;
    for (size_t i = 0; i < english.size(); ++i) {
        const std::string where = "en-US.tsv:" + std::to_string(english[i].line);
        validateKey(english[i].key, where);
        if (!indexOf.emplace(english[i].key, i).second)
            fail(where + ": duplicate key " + english[i].key);
    }

    // Case names.
    std::map<std::string, std::string> exceptions;
    for (const Row& row : readTable(dataDir / "case-names.tsv", false)) {
        if (!indexOf.count(row.key))
            fail("case-names.tsv:" + std::to_string(row.line) + ": unknown key " + row.key);
        exceptions[row.key] = row.text;
    }
    std::vector<std::string> caseNames;
    std::set<std::string> seenNames;
    for (const Row& row : english) {
        const auto exception = exceptions.find(row.key);
        std::string name
            = exception != exceptions.end() ? exception->second : plainCaseName(row.key);
        if (!isIdentifier(name))
            fail("key " + row.key + " gives the case name \"" + name
                + "\", which is not an identifier; list it in case-names.tsv");
        if (!seenNames.insert(name).second)
            fail("two keys share the case name " + name);
        caseNames.push_back(std::move(name));
    }

    // Texts, one column per locale.
    std::vector<std::vector<std::optional<std::string>>> columns(kLocaleCount);
    for (int l = 0; l < kLocaleCount; ++l) {
        auto& column = columns[l];
        column.assign(english.size(), std::nullopt);
        const std::string file = std::string(kLocales[l].raw) + ".tsv";
        for (const Row& row : readTable(dataDir / file, l == 0)) {
            const std::string where = file + ":" + std::to_string(row.line);
            const auto found = indexOf.find(row.key);
            if (found == indexOf.end())
                fail(where + ": key " + row.key + " is not in en-US.tsv");
            if (column[found->second])
                fail(where + ": duplicate key " + row.key);
            column[found->second] = row.text;
        }
    }

    const size_t count = english.size();

    // The key header.
    {
        std::string h = kBanner;
        h += "#pragma once\n\n#include <QtGlobal>\n\nnamespace VorixL10n {\n\n";
        h += "// Every text the user interface shows, named by its dotted key "
             "(toRaw/keyFromRaw).\n";
        h += "enum class Key : quint16 {\n";
        for (size_t i = 0; i < count; ++i)
            h += "    " + caseNames[i] + ",\n";
        h += "};\n\ninline constexpr int keyCount = " + std::to_string(count) + ";\n\n";
        h += "} // namespace VorixL10n\n";
        writeIfChanged(outDir / "VorixL10nKey.h", h);
    }

    // Dotted keys, case names, sorted index.
    {
        std::string c = kBanner;
        c += "#include \"Core/L10n/L10nData.h\"\n\nnamespace VorixL10n::Detail {\n\n";
        size_t units = 0;
        c += "const QStringView dottedKeys[keyCount] = {\n";
        for (size_t i = 0; i < count; ++i) {
            const std::string literal = utf16Literal(english[i].key, english[i].key, &units);
            c += "    QStringView(" + literal + ", " + std::to_string(units) + "),\n";
        }
        c += "};\n\nconst QStringView caseNames[keyCount] = {\n";
        for (size_t i = 0; i < count; ++i) {
            const std::string literal = utf16Literal(caseNames[i], caseNames[i], &units);
            c += "    QStringView(" + literal + ", " + std::to_string(units) + "),\n";
        }
        // Keys are ASCII, so byte order equals UTF-16 code unit order.
        std::vector<size_t> order(count);
        for (size_t i = 0; i < count; ++i)
            order[i] = i;
        std::sort(order.begin(), order.end(),
            [&](size_t a, size_t b) { return english[a].key < english[b].key; });
        c += "};\n\nconst quint16 keysInDottedOrder[keyCount] = {\n";
        for (size_t i = 0; i < count; ++i)
            c += "    " + std::to_string(order[i]) + ",\n";
        c += "};\n\n} // namespace VorixL10n::Detail\n";
        writeIfChanged(outDir / "VorixL10nKeys.cpp", c);
    }

    // One column per locale.
    for (int l = 0; l < kLocaleCount; ++l) {
        std::string c = kBanner;
        c += "#include \"Core/L10n/L10nData.h\"\n\nnamespace VorixL10n::Detail {\n\n";
        c += "// " + std::string(kLocales[l].raw) + "; a null entry has no text in this locale.\n";
        c += "extern const QStringView texts_" + std::string(kLocales[l].ident) + "[keyCount];\n";
        c += "const QStringView texts_" + std::string(kLocales[l].ident) + "[keyCount] = {\n";
        for (size_t i = 0; i < count; ++i) {
            const auto& text = columns[l][i];
            if (!text) {
                c += "    QStringView(),\n";
                continue;
            }
            size_t units = 0;
            const std::string where = std::string(kLocales[l].raw) + ".tsv " + english[i].key;
            const std::string literal = utf16Literal(*text, where, &units);
            c += "    QStringView(" + literal + ", " + std::to_string(units) + "),\n";
        }
        c += "};\n\n} // namespace VorixL10n::Detail\n";
        writeIfChanged(outDir / ("VorixL10nTexts_" + std::string(kLocales[l].ident) + ".cpp"), c);
    }

    // The columns in locale order.
    {
        std::string c = kBanner;
        c += "#include \"Core/L10n/L10nData.h\"\n\nnamespace VorixL10n::Detail {\n\n";
        for (const Locale& locale : kLocales)
            c += "extern const QStringView texts_" + std::string(locale.ident) + "[keyCount];\n";
        c += "\nconst TextColumns builtInColumns = { {\n";
        for (const Locale& locale : kLocales)
            c += "    texts_" + std::string(locale.ident) + ",\n";
        c += "} };\n\n} // namespace VorixL10n::Detail\n";
        writeIfChanged(outDir / "VorixL10nColumns.cpp", c);
    }
    return 0;
}
