#pragma once
#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QLocale>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QTranslator;

// The one store of the user-visible texts: one language at a time, looked up by section
// ("caption", "menu", "msg") and key.
class GlobalTranslations
{
public:
    using Sections = QHash<QString, QHash<QString, QString>>;
    using LocaleChangedCallback = std::function<QCoro::Task<>()>;

    static GlobalTranslations &instance();
    ~GlobalTranslations();

    GlobalTranslations(const GlobalTranslations &) = delete;
    GlobalTranslations &operator=(const GlobalTranslations &) = delete;

    // The text, or "** " + key + " not found" before a load or for a missing section or key.
    [[nodiscard]] QString text(const QString &section, const QString &key) const;
    // The canonical code of the current language, "" before the first load.
    [[nodiscard]] QString currentLanguage() const;
    [[nodiscard]] QList<QLocale> supportedLocales() const;

    // Loads the language only while none is loaded.
    QCoro::Task<> init(const QString &code);
    // Loads a language ("" means English). A language without a file fails with an exception;
    // the texts of the previous language stay then.
    QCoro::Task<> setNewLanguage(const QString &code);
    // The callback of an owner, who takes it back before it goes; a later registration
    // replaces an earlier one.
    void setOnLocaleChangedCallback(LocaleChangedCallback callback, const void *owner = nullptr);
    void dropOnLocaleChangedCallback(const void *owner);
    [[nodiscard]] bool hasOnLocaleChangedCallback() const { return bool(onLocaleChangedCallback); }

    // Replaced deprecated language subtags by their preferred values ("iw" -> "he").
    [[nodiscard]] static QString canonicalLanguage(const QString &code);

private:
    friend class OwnQtTexts;

    GlobalTranslations();
    // Qt's own texts in the language: Qt's catalogue when the system has one, and behind it
    // the section "qt" of the program's own file.
    void installQtTranslations(const QString &code);

    std::optional<QString> locale;  // language code, no country
    std::optional<Sections> localizedValues;
    LocaleChangedCallback onLocaleChangedCallback;
    const void *callbackOwner = nullptr;
    std::unique_ptr<QTranslator> qtCatalogue;
    std::unique_ptr<QTranslator> ownQtTexts;
};

GlobalTranslations &allTranslations();

// A text of the current language by the section and key the program's own code names;
// msgText for the "msg" section, where most of them live. Every layer and screen looks its texts
// up through these.
[[nodiscard]] QString translated(const char *section, const char *key);
[[nodiscard]] QString msgText(const char *key);
[[nodiscard]] QString msgText(const QString &key);
