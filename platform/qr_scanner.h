#pragma once
#include "platform/platform_service.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QString>

#include <optional>

// The text of the first QR code found in the image, none when there is none.
[[nodiscard]] std::optional<QString> decodeQrCode(const QImage &image);

// The camera scanner of phones.
class QrScanner : public PlatformService<QrScanner>
{
public:
    enum class Outcome { Scanned, Cancelled, NoPermission };
    struct Result
    {
        Outcome outcome = Outcome::Cancelled;
        QString text;
    };

    static std::unique_ptr<QrScanner> createDefault();

    virtual QCoro::Task<Result> scan() = 0;
};

// A machine without a camera reads nothing.
class NoCameraQrScanner : public QrScanner
{
public:
    QCoro::Task<Result> scan() override;
};

// Scans the image a test holds up, as the camera would.
class FakeQrScanner : public QrScanner
{
public:
    QCoro::Task<Result> scan() override;

    QImage shown;
    bool permission = true;
};
