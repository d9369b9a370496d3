/*
 * Decodes QR codes from images and supplies the default scanner, which reports each scan as
 * cancelled. The fake scanner checks its permission flag first, then runs the real decoder on the
 * image it was given.
 */
#include "platform/qr_scanner.h"

// Texts come back as UTF-8, the form the library is moving to.
#define ZX_USE_UTF8
#include <ZXing/ReadBarcode.h>

std::optional<QString> decodeQrCode(const QImage &image)
{
    if (image.isNull())
        return std::nullopt;
    // One grey byte a pixel, as Lum expects. The view only points into these pixels, so grey must
    // outlive the decoding.
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    // The row length is passed because QImage pads rows to four bytes: 101 pixels take 104.
    const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(),
                                ZXing::ImageFormat::Lum, int(grey.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    if (!result.isValid())
        return std::nullopt;
    return QString::fromStdString(result.text());
}

std::unique_ptr<QrScanner> QrScanner::createDefault()
{
    return std::make_unique<NoCameraQrScanner>();
}

QCoro::Task<QrScanner::Result> NoCameraQrScanner::scan()
{
    co_return Result{Outcome::Cancelled, QString()};
}

QCoro::Task<QrScanner::Result> FakeQrScanner::scan()
{
    if (!permission)
        co_return Result{Outcome::NoPermission, QString()};
    const auto text = decodeQrCode(shown);
    if (!text)
        co_return Result{Outcome::Cancelled, QString()};
    co_return Result{Outcome::Scanned, *text};
}
