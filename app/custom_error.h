#pragma once
#include <QFrame>
#include <QString>

#include <exception>
#include <functional>

// What is known of a component that failed to build.
struct ErrorDetails
{
    QString summary;
    QString library;
    QString context;
    QString stack;
};

// The view shown in place of a component that failed to build: a red card with the details.
class CustomError : public QFrame
{
    Q_OBJECT
public:
    explicit CustomError(ErrorDetails details, QWidget *parent = nullptr);

    [[nodiscard]] static QString textOf(const ErrorDetails &details);

    const ErrorDetails errorDetails;
};

// Builds a component, or its error view when the builder throws.
QWidget *buildOrError(const std::function<QWidget *()> &build, QWidget *parent = nullptr);
