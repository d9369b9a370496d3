#pragma once
// Files replaced whole while the interface thread goes on: the sync to disk and the rename of a
// finished file run on a worker thread, and until the interface thread is told that they are
// done (or that the old file stayed) the file counts as in work. Nothing of the program reads or
// rewrites a file in work: async readers wait for it, the synchronous ones leave it for later.

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>

class QSaveFile;

// Marks a file as in work for the lifetime of the object (several marks of one file nest).
class FileWork
{
public:
    explicit FileWork(const QString &path);
    ~FileWork();
    FileWork(const FileWork &) = delete;
    FileWork &operator=(const FileWork &) = delete;

private:
    QString mPath;
};

[[nodiscard]] bool isFileInWork(const QString &path);
// Completes once no work on the file is left (at once when there is none).
QCoro::Task<> fileWorkEnded(QString path);

// Runs work on the disk thread and completes on the calling thread with its result (false when
// it threw). Disk work runs one piece at a time, in the order it was handed over.
QCoro::Task<bool> onDiskThread(std::function<bool()> work);
// The same for work whose failure the caller handles: what it threw is thrown again on the
// calling thread.
QCoro::Task<> onDiskThreadOrThrow(std::function<void()> work);

// QSaveFile::commit (flush, sync, rename over the old file) on the disk thread; the file is in
// work until it completes. The file must stay untouched until then.
QCoro::Task<bool> commitAside(QSaveFile &file);
// Replaces the file at path with bytes, the write and the sync on the disk thread; the file is
// in work until it completes. Replacements of one file land in the order they were made.
QCoro::Task<bool> replaceAside(QString path, QByteArray bytes);
