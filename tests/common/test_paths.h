#pragma once

#include <QString>

// Where the tests find the project's files and the programs they run. The folders live in one
// source file of their own, so that a second clone or work tree compiles every test program
// from the compiler cache and only that file afresh.
namespace test_paths {
QString sourceDir();
QString binaryDir();
QString screenshotDir();
QString devserverProgram();
QString appProgram();
} // namespace test_paths
