// The bodies of the server's HTTP replies, read as text, as a JSON object, as one JSON string
// and as lines, in the character sets a content type may name.
#include "core/http_client.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    static const char *const types[] = {"application/json", "text/plain; charset=utf-8",
                                        "text/plain; charset=iso-8859-1", ""};
    HttpReply reply;
    reply.status = 200;
    reply.contentType = QString::fromLatin1(types[data[0] % 4]);
    reply.body = bytesOf(data + 1, size - 1);
    (void)reply.text();
    (void)reply.jsonObject();
    (void)reply.jsonString();
    if (const auto lines = reply.jsonLines())
        require(reply.jsonString().has_value(), "lines of a reply that is no string");
    return 0;
}
