/*
 * Runs a page builder and turns its failure into a widget the user can read. Exceptions of any
 * type and a null page take the same path: they become ErrorDetails, are logged and come back as a
 * red card, so the caller gets a widget either way.
 */
#include "app/custom_error.h"

#include "app/log.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {
constexpr int kPadding = 8;

ErrorDetails detailsOf(const std::exception_ptr &error)
{
    ErrorDetails details;
    details.library = QStringLiteral("tarnwell");
    details.context = QStringLiteral("while building a page");
    try {
        // Rethrowing inside the try is how the type behind an exception_ptr is found; what does
        // not derive from std::exception has no text to read.
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        details.summary = QString::fromUtf8(e.what());
    } catch (...) {
        details.summary = QStringLiteral("unknown error");
    }
    return details;
}
} // namespace

CustomError::CustomError(ErrorDetails details, QWidget *parent)
    : QFrame(parent), errorDetails(std::move(details))
{
    setObjectName(QStringLiteral("customError"));
    setAutoFillBackground(true);
    setStyleSheet(QStringLiteral("CustomError{background-color:#f44336;}"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    // Reads the member: the parameter was already moved from in the initializer list.
    auto *label = new QLabel(textOf(errorDetails), this);
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(QStringLiteral("customErrorText"));
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color:white;font-weight:bold;"));
    layout->addWidget(label);
    layout->addStretch();
}

QString CustomError::textOf(const ErrorDetails &details)
{
    return details.summary + QLatin1Char('\n') + details.library + QStringLiteral("  ") +
           details.context + QLatin1Char('\n') + details.stack;
}

QWidget *buildOrError(const std::function<QWidget *()> &build, QWidget *parent)
{
    try {
        QWidget *page = build();
        if (page)
            return page;
        // Caught by the handler just below, so a null page gets the same card as a throwing
        // builder.
        throw std::runtime_error("the page builder gave no page");
    } catch (...) {
        const ErrorDetails details = detailsOf(std::current_exception());
        qCWarning(lcApp) << "page failed to build:" << details.summary;
        return new CustomError(details, parent);
    }
}
