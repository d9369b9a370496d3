/*
 * Inflates zlib and gzip streams under an output cap, either in one call or in steps. inflateInto
 * does the one-call work in a growing buffer, and inflateStream wraps it with a fresh one.
 * StreamInflater keeps the zlib state between calls: the caller repeats next() while it returns
 * More and, for a fed stream, calls feed() after Hungry. Both ways succeed only if the stream ends
 * with no input left over.
 */
#include "core/zlib_inflate.h"

#include "core/log.h"

#include <zlib.h>

#include <algorithm>

namespace {

// Ties inflateEnd to the scope, so the early returns of inflateInto free zlib's state too. open
// stays false when the setup failed, and then there is nothing to end.
struct InflateStream
{
    z_stream stream{};
    bool open = false;

    explicit InflateStream(ZlibFormat format)
    {
        // zlib takes a window of 15 bits; 16 added to it makes it accept a gzip wrapper only.
        const int windowBits = format == ZlibFormat::Gzip ? 15 + 16 : 15;
        open = inflateInit2(&stream, windowBits) == Z_OK;
    }
    ~InflateStream()
    {
        if (open)
            inflateEnd(&stream);
    }
    // zlib's inner state points back at its z_stream, so a copy would not work and would be ended
    // twice.
    InflateStream(const InflateStream &) = delete;
    InflateStream &operator=(const InflateStream &) = delete;
};

} // namespace

bool isZlibFrame(QByteArrayView data)
{
    // Other compression levels can write another second byte, so this matches one header and is no
    // test for zlib in general.
    return data.size() >= 2 && static_cast<unsigned char>(data[0]) == 0x78 &&
           static_cast<unsigned char>(data[1]) == 0x9C;
}

std::optional<QByteArray> inflateStream(QByteArrayView data, ZlibFormat format, qsizetype cap)
{
    QByteArray out;
    if (!inflateInto(data, format, out, cap))
        return std::nullopt;
    return out;
}

bool inflateInto(QByteArrayView data, ZlibFormat format, QByteArray &out, qsizetype cap)
{
    InflateStream z(format);
    if (!z.open || data.isEmpty())
        return false;
    // One byte beyond the cap tells an output of exactly cap bytes from a larger one. Bar
    // records compress to about a quarter; a buffer kept from an earlier stream starts with all
    // of its room, which usually holds the next frame whole.
    const qsizetype limit = cap + 1;
    // With an empty buffer, 100 input bytes start with 400 bytes of room, or with cap + 1 if that
    // is less.
    out.resize(std::clamp<qsizetype>(std::max(data.size() * 4, out.capacity()), 1, limit));
    z.stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    z.stream.avail_in = static_cast<uInt>(data.size());
    qsizetype produced = 0;
    for (;;) {
        z.stream.next_out = reinterpret_cast<Bytef *>(out.data() + produced);
        z.stream.avail_out = static_cast<uInt>(out.size() - produced);
        const int rc = inflate(&z.stream, Z_NO_FLUSH);
        produced = out.size() - z.stream.avail_out;
        if (rc == Z_STREAM_END) {
            if (produced > cap) {
                qCWarning(lcCore) << "compressed stream inflates beyond" << cap << "bytes";
                return false;
            }
            if (z.stream.avail_in != 0) {
                qCWarning(lcCore) << "stray bytes after a compressed stream";
                return false;
            }
            out.truncate(produced);
            return true;
        }
        if (rc != Z_OK && rc != Z_BUF_ERROR) {
            qCWarning(lcCore) << "damaged compressed stream:" << rc;
            return false;
        }
        if (z.stream.avail_out != 0) { // input used up before the end of the stream
            qCWarning(lcCore) << "truncated compressed stream";
            return false;
        }
        if (out.size() >= limit) {
            qCWarning(lcCore) << "compressed stream inflates beyond" << cap << "bytes";
            return false;
        }
        // The output is full but the stream goes on: the room doubles, as from 400 to 800, with
        // the last growth cut to the limit.
        out.resize(std::min(out.size() * 2, limit));
    }
}

struct StreamInflater::State
{
    explicit State(ZlibFormat format) : z(format) {}
    InflateStream z;
};

StreamInflater::StreamInflater(QByteArrayView data, ZlibFormat format, qsizetype cap)
    : mState(std::make_unique<State>(format)), mCap(cap)
{
    z_stream &s = mState->z.stream;
    s.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    s.avail_in = static_cast<uInt>(data.size());
    // A failed setup or an empty stream ends here with mDone still false, so the first next()
    // returns Failed.
    mEnded = !mState->z.open || data.isEmpty();
}

StreamInflater::StreamInflater(ZlibFormat format, qsizetype cap)
    : mState(std::make_unique<State>(format)), mCap(cap), mFed(true)
{
    mEnded = !mState->z.open;
}

StreamInflater::~StreamInflater() = default;

void StreamInflater::feed(QByteArrayView data)
{
    if (data.isEmpty())
        return;
    // mEnded is already set, so clearing mDone turns every later next() into Failed.
    if (mDone) {
        qCWarning(lcCore) << "stray bytes after a compressed stream";
        mDone = false;
        return;
    }
    z_stream &s = mState->z.stream;
    s.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    s.avail_in = static_cast<uInt>(data.size());
}

StreamInflater::Step StreamInflater::next(QByteArray &out, qsizetype room)
{
    if (mEnded)
        return mDone ? Step::Done : Step::Failed;
    z_stream &s = mState->z.stream;
    // One byte beyond the cap tells an output of exactly cap bytes from a larger one.
    out.resize(std::clamp<qsizetype>(room, 1, mCap - mProduced + 1));
    s.next_out = reinterpret_cast<Bytef *>(out.data());
    s.avail_out = static_cast<uInt>(out.size());
    const int rc = inflate(&s, Z_NO_FLUSH);
    out.truncate(out.size() - s.avail_out);
    mProduced += out.size();
    if (mProduced > mCap) {
        qCWarning(lcCore) << "compressed stream inflates beyond" << mCap << "bytes";
        mEnded = true;
        return Step::Failed;
    }
    if (rc == Z_STREAM_END) {
        mEnded = true;
        if (s.avail_in != 0) {
            qCWarning(lcCore) << "stray bytes after a compressed stream";
            return Step::Failed;
        }
        mDone = true;
        return Step::Done;
    }
    // Z_BUF_ERROR only means that no progress was possible, as when a fed stream has run dry, so
    // it does not count as damage.
    if (rc != Z_OK && rc != Z_BUF_ERROR) {
        qCWarning(lcCore) << "damaged compressed stream:" << rc;
        mEnded = true;
        return Step::Failed;
    }
    if (s.avail_out != 0) { // input used up before the end of the stream
        if (mFed)
            return Step::Hungry;
        qCWarning(lcCore) << "truncated compressed stream";
        mEnded = true;
        return Step::Failed;
    }
    // The piece is full and zlib may hold more; the next call goes on with the same input.
    return Step::More;
}
