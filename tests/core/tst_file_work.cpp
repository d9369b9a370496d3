#include "core/file_work.h"
#include "common/disk_hold.h"

#include <QCoro/QCoroTask>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

// Files in work: marked while a replacement of theirs is under way, so that nothing reads or
// rewrites them meanwhile.
class TstFileWork : public QObject
{
    Q_OBJECT

    QTemporaryDir mDir;

    QByteArray onDisk(const QString &path) const
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(mDir.isValid()); }

    // Several marks of one file nest, whichever spelling of its path they were made with: the
    // file stays in work until the last of them ends, and a waiter goes on only then.
    void marksNest_data()
    {
        QTest::addColumn<QString>("second"); // the path of the second mark, under the folder
        QTest::newRow("same path") << "VNM";
        QTest::newRow("another spelling") << "./sub/../VNM";
    }
    void marksNest()
    {
        QFETCH(QString, second);
        const QString path = mDir.filePath("VNM");
        auto first = std::make_unique<FileWork>(path);
        auto other = std::make_unique<FileWork>(mDir.path() + "/" + second);
        const FileWork unrelated(mDir.filePath("FPT"));
        QVERIFY(isFileInWork(path));
        QCoro::Task<> waiter = fileWorkEnded(path);
        first.reset();
        QVERIFY(isFileInWork(path));
        QTest::qWait(50);
        QVERIFY(!waiter.isReady());
        other.reset();
        QVERIFY(!isFileInWork(path));
        QVERIFY(isFileInWork(mDir.filePath("FPT")));
        QCoro::waitFor(std::move(waiter));
        // A mark made again after all ended counts afresh.
        const FileWork again(path);
        QVERIFY(isFileInWork(path));
    }

    // Work handed to the disk thread runs there, in the order it was handed over, and what it
    // threw is thrown again where it was awaited.
    void diskWorkRunsAsideAndThrowsBack()
    {
        const QThread *interface = QThread::currentThread();
        std::vector<int> order;
        const QThread *ranOn = nullptr;
        std::function<void()> first = [&] {
            ranOn = QThread::currentThread();
            order.push_back(1);
        };
        std::function<void()> second = [&] { order.push_back(2); };
        QCoro::waitFor([](std::function<void()> a, std::function<void()> b) -> QCoro::Task<> {
            QCoro::Task<> one = onDiskThreadOrThrow(std::move(a));
            QCoro::Task<> two = onDiskThreadOrThrow(std::move(b));
            co_await std::move(two);
            co_await std::move(one);
        }(std::move(first), std::move(second)));
        QCOMPARE(order, (std::vector<int>{1, 2}));
        QVERIFY(ranOn && ranOn != interface);
        std::function<void()> failing = [] { throw std::runtime_error("short read"); };
        const bool thrownBack =
            QCoro::waitFor([](std::function<void()> work) -> QCoro::Task<bool> {
                try {
                    co_await onDiskThreadOrThrow(std::move(work));
                } catch (const std::runtime_error &) {
                    co_return true;
                }
                co_return false;
            }(std::move(failing)));
        QVERIFY(thrownBack);
    }

    // A file whose commit runs on the disk thread is in work, and the old file in place, until
    // the commit has completed; then the new file is in place and the file no longer in work.
    void aCommitIsInWorkUntilItCompletes()
    {
        const QString path = mDir.filePath("HPG");
        {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("old");
        }
        QSaveFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("new");
        auto hold = std::make_unique<DiskHold>();
        QCoro::Task<bool> commit = commitAside(file);
        QVERIFY(isFileInWork(path));
        QTest::qWait(50);
        QVERIFY(!commit.isReady());
        QVERIFY(isFileInWork(path));
        QCOMPARE(onDisk(path), QByteArray("old"));
        hold.reset();
        QVERIFY(QCoro::waitFor(std::move(commit)));
        QVERIFY(!isFileInWork(path));
        QCOMPARE(onDisk(path), QByteArray("new"));
    }

    // A replacement written on the disk thread: the old file stays until it is in place, and
    // it says whether it was; one that cannot be written leaves no file in work behind.
    void aReplacementAsideSaysWhetherItLanded_data()
    {
        QTest::addColumn<bool>("writable");
        QTest::newRow("a file of the folder") << true;
        QTest::newRow("a folder that is not there") << false;
    }
    void aReplacementAsideSaysWhetherItLanded()
    {
        QFETCH(bool, writable);
        const QString path = writable ? mDir.filePath("FPT") : mDir.filePath("none/FPT");
        if (writable) {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("old");
        }
        auto hold = std::make_unique<DiskHold>();
        QCoro::Task<bool> replaced = replaceAside(path, "new");
        QVERIFY(isFileInWork(path));
        QTest::qWait(50);
        QCOMPARE(onDisk(path), writable ? QByteArray("old") : QByteArray("(none)"));
        hold.reset();
        QCOMPARE(QCoro::waitFor(std::move(replaced)), writable);
        QVERIFY(!isFileInWork(path));
        QCOMPARE(onDisk(path), writable ? QByteArray("new") : QByteArray("(none)"));
    }
};

int main(int argc, char **argv)
{
    // A home, documents folder and preference store of the run's own.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toUtf8());
    qputenv("XDG_DOCUMENTS_DIR", (home.path() + QStringLiteral("/Documents")).toUtf8());
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("TarnwellTest"));
    QCoreApplication::setApplicationName(QStringLiteral("file_work"));
    TstFileWork test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_file_work.moc"
