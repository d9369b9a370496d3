/*
 * Shares by replacing the clipboard's text; without a clipboard the text is dropped.
 */
#include "platform/share_sheet.h"

#include <QClipboard>
#include <QGuiApplication>

std::unique_ptr<ShareSheet> ShareSheet::createDefault()
{
    return std::make_unique<ClipboardShareSheet>();
}

void ClipboardShareSheet::share(const QString &text)
{
    if (auto *clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
}
