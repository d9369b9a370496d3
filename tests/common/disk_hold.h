#pragma once
// Holds the disk thread until released: work handed to it meanwhile waits in line, so a test can
// look at what the interface thread sees while a sync to disk is still to come.
#include "core/file_work.h"

#include <QCoro/QCoroTask>
#include <QSemaphore>

#include <functional>

class DiskHold
{
public:
    DiskHold() { mStarted.acquire(); }
    ~DiskHold() { release(); }
    DiskHold(const DiskHold &) = delete;
    DiskHold &operator=(const DiskHold &) = delete;

    void release()
    {
        if (mReleased)
            return;
        mReleased = true;
        mGate.release();
        QCoro::waitFor(std::move(mHeld));
    }

private:
    QCoro::Task<bool> hold()
    {
        std::function<bool()> wait = [this] {
            mStarted.release();
            mGate.acquire();
            return true;
        };
        return onDiskThread(std::move(wait));
    }

    QSemaphore mGate;
    QSemaphore mStarted;
    bool mReleased = false;
    QCoro::Task<bool> mHeld = hold();
};
