#pragma once
#include <QCoro/QCoroTask>

#include <chrono>

// Work that must not be cut off when the program quits: the push calls and the server request
// of a topics save run on after their screen has gone, and an event loop that has ended runs
// none of them. The shell holds its close until this work has ended (or a bound has passed).

// Starts the work like detach, counted until it ends.
void keepUntilDone(QCoro::Task<> &&task);
// True while kept work runs.
[[nodiscard]] bool workPending();
// Waits until no kept work runs, at most the time-out; true when none runs any more.
QCoro::Task<bool> pendingWorkDone(std::chrono::milliseconds timeout);
