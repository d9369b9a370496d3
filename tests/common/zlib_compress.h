#pragma once
#include <QByteArray>

#include <zlib.h>

// A zlib stream of the bytes, at the level the server uses (its header is 0x78 0x9C).
inline QByteArray zlibCompress(const QByteArray &plain)
{
    uLongf size = compressBound(uLong(plain.size()));
    QByteArray out(qsizetype(size), '\0');
    compress2(reinterpret_cast<Bytef *>(out.data()), &size,
              reinterpret_cast<const Bytef *>(plain.constData()), uLong(plain.size()), 6);
    out.truncate(qsizetype(size));
    return out;
}
