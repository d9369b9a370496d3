#pragma once
#include <QByteArray>
#include <QByteArrayView>

#include <optional>

// The streams the server sends: zlib (RFC 1950) for feed frames and history replies, gzip
// (RFC 1952) for downloaded files. Both are inflated with zlib itself under a cap on the output,
// so a damaged or hostile stream can neither crash the program nor exhaust its memory.
enum class ZlibFormat { Zlib, Gzip };

// The largest output any caller needs: the bar files of a code are far below it.
inline constexpr qsizetype kInflateCap = qsizetype(256) * 1024 * 1024;

// The inflated bytes; none when the stream is damaged, truncated, followed by stray bytes, or
// would inflate to more than cap bytes.
[[nodiscard]] std::optional<QByteArray> inflateStream(QByteArrayView data, ZlibFormat format,
                                                      qsizetype cap = kInflateCap);

// The same into a buffer the caller keeps: its room is reused, so a stream of about the size of
// the last one costs no allocation. On failure the buffer's content is undefined.
[[nodiscard]] bool inflateInto(QByteArrayView data, ZlibFormat format, QByteArray &out,
                               qsizetype cap = kInflateCap);

// True when the bytes begin with the zlib header that the feed uses for compressed frames.
[[nodiscard]] bool isZlibFrame(QByteArrayView data);
