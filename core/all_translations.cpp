/*
 * Keeps the texts of one language, read from a JSON resource into a map of sections and keys, and
 * answers lookups by the program and by Qt from it. setNewLanguage fills the map, renews Qt's
 * translators and then starts the registered callback, so that the callback already reads the new
 * texts. OwnQtTexts refers to the store instead of copying from it, which is why it is installed
 * once while Qt's own catalogue is exchanged with the language.
 */
#include "core/all_translations.h"

#include "core/async.h"
#include "core/log.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QTranslator>

#include <stdexcept>

namespace {

QString assetPath(const QString &code)
{
    // "vi" gives ":/assets/locale/locale_vi.json"; the leading ":" makes it a file compiled into
    // the program's Qt resources.
    return QStringLiteral(":/assets/locale/locale_") + code + QStringLiteral(".json");
}

GlobalTranslations::Sections readSections(const QString &code)
{
    QFile file(assetPath(code));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("no translations for language " + code.toStdString());
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    // A parse error leaves a null document, so this one test catches both broken JSON and a root
    // of another type.
    if (!document.isObject())
        throw std::runtime_error("translations for " + code.toStdString() + " are not an object");
    GlobalTranslations::Sections sections;
    const QJsonObject root = document.object();
    for (auto section = root.begin(); section != root.end(); ++section) {
        auto &texts = sections[section.key()];
        // A section whose value is not an object becomes an empty section, and a member that is
        // not a string becomes an empty text; neither raises an error.
        const QJsonObject members = section.value().toObject();
        for (auto member = members.begin(); member != members.end(); ++member)
            texts.insert(member.key(), member.value().toString());
    }
    return sections;
}

} // namespace

// Answers Qt's own texts from the section "qt" of the loaded file, keyed by Qt's context and
// text ("QPlatformTheme/OK"); nothing for a text it does not hold, so Qt keeps its own.
class OwnQtTexts : public QTranslator
{
public:
    explicit OwnQtTexts(const GlobalTranslations &store) : mStore(store) {}

    // A null string tells Qt that this translator has no answer, and the search goes on. The map
    // is read anew at each call, so a language change needs no reinstallation.
    QString translate(const char *context, const char *sourceText, const char *, int) const override
    {
        if (!mStore.localizedValues || !context || !sourceText)
            return {};
        const auto texts = mStore.localizedValues->constFind(QStringLiteral("qt"));
        if (texts == mStore.localizedValues->cend())
            return {};
        return texts->value(QLatin1String(context) + QLatin1Char('/') +
                            QString::fromUtf8(sourceText));
    }
    // No catalogue is loaded into this object, so the base class would report it as empty, and
    // installTranslator reports failure for an empty translator.
    [[nodiscard]] bool isEmpty() const override { return false; }

private:
    const GlobalTranslations &mStore;
};

GlobalTranslations::GlobalTranslations() = default;

// Defined here because the header only declares QTranslator, and the unique_ptr members need the
// complete type for deletion. ownQtTexts is declared last and therefore destroyed first, before
// the map it reads.
GlobalTranslations::~GlobalTranslations() = default;

GlobalTranslations &GlobalTranslations::instance()
{
    static GlobalTranslations theInstance;
    return theInstance;
}

GlobalTranslations &allTranslations()
{
    return GlobalTranslations::instance();
}

QString translated(const char *section, const char *key)
{
    // Section and key are taken as Latin-1; a msg key with other characters needs the QString
    // overload of msgText.
    return allTranslations().text(QLatin1String(section), QLatin1String(key));
}

QString msgText(const char *key)
{
    return allTranslations().text(QStringLiteral("msg"), QLatin1String(key));
}

QString msgText(const QString &key)
{
    return allTranslations().text(QStringLiteral("msg"), key);
}

QString GlobalTranslations::text(const QString &section, const QString &key) const
{
    if (localizedValues) {
        const auto texts = localizedValues->constFind(section);
        if (texts != localizedValues->cend()) {
            // Looking for the entry rather than its value keeps a stored empty text apart from a
            // missing one: the former is returned as it is.
            const auto found = texts->constFind(key);
            if (found != texts->cend())
                return *found;
        }
    }
    return QStringLiteral("** ") + key + QStringLiteral(" not found");
}

QString GlobalTranslations::currentLanguage() const
{
    return locale.value_or(QString());
}

// A fixed list, not derived from the resource files, and setNewLanguage does not check against it.
QList<QLocale> GlobalTranslations::supportedLocales() const
{
    return {QLocale(QLocale::English, QLocale::AnyTerritory),
            QLocale(QLocale::Vietnamese, QLocale::AnyTerritory)};
}

QCoro::Task<> GlobalTranslations::init(const QString &code)
{
    // Once a language is loaded the call does nothing, even for a different code.
    if (!localizedValues)
        co_await setNewLanguage(code);
}

QCoro::Task<> GlobalTranslations::setNewLanguage(const QString &code)
{
    const QString canonical = canonicalLanguage(code.isEmpty() ? QStringLiteral("en") : code);
    locale = canonical;
    localizedValues = readSections(canonical);
    installQtTranslations(canonical);
    // The callback is started but not awaited, so this task can finish before the callback's work
    // does.
    if (onLocaleChangedCallback)
        detach(onLocaleChangedCallback());
    co_return;
}

void GlobalTranslations::installQtTranslations(const QString &code)
{
    // Translators need an application object; without one the program's own texts still work.
    if (!QCoreApplication::instance())
        return;
    // Qt asks the translator installed last first. Installing this one a single time, before any
    // catalogue, keeps it behind each catalogue that follows.
    if (!ownQtTexts) {
        ownQtTexts = std::make_unique<OwnQtTexts>(*this);
        QCoreApplication::installTranslator(ownQtTexts.get());
    }
    if (qtCatalogue)
        QCoreApplication::removeTranslator(qtCatalogue.get());
    qtCatalogue = std::make_unique<QTranslator>();
    if (qtCatalogue->load(QStringLiteral("qt_") + code,
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(qtCatalogue.get());
    } else {
        qCInfo(lcCore) << "no Qt catalogue for" << code;
        // Leaves no catalogue behind that was not installed, so the next language change has
        // nothing to remove.
        qtCatalogue.reset();
    }
}

void GlobalTranslations::setOnLocaleChangedCallback(LocaleChangedCallback callback,
                                                    const void *owner)
{
    onLocaleChangedCallback = std::move(callback);
    callbackOwner = owner;
}

void GlobalTranslations::dropOnLocaleChangedCallback(const void *owner)
{
    // An owner whose callback was replaced in the meantime cannot remove its successor's. A
    // callback registered without an owner cannot be dropped this way, only replaced.
    if (owner && owner == callbackOwner)
        setOnLocaleChangedCallback({});
}

QString GlobalTranslations::canonicalLanguage(const QString &code)
{
    const QString lower = code.toLower();
    const QLocale::Language language = QLocale::codeToLanguage(lower);
    // A code Qt does not know comes back in lower case rather than as an error; if no file exists
    // for it, readSections throws later.
    if (language == QLocale::AnyLanguage || language == QLocale::C)
        return lower;
    return QLocale::languageToCode(language);
}
