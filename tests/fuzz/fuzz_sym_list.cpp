// The symbol list as downloaded and as shipped.
#include "core/sym_list.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    (void)parseSymList(bytesOf(data + 1, size - 1), data[0] % 100);
    return 0;
}
