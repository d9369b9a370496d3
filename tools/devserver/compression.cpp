/*
 * Wraps zlib for whole buffers in memory: one deflate helper and one inflate loop with a size
 * limit. The compressing functions differ only in the window bits and level they pass to the
 * helper, and failure gives an empty array in both directions.
 */
#include "tools/devserver/compression.h"

#include <zlib.h>

namespace devserver {
namespace {

QByteArray deflateWith(const QByteArray &data, int windowBits, int level)
{
    z_stream zs{};
    if (deflateInit2(&zs, level, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    QByteArray out;
    // deflateBound allows for the worst case, so a single deflate call with Z_FINISH can end the
    // stream.
    out.resize(qsizetype(deflateBound(&zs, uLong(data.size()))) + 32);
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    zs.avail_in = uInt(data.size());
    zs.next_out = reinterpret_cast<Bytef *>(out.data());
    zs.avail_out = uInt(out.size());
    const int rc = deflate(&zs, Z_FINISH);
    out.resize(qsizetype(zs.total_out));
    deflateEnd(&zs);
    return rc == Z_STREAM_END ? out : QByteArray();
}

} // namespace

QByteArray zlibCompress(const QByteArray &data)
{
    return deflateWith(data, 15, Z_DEFAULT_COMPRESSION);
}

QByteArray gzipCompress(const QByteArray &data)
{
    // Adding 16 to the window bits makes zlib write a gzip header and trailer.
    return deflateWith(data, 15 + 16, 6);
}

QByteArray zlibStore(const QByteArray &data)
{
    return deflateWith(data, 15, 0);
}

QByteArray gzipStore(const QByteArray &data)
{
    return deflateWith(data, 15 + 16, 0);
}

QByteArray inflateBytes(const QByteArray &data, bool gzip, qsizetype maxSize)
{
    z_stream zs{};
    if (inflateInit2(&zs, gzip ? 15 + 16 : 15) != Z_OK)
        return {};
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    zs.avail_in = uInt(data.size());
    QByteArray out;
    char buf[65536];
    int rc = Z_OK;
    while (rc == Z_OK) {
        zs.next_out = reinterpret_cast<Bytef *>(buf);
        zs.avail_out = sizeof buf;
        rc = inflate(&zs, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END)
            break;
        out.append(buf, qsizetype(sizeof buf - zs.avail_out));
        if (out.size() > maxSize) {
            // A code other than Z_STREAM_END makes the result empty, so oversized output is
            // discarded rather than cut.
            rc = Z_MEM_ERROR;
            break;
        }
        // The input is used up and the buffer has room left, so the stream is truncated; rc stays
        // Z_OK and the result is empty.
        if (rc == Z_OK && zs.avail_in == 0 && zs.avail_out != 0)
            break;
    }
    inflateEnd(&zs);
    return rc == Z_STREAM_END ? out : QByteArray();
}

} // namespace devserver
