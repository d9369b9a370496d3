#include "core/preferences.h"

#include "core/async.h"
#include "core/file_work.h"
#include "core/log.h"

#include <QMap>
#include <QSettings>

#include <functional>
#include <mutex>
#include <optional>

namespace {

// A change handed over: a value, or none for a removal.
using Change = std::optional<QVariant>;

struct Writer
{
    std::mutex writing; // held while the store is written, on whichever thread
    std::mutex lock;    // guards what follows
    QMap<QString, Change> pending;
    bool scheduled = false; // a write is queued on the disk thread and has not taken them yet
};

Writer &writer()
{
    static Writer w;
    return w;
}

// Stores what is handed over; the caller holds `writing`. A change made again meanwhile stays
// handed over for the next write.
bool writePending(Writer &w)
{
    QMap<QString, Change> changes;
    {
        const std::lock_guard guard(w.lock);
        changes = w.pending;
        w.scheduled = false;
    }
    if (changes.isEmpty())
        return true;
    QSettings store;
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
        if (it.value())
            store.setValue(it.key(), *it.value());
        else
            store.remove(it.key());
    }
    store.sync();
    if (store.status() != QSettings::NoError) {
        qCWarning(lcCore) << "the preference store cannot be written:" << store.fileName() << store.status();
        return false;
    }
    const std::lock_guard guard(w.lock);
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
        const auto held = w.pending.constFind(it.key());
        if (held != w.pending.cend() && held.value() == it.value())
            w.pending.erase(held);
    }
    return true;
}

QCoro::Task<bool> writeOnDiskThread()
{
    const FileWork work(preferences::storePath());
    // A named function: a closure made inside a co_await expression is destroyed twice by the
    // compiler.
    std::function<bool()> write = [] {
        Writer &w = writer();
        const std::lock_guard guard(w.writing);
        return writePending(w);
    };
    co_return co_await onDiskThread(std::move(write));
}

void handOver(const QString &key, Change change)
{
    Writer &w = writer();
    {
        const std::lock_guard guard(w.lock);
        w.pending.insert(key, std::move(change));
        if (w.scheduled)
            return;
        w.scheduled = true;
    }
    detach(writeOnDiskThread());
}

// The change of key not yet stored, if any.
std::optional<Change> handedOver(const QString &key)
{
    Writer &w = writer();
    const std::lock_guard guard(w.lock);
    const auto it = w.pending.constFind(key);
    if (it == w.pending.cend())
        return std::nullopt;
    return it.value();
}

} // namespace

namespace preferences {

QVariant Reader::value(const QString &key, const QVariant &fallback) const
{
    if (const std::optional<Change> change = handedOver(key))
        return *change ? **change : fallback;
    return mStore.value(key, fallback);
}

bool Reader::contains(const QString &key) const
{
    if (const std::optional<Change> change = handedOver(key))
        return change->has_value();
    return mStore.contains(key);
}

QVariant value(const QString &key, const QVariant &fallback) { return Reader().value(key, fallback); }

bool contains(const QString &key) { return Reader().contains(key); }

void set(const QString &key, const QVariant &value) { handOver(key, value); }

void remove(const QString &key) { handOver(key, std::nullopt); }

QCoro::Task<bool> stored() { return writeOnDiskThread(); }

bool anyHandedOver()
{
    Writer &w = writer();
    const std::lock_guard guard(w.lock);
    return !w.pending.isEmpty();
}

bool storeNow()
{
    Writer &w = writer();
    const std::lock_guard guard(w.writing);
    return writePending(w);
}

const QString &storePath()
{
    static const QString path = QSettings().fileName();
    return path;
}

} // namespace preferences
