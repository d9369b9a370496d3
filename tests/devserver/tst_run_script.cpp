// The run script builds what it runs, the program and the server, and not the tests: a
// newcomer's first run waits for two targets, not for the whole tree.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include "common/test_paths.h"

class TstRunScript : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void buildsOnlyTheProgramAndTheServer()
    {
        // A cmake that writes down how it was called and fails, so that the script stops there.
        QTemporaryDir stubs;
        QVERIFY(stubs.isValid());
        const QString calls = stubs.filePath(QStringLiteral("calls"));
        QFile cmake(stubs.filePath(QStringLiteral("cmake")));
        QVERIFY(cmake.open(QIODevice::WriteOnly));
        cmake.write(QStringLiteral("#!/bin/sh\necho \"$*\" >> '%1'\nexit 3\n").arg(calls).toUtf8());
        cmake.close();
        cmake.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        QProcess run;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PATH"), stubs.path() + QLatin1Char(':') + env.value("PATH"));
        env.insert(QStringLiteral("BUILD_DIR"), test_paths::binaryDir());
        run.setProcessEnvironment(env);
        run.setWorkingDirectory(test_paths::sourceDir());
        run.start(QStringLiteral("bash"), {test_paths::sourceDir() + QStringLiteral("/scripts/run")});
        QVERIFY(run.waitForFinished(60000));
        QVERIFY2(run.exitCode() != 0, "the script went on past a failed build");

        QFile recorded(calls);
        QVERIFY(recorded.open(QIODevice::ReadOnly));
        const QStringList lines =
            QString::fromUtf8(recorded.readAll()).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 1);
        const QStringList args = lines.first().split(' ', Qt::SkipEmptyParts);
        QVERIFY2(args.startsWith(QStringLiteral("--build")), qPrintable(lines.first()));
        const qsizetype target = args.indexOf(QStringLiteral("--target"));
        QVERIFY2(target > 0, qPrintable(lines.first()));
        QCOMPARE(args.mid(target + 1), (QStringList{"tarnwell", "tarnwell-devserver"}));
    }
};

QTEST_GUILESS_MAIN(TstRunScript)
#include "tst_run_script.moc"
