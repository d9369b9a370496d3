#pragma once
// A home folder, a documents folder and a preference store of the test's own, for a test that
// runs the instruments in its own process: nothing it does reads or changes the runner's.
#include "core/core_state.h"

#include <QStandardPaths>
#include <QTemporaryDir>

class OwnHome
{
public:
    // Points the process's home, its configuration and data folders and the documents folder
    // of the instruments at the fixture's folders; false when they could not be made.
    [[nodiscard]] bool setUp()
    {
        if (!mHome.isValid() || !mDocuments.isValid())
            return false;
        qputenv("HOME", mHome.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (mHome.path() + "/config").toUtf8());
        qputenv("XDG_DATA_HOME", (mHome.path() + "/data").toUtf8());
        QStandardPaths::setTestModeEnabled(true);
        coreState().mDir = mDocuments.path();
        return true;
    }
    [[nodiscard]] QString documents() const { return mDocuments.path(); }

private:
    QTemporaryDir mHome;
    QTemporaryDir mDocuments;
};
