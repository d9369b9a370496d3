#pragma once

#include <QByteArray>

namespace devserver {

// zlib stream (RFC 1950). The default level writes the header 0x78 0x9C
// that the program looks for before it inflates a feed frame.
[[nodiscard]] QByteArray zlibCompress(const QByteArray &data);
// gzip member with a zero time stamp, so that the same input always gives
// the same bytes (the program compares sizes to skip unchanged downloads).
[[nodiscard]] QByteArray gzipCompress(const QByteArray &data);
// zlib stream of stored (uncompressed) blocks: the largest body a given content can have.
[[nodiscard]] QByteArray zlibStore(const QByteArray &data);
// gzip member of stored (uncompressed) blocks: as large as its input, and quick to make.
[[nodiscard]] QByteArray gzipStore(const QByteArray &data);
// Inflates a zlib (gzip=false) or gzip stream; empty on damaged input or
// when the output would exceed maxSize.
[[nodiscard]] QByteArray inflateBytes(const QByteArray &data, bool gzip, qsizetype maxSize = 512 << 20);

} // namespace devserver
