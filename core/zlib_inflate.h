#pragma once
#include <QByteArray>
#include <QByteArrayView>

#include <memory>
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
// A message of the feed as it comes: the largest, a compressed history frame or a message of
// bar lines, is a few hundred kilobytes; a megabyte of bar lines already takes tens of
// milliseconds of the interface thread to read.
inline constexpr qsizetype kFeedMessageCap = 1 * kMiB;
// The reply of a history fetch: the minutes since the last stored bar. A bar file whose last bar
// is more than 150 days old is downloaded again instead, so a reply holds the minutes of at most
// 151 days: for a code that trades round the clock, 151 x 1,440 records of 28 bytes (6.1 MB).
// The cap holds 200 such days.
inline constexpr qsizetype kHistoryReplyCap = qsizetype(200) * 1440 * 28; // 8,064,000 bytes
// Downloaded files have caps of their own kind (market/download.h). The largest cap of all, for
// callers that name none.
inline constexpr qsizetype kInflateCap = 160 * kMiB;

// The inflated bytes; none when the stream is damaged, truncated, followed by stray bytes, or
// would inflate to more than cap bytes.
[[nodiscard]] std::optional<QByteArray> inflateStream(QByteArrayView data, ZlibFormat format,
                                                      qsizetype cap = kInflateCap);

// The same into a buffer the caller keeps: its room is reused, so a stream of about the size of
// the last one costs no allocation. On failure the buffer's content is undefined.
[[nodiscard]] bool inflateInto(QByteArrayView data, ZlibFormat format, QByteArray &out,
                               qsizetype cap = kInflateCap);

// Inflates one stream a piece at a time, so that a large file never lies in memory whole and
// the caller can let other work run between the pieces. The stream is given whole at the start,
// or fed as it arrives.
class StreamInflater
{
public:
    // Hungry: all that was fed is inflated and the stream has not ended; feed the next bytes.
    enum class Step { More, Hungry, Done, Failed };

    // The whole stream: running out of it before its end is a truncated stream.
    StreamInflater(QByteArrayView data, ZlibFormat format, qsizetype cap);
    // A stream that arrives in pieces, each handed over with feed().
    StreamInflater(ZlibFormat format, qsizetype cap);
    ~StreamInflater();
    StreamInflater(const StreamInflater &) = delete;
    StreamInflater &operator=(const StreamInflater &) = delete;

    // The next bytes of a fed stream. They must stay valid until next() has said Hungry, Done or
    // Failed; bytes fed after the stream's end make the next step Failed (stray bytes).
    void feed(QByteArrayView data);
    // The next piece of at most room bytes into out (its content replaced). Failed when the
    // stream is damaged, truncated, followed by stray bytes or inflates beyond the cap; Done
    // with the last piece.
    [[nodiscard]] Step next(QByteArray &out, qsizetype room);
    [[nodiscard]] qsizetype produced() const { return mProduced; }
    // The stream reached its end, whole and within the cap, with nothing after it.
    [[nodiscard]] bool isDone() const { return mDone; }

private:
    struct State;
    std::unique_ptr<State> mState;
    qsizetype mCap;
    qsizetype mProduced = 0;
    bool mFed = false;
    bool mEnded = false;
    bool mDone = false;
};

// True when the bytes begin with the zlib header that the feed uses for compressed frames.
[[nodiscard]] bool isZlibFrame(QByteArrayView data);
