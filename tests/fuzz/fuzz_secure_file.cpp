// The encrypted files: any bytes either decrypt or are refused, and what is encrypted decrypts
// to itself.
#include "core/secure_file.h"
#include "tests/fuzz/fuzz_support.h"

#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace secure_file_detail;
    static const QByteArray key = keyFor(QStringLiteral("gensigs.md5"), QStringLiteral("dev-0001"));
    static const QByteArray counter = counterBlockFor(QStringLiteral("linux"));
    const QByteArray bytes = bytesOf(data, size);
    try {
        (void)decrypt(bytes, key, counter);
    } catch (const std::runtime_error &) {
    }
    const QByteArray sealed = encrypt(bytes, key, counter);
    require(decrypt(sealed, key, counter) == bytes, "decrypt of encrypt differs");
    return 0;
}
