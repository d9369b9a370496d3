#include "core/file_work.h"

#include "core/log.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>
#include <QDir>
#include <QFuture>
#include <QHash>
#include <QPromise>
#include <QSaveFile>
#include <QThreadPool>

#include <exception>
#include <memory>

namespace {

// The files in work, each with the number of its marks.
QHash<QString, int> &inWork()
{
    static QHash<QString, int> counts;
    return counts;
}

// How often a waiter looks again: a replacement takes far longer than this.
constexpr auto kWorkPoll = std::chrono::milliseconds(10);

QString key(const QString &path) { return QDir::cleanPath(path); }

// One thread: syncs of a busy disk gain nothing from running side by side, and work handed over
// in order lands in order. Destroyed at exit after the work still queued has run.
QThreadPool &diskThread()
{
    static QThreadPool pool;
    static const bool single = (pool.setMaxThreadCount(1), true);
    Q_UNUSED(single)
    return pool;
}

} // namespace

FileWork::FileWork(const QString &path) : mPath(key(path)) { ++inWork()[mPath]; }

FileWork::~FileWork()
{
    if (--inWork()[mPath] <= 0)
        inWork().remove(mPath);
}

bool isFileInWork(const QString &path) { return inWork().contains(key(path)); }

QCoro::Task<> fileWorkEnded(QString path)
{
    while (isFileInWork(path))
        co_await QCoro::sleepFor(kWorkPoll);
}

QCoro::Task<bool> onDiskThread(std::function<bool()> work)
{
    auto promise = std::make_shared<QPromise<bool>>();
    QFuture<bool> future = promise->future();
    promise->start();
    diskThread().start([promise, work = std::move(work)] {
        bool ok = false;
        try {
            ok = work();
        } catch (const std::exception &e) {
            qCWarning(lcCore) << "disk work failed:" << e.what();
        }
        promise->addResult(ok);
        promise->finish();
    });
    co_return co_await future;
}

QCoro::Task<> onDiskThreadOrThrow(std::function<void()> work)
{
    auto failure = std::make_shared<std::exception_ptr>();
    std::function<bool()> run = [work = std::move(work), failure] {
        try {
            work();
        } catch (...) {
            *failure = std::current_exception();
        }
        return true;
    };
    co_await onDiskThread(std::move(run));
    if (*failure)
        std::rethrow_exception(*failure);
}

QCoro::Task<bool> commitAside(QSaveFile &file)
{
    const FileWork work(file.fileName());
    QSaveFile *target = &file;
    // A named function: a closure made inside a co_await expression is destroyed twice by the
    // compiler.
    std::function<bool()> commit = [target] { return target->commit(); };
    const bool ok = co_await onDiskThread(std::move(commit));
    if (!ok)
        qCWarning(lcCore) << "cannot store" << file.fileName();
    co_return ok;
}

QCoro::Task<bool> replaceAside(QString path, QByteArray bytes)
{
    const FileWork work(path);
    std::function<bool()> write = [path, bytes] {
        QSaveFile file(path);
        if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
            return true;
        qCWarning(lcCore) << "cannot store" << path << file.errorString();
        return false;
    };
    co_return co_await onDiskThread(std::move(write));
}

