#pragma once
#include <QByteArray>
#include <QByteArrayView>

#include <optional>

// The streams the server sends: zlib (RFC 1950) for feed frames and history replies, gzip
// (RFC 1952) for downloaded files. Both are inflated with zlib itself under a cap on the output,
// so a damaged or hostile stream can neither crash the program nor exhaust its memory.
enum class ZlibFormat { Zlib, Gzip };

// Caps on the inflated size, one per use, each a few times the largest that use ever needs, so
// that a small hostile stream cannot cost hundreds of megabytes and seconds of the user
// interface thread.
inline constexpr qsizetype kMiB = qsizetype(1024) * 1024;
// A bar frame of the feed: the history frame of a connect holds a few days of minutes (about
// 200 KB for a code that trades all day).
inline constexpr qsizetype kFeedFrameCap = 4 * kMiB;
// The reply of a history fetch: the minutes since the last stored bar, at most the 150 days
// after which a bar file is downloaded again (about 6 MB for a code that trades all day).
inline constexpr qsizetype kHistoryReplyCap = 24 * kMiB;
// A downloaded file: a code's bar file (years of fifteen-minute bars are below 100 MB) or the
// symbol list and descriptions.
inline constexpr qsizetype kDownloadCap = 160 * kMiB;
// The largest cap of all, for callers that name none.
inline constexpr qsizetype kInflateCap = kDownloadCap;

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
