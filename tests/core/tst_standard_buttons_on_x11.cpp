#include "core/all_translations.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>
#include "common/test_paths.h"

// Qt words the standard buttons of an alert through the platform theme of the desktop it runs
// on. On GNOME and Xfce that theme asks for texts of its own ("&OK", "&Cancel"), so the
// program's Qt texts must hold them too, or a Vietnamese alert shows English buttons there.
class TstStandardButtonsOnX11 : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // The offscreen platform has a theme of its own: only a display brings the desktop's.
        QCOMPARE(QGuiApplication::platformName(), QString("xcb"));
    }

    void buttonsFollowTheLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("text");
        QTest::newRow("vi OK") << "vi" << int(QDialogButtonBox::Ok) << QString("&Đồng ý");
        QTest::newRow("vi Cancel") << "vi" << int(QDialogButtonBox::Cancel) << QString("&Hủy");
        QTest::newRow("vi Save") << "vi" << int(QDialogButtonBox::Save) << QString("&Lưu");
        QTest::newRow("vi Close") << "vi" << int(QDialogButtonBox::Close) << QString("Đó&ng");
        QTest::newRow("vi Discard")
            << "vi" << int(QDialogButtonBox::Discard) << QString("Đóng không lưu");
        // The buttons the desktop's theme does not word itself come from the generic theme.
        QTest::newRow("vi Yes") << "vi" << int(QDialogButtonBox::Yes) << QString("&Có");
        QTest::newRow("en OK") << "en" << int(QDialogButtonBox::Ok) << QString("&OK");
        QTest::newRow("en Cancel") << "en" << int(QDialogButtonBox::Cancel) << QString("&Cancel");
    }
    void buttonsFollowTheLanguage()
    {
        QFETCH(QString, language);
        QFETCH(int, button);
        QCoro::waitFor(allTranslations().setNewLanguage(language));
        const auto standard = QDialogButtonBox::StandardButton(button);
        QDialogButtonBox box(standard);
        QTEST(box.button(standard)->text(), "text");
    }

    // An alert as the program shows one: its button worded in Vietnamese on this desktop too.
    void alertButtonOnGnome()
    {
        QCoro::waitFor(allTranslations().setNewLanguage("vi"));
        QMessageBox box(QMessageBox::NoIcon, "Lỗi", "Không có kết nối mạng", QMessageBox::Ok);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QCOMPARE(box.button(QMessageBox::Ok)->text(), QString("&Đồng ý"));
        const QString dir = test_paths::screenshotDir();
        QDir().mkpath(dir);
        QVERIFY(box.grab().save(dir + "/alert-gnome-vi.png"));
    }
};

int main(int argc, char **argv)
{
    // The platform theme is chosen once, when the application starts, by the desktop it is on.
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("XDG_CURRENT_DESKTOP", "GNOME");
    QApplication app(argc, argv);
    TstStandardButtonsOnX11 test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_standard_buttons_on_x11.moc"
