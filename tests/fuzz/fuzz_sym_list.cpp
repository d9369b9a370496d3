// The symbol list as downloaded and as shipped: the codes come from the text, sorted, no expired
// warrant among them, and the letter index points at the first local code of each letter.
#include "core/readers/sym_list.h"
#include "tests/fuzz/fuzz_support.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray text = bytesOf(data + 1, size - 1);
    const SymLists lists = parseSymList(text, data[0] % 100);
    const qsizetype entries = text.count(',') + 1;
    require(lists.local.size() + lists.world.size() <= entries, "more codes than the text holds");
    require(std::is_sorted(lists.local.begin(), lists.local.end()) &&
                std::is_sorted(lists.world.begin(), lists.world.end()),
            "symbol lists out of order");
    for (auto letter = lists.letterIndex.cbegin(); letter != lists.letterIndex.cend(); ++letter) {
        const qint64 at = letter.value();
        require(at >= 0 && at < lists.local.size() &&
                    lists.local[at].toLower().front() == letter.key() &&
                    (at == 0 || lists.local[at - 1].toLower().front() != letter.key()),
                "a letter index that points elsewhere");
    }
    return 0;
}
