// The texts of desktop pairing: the scramble of the sign-in fields and the digest of the device
// identifier that the desktop's code begins with. Both are texts of lowercase hexadecimal
// digits of their length, whatever the device identifier or the fields hold.
#include "core/readers/desktop_codec.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

bool isLowerHex(const QString &text)
{
    for (const QChar c : text)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = textOf(data, size);
    const QString md5 = generateMd5(text);
    require(md5.size() == 32 && isLowerHex(md5), "a digest of another form");
    const QString scrambled = posEncode(text);
    require(isLowerHex(scrambled), "a scramble that is no hexadecimal text");
    require(scrambled.size() >= 2 * text.size() && scrambled.size() <= 4 * text.size(),
            "a scramble of another length");
    const QString mac = posEncode(md5.left(12));
    require(mac.size() >= 24 && isLowerHex(mac), "a pairing mac of another form");
    return 0;
}
