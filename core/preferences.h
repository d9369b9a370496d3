#pragma once
// The preference store has one writer. A change is read back at once by value() and contains(),
// and stored on the disk thread: QSettings' commit (the whole file written, synced to disk and
// renamed over the old one) never runs on the interface thread, where a busy disk would hold
// every tap and every price behind it.
//
// Every write of the program's preferences goes through here. QSettings objects of one process
// share their unsaved changes, so a change set on the interface thread would be committed by
// whichever QSettings syncs next, on whichever thread that is.

#include <QCoro/QCoroTask>
#include <QSettings>
#include <QString>
#include <QVariant>

namespace preferences {

// Reads several preferences through one look at the store (each QSettings made checks the file
// on disk): the stored value of a key, or the change handed over last and not yet stored.
class Reader
{
public:
    [[nodiscard]] QVariant value(const QString &key, const QVariant &fallback = {}) const;
    [[nodiscard]] bool contains(const QString &key) const;

private:
    QSettings mStore;
};

// The same for one key.
QVariant value(const QString &key, const QVariant &fallback = {});
bool contains(const QString &key);

// Hand a change to the writer (interface thread). Changes of one key land in the order given;
// a change that cannot be stored is kept and tried again with the next.
void set(const QString &key, const QVariant &value);
void remove(const QString &key);

// Completes once every change handed over before it has been stored: true, or false when the
// store could not be written (the changes stay handed over).
QCoro::Task<bool> stored();

// Whether changes are handed over and not yet stored.
[[nodiscard]] bool anyHandedOver();

// At quit: stores every change handed over on the calling thread, after the write the disk
// thread may be doing; what is still queued there then finds nothing left to write.
bool storeNow();

// The store's file, as the writer marks it in work while a write is queued or running.
const QString &storePath();

} // namespace preferences
