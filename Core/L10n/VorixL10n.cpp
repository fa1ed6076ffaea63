#include "Core/L10n/VorixL10n.h"

#include "Core/L10n/L10nData.h"
#include "Support/UserDefaults.h"

#include <QLocale>

#include <algorithm>
#include <atomic>
#include <mutex>

namespace VorixL10n {

namespace {

// -1 until the first lookup reads the stored choice and the system locale.
std::atomic<int> g_currentLocale { -1 };

VorixLocale readCurrentLocale()
{
    const QString stored
        = Vorix::UserDefaults::standard().string(QString::fromLatin1(localeOverrideDefaultsKey));
    return resolveCurrentLocale(stored, systemLocaleIdentifier());
}

const Placeholder* findValue(std::span<const Placeholder> values, QStringView name)
{
    for (const Placeholder& value : values) {
        if (value.name == name)
            return &value;
    }
    return nullptr;
}

} // namespace

namespace Detail {

QStringView lookup(const TextColumns& columns, Key key, VorixLocale locale)
{
    const auto index = static_cast<size_t>(key);
    if (index >= static_cast<size_t>(keyCount))
        return {};
    const QStringView chosen = columns[static_cast<size_t>(locale)][index];
    if (!chosen.isEmpty())
        return chosen;
    const QStringView english = columns[static_cast<size_t>(VorixLocale::enUS)][index];
    if (!english.isEmpty())
        return english;
    return dottedKeys[index];
}

void storeCurrentLocale(VorixLocale locale)
{
    g_currentLocale.store(static_cast<int>(locale), std::memory_order_release);
}

VorixLocale reloadCurrentLocale()
{
    const VorixLocale locale = readCurrentLocale();
    storeCurrentLocale(locale);
    return locale;
}

} // namespace Detail

QString fillPlaceholders(QStringView text, std::span<const Placeholder> values)
{
    qsizetype open = values.empty() ? -1 : text.indexOf(u'{');
    if (open < 0)
        return text.toString();

    QString result;
    result.reserve(text.size() + 16);
    qsizetype copied = 0;
    while (open >= 0) {
        const qsizetype close = text.indexOf(u'}', open + 1);
        if (close < 0)
            break;
        const Placeholder* value = findValue(values, text.sliced(open + 1, close - open - 1));
        if (value) {
            result.append(text.sliced(copied, open - copied));
            result.append(value->value);
            copied = close + 1;
            open = text.indexOf(u'{', copied);
        } else {
            // Not a filled name: keep this brace and look again from the next character, so
            // "{{count}}" still fills its inner "{count}".
            open = text.indexOf(u'{', open + 1);
        }
    }
    result.append(text.sliced(copied));
    return result;
}

QString text(Key key, std::optional<VorixLocale> locale, std::span<const Placeholder> values)
{
    const QStringView raw
        = Detail::lookup(Detail::builtInColumns, key, locale ? *locale : currentLocale());
    if (values.empty() || !raw.contains(u'{')) {
        // The table is static data that lives as long as the program: share it, copy nothing.
        return QString::fromRawData(raw.data(), raw.size());
    }
    return fillPlaceholders(raw, values);
}

QString text(Key key) { return text(key, std::nullopt, {}); }

QString text(Key key, std::initializer_list<Placeholder> values)
{
    return text(key, std::nullopt, std::span<const Placeholder>(values.begin(), values.size()));
}

QString text(Key key, VorixLocale locale, std::initializer_list<Placeholder> values)
{
    return text(key, locale, std::span<const Placeholder>(values.begin(), values.size()));
}

VorixLocale currentLocale()
{
    const int cached = g_currentLocale.load(std::memory_order_acquire);
    if (cached >= 0)
        return static_cast<VorixLocale>(cached);
    // First use: one caller reads the stored choice and the system locale, concurrent first
    // callers wait for it. A locale set meanwhile through LocaleSetting is kept.
    static std::once_flag once;
    std::call_once(once, [] {
        int expected = -1;
        g_currentLocale.compare_exchange_strong(
            expected, static_cast<int>(readCurrentLocale()), std::memory_order_acq_rel);
    });
    return static_cast<VorixLocale>(g_currentLocale.load(std::memory_order_acquire));
}

VorixLocale resolve(std::optional<QStringView> identifier)
{
    if (identifier)
        return matchingLocale(*identifier);
    return currentLocale();
}

VorixLocale resolveCurrentLocale(QStringView storedChoice, QStringView systemIdentifier)
{
    if (const auto chosen = localeFromRaw(storedChoice))
        return *chosen;
    return matchingLocale(systemIdentifier);
}

QString systemLocaleIdentifier()
{
    // The first user-interface language honours LANGUAGE as well as LANG/LC_* on Linux.
    const QLocale system = QLocale::system();
    const QStringList languages = system.uiLanguages();
    return languages.isEmpty() ? system.name() : languages.first();
}

QStringView toRaw(Key key)
{
    const auto index = static_cast<size_t>(key);
    return index < static_cast<size_t>(keyCount) ? Detail::dottedKeys[index] : QStringView();
}

std::optional<Key> keyFromRaw(QStringView raw)
{
    const quint16* begin = Detail::keysInDottedOrder;
    const quint16* end = begin + keyCount;
    // The dotted keys are ASCII, so comparing UTF-16 code units orders them as the generator did.
    const auto found = std::lower_bound(begin, end, raw, [](quint16 index, QStringView value) {
        return Detail::dottedKeys[index].compare(value) < 0;
    });
    if (found != end && Detail::dottedKeys[*found] == raw)
        return static_cast<Key>(*found);
    return std::nullopt;
}

std::span<const Key> allKeys()
{
    static const auto keys = [] {
        std::array<Key, keyCount> all {};
        for (int i = 0; i < keyCount; ++i)
            all[static_cast<size_t>(i)] = static_cast<Key>(i);
        return all;
    }();
    return keys;
}

} // namespace VorixL10n
