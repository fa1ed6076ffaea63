/*
 * Gives capabilities their text names and holds two fixed audit lists as read-only data. Each list
 * is built on the first call of its function and then handed out by reference, so callers share
 * one copy. Nothing here probes the system or switches behaviour: the lists are descriptive text.
 */
#include "ClientCapabilityTables.h"

QString toRaw(AppleClientCapability capability)
{
    switch (capability) {
    case AppleClientCapability::localExecutor:
        return QStringLiteral("localExecutor");
    case AppleClientCapability::directoryPicker:
        return QStringLiteral("directoryPicker");
    case AppleClientCapability::nativeMenus:
        return QStringLiteral("nativeMenus");
    case AppleClientCapability::keychain:
        return QStringLiteral("keychain");
    }
    // Reached only by a value outside the enumerators, because the switch returns for each of
    // them.
    return QStringLiteral("localExecutor");
}

std::optional<AppleClientCapability> appleClientCapabilityFromRaw(QStringView raw)
{
    // Matches exactly and case-sensitively against the names toRaw gives, so "Keychain" finds
    // nothing. An enumerator left out of this list could be written but not read back.
    for (auto capability :
        { AppleClientCapability::localExecutor, AppleClientCapability::directoryPicker,
            AppleClientCapability::nativeMenus, AppleClientCapability::keychain }) {
        if (toRaw(capability) == raw)
            return capability;
    }
    return std::nullopt;
}

namespace AppleClientCapabilityMatrix {

// The entries here all have the obsoleteFlutterWorkaround status, so their reason stays empty; a
// stillRequired entry is the one that would fill it.
const QList<DesktopFlagAudit>& desktopFlagAudits()
{
    using Kind = DesktopFlagAudit::AppleStatus::Kind;
    // Initialising a function-local static is thread-safe, and the returned reference stays valid
    // until the program's statics are destroyed.
    static const QList<DesktopFlagAudit> audits {
        { QStringLiteral("FLUTTER_MACOS_NATIVE_PASTE_FALLBACK"),
            QStringLiteral("Worked around a toolkit issue where paste did not reach the native "
                           "responder's paste action."),
            { Kind::obsoleteFlutterWorkaround, {} } },
        { QStringLiteral("FLUTTER_MACOS_DISABLE_ANIMATED_SCROLL"),
            QStringLiteral("Suppressed jittery scrolling caused by the toolkit embedder's layout "
                           "pass on macOS."),
            { Kind::obsoleteFlutterWorkaround, {} } },
        { QStringLiteral("FLUTTER_MACOS_FORCE_DARK_TITLEBAR"),
            QStringLiteral("Fixed title bar tinting on macOS Sonoma, where the toolkit's window "
                           "ignored the application's appearance."),
            { Kind::obsoleteFlutterWorkaround, {} } },
        { QStringLiteral("FLUTTER_MACOS_DISABLE_TEXT_INPUT_SWIZZLE"),
            QStringLiteral("Bypassed the chat input bridge's paste interception when it fought "
                           "the system input methods."),
            { Kind::obsoleteFlutterWorkaround, {} } },
    };
    return audits;
}

const QList<TextInputParityAudit>& textInputParityAudits()
{
    // The three texts of an entry are positional: the behaviour, the earlier approach, then the
    // native default. They share one type, so swapping two of them would still compile and only
    // show up as wrong content.
    static const QList<TextInputParityAudit> audits {
        { QStringLiteral("Paste from system clipboard"),
            QStringLiteral("The earlier client's main window intercepted paste natively around "
                           "the toolkit issue."),
            QStringLiteral("Text and secure text fields route paste through the responder chain "
                           "by default, so no interception is needed.") },
        { QStringLiteral("Accessibility text input (VoiceOver)"),
            QStringLiteral("A platform message channel relayed text into the toolkit's engine."),
            QStringLiteral("Text and secure text fields work with VoiceOver and Switch Control "
                           "through their accessibility labels and standard focus.") },
        { QStringLiteral("macOS Edit menu (Cut / Copy / Paste / Select All)"),
            QStringLiteral("A platform menu bar in the earlier client's entry file registered the "
                           "standard items."),
            QStringLiteral("The platform provides the standard Edit menu by itself when a focused "
                           "text field is in the responder chain.") },
    };
    return audits;
}

} // namespace AppleClientCapabilityMatrix
