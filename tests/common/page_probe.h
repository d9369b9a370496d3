#pragma once
// Looking at a page as its user does: the snack bars and alerts it shows, its screenshots.
//
//   PageProbe::snackTexts(page);        // texts of the snack bars shown on the page now
//   PageProbe::alert(page);             // the open alert (title in text(), body in
//   informativeText()) PageProbe::closeAlerts(page);       // presses "Ok" on every open alert
//   PageProbe::save(page, "account");   // build/screenshots/account.png
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QWidget>
#include <QtTest>
#include "common/test_paths.h"

namespace PageProbe {

inline QStringList snackTexts(QWidget *page)
{
    QStringList texts;
    for (const QLabel *label :
         page->window()->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (QByteArray(label->metaObject()->className()) == "SnackBar")
            texts << label->text();
    }
    return texts;
}

inline QMessageBox *alert(QWidget *page, const QString &name = QStringLiteral("ackAlert"))
{
    for (QMessageBox *box : page->window()->findChildren<QMessageBox *>(name)) {
        if (box->isVisible())
            return box;
    }
    return nullptr;
}

inline void closeAlerts(QWidget *page)
{
    for (QMessageBox *box : page->window()->findChildren<QMessageBox *>(QStringLiteral("ackAlert")))
        box->done(QMessageBox::Ok);
}

inline bool save(QWidget *page, const QString &name)
{
    QTest::qWait(50); // layouts and scroll bars settle as they would on the screen
    const QString dir = test_paths::screenshotDir();
    return QDir().mkpath(dir) &&
           page->grab().toImage().save(dir + QLatin1Char('/') + name + ".png");
}

} // namespace PageProbe
