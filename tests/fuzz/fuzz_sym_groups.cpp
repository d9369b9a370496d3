// The symbol directory's grouping of the symbol list and the symbol descriptions (the input's
// text before its first NUL byte and after it): no group holds a code the lists do not, the
// warrants stand in their order, and the stock records come from lines of the descriptions,
// never more than their bound.
#include "core/readers/sym_list.h"
#include "market/sym_info.h"
#include "market/sym_info_groups.h"
#include "market/symbol.h"
#include "tests/fuzz/fuzz_support.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    const QByteArray bytes = bytesOf(data, size);
    const qsizetype split = bytes.indexOf('\0');
    const QByteArray listText = split < 0 ? bytes : bytes.left(split);
    const QByteArray infoText = split < 0 ? QByteArray() : bytes.mid(split + 1);
    const QString path = dir.filePath(QStringLiteral("syminfo"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(infoText);
    }
    const SymLists lists = parseSymList(listText, 26);
    const SymInfoGroups groups = groupSymbols(lists.local, lists.world, path);
    const QSet<QString> listed(lists.local.begin(), lists.local.end());
    const QSet<QString> world(lists.world.begin(), lists.world.end());
    qsizetype entries = 0;
    for (const QStringList &codes : groups.codes) {
        entries += codes.size();
        for (const QString &code : codes)
            require(listed.contains(code) || world.contains(code), "a group holds an unlisted code");
    }
    require(entries <= lists.local.size() + lists.world.size(), "a code in two groups");
    const QStringList &warrants = groups.of(SymGroup::CoveredWarrants);
    for (qsizetype i = 0; i < warrants.size(); ++i) {
        require(isCoveredWarrant(warrants[i]), "a warrant group entry that is no warrant");
        require(i == 0 || !warrantBefore(warrants[i], warrants[i - 1]), "warrants out of order");
    }
    require(qsizetype(groups.stocks.size()) <= kSymInfoLines, "more stocks than the bound");
    require(qsizetype(groups.stocks.size()) <= infoText.count('\n') + infoText.count('\r') + 1,
            "more stocks than lines");
    for (const auto &stock : groups.stocks)
        require(infoText.contains(stock->mName.toUtf8()), "a stock code that is in no line");
    return 0;
}
