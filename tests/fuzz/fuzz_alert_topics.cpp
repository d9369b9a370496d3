// Alert topic names as the server hands them back and as the user's cards make them: any text
// reads as a topic or as the empty one, a name a card makes can go to the push service (no ";"
// or "|", at least six characters) and reads back as itself.
#include "service/appdata.h"
#include "service/topic_info.h"
#include "service/topic_string.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool rules = [] {
        AppData &app = appData();
        app.mSymsName = QStringList{QStringLiteral("FPT"), QStringLiteral("VNM"),
                                    QStringLiteral("VN30F1M")};
        app.mRules.insert(QStringLiteral("Trend"), QStringList{QStringLiteral("Trend")});
        app.mRules.insert(QStringLiteral("RSI"),
                          QStringList{QStringLiteral("RSI_70"), QStringLiteral("RSI_30")});
        app.mRules.insert(QStringLiteral("BB"), QStringList{QStringLiteral("BBUpper_Price"),
                                                            QStringLiteral("BBLower_Price")});
        return true;
    }();
    Q_UNUSED(rules);
    const QString text = textOf(data, size);
    const QStringList parts = text.split(QLatin1Char('\n'));
    TopicInfo read(parts.first());
    if (const auto name = read.getRaw()) {
        require(name->size() >= 6 && !name->contains(QLatin1Char(';')) &&
                    !name->contains(QLatin1Char('|')),
                "a topic name the push service cannot take");
        require(TopicInfo(*name).getRaw() == name, "a topic name reads back otherwise");
    }
    // The same text typed into a card's boxes.
    TopicInfo card(QString{});
    card.enterSymbol(parts.value(1));
    card.pickIndicator(parts.value(2));
    card.enterSubject(parts.value(3));
    if (const auto name = card.getRaw()) {
        require(name->size() >= 6 && !name->contains(QLatin1Char(';')) &&
                    !name->contains(QLatin1Char('|')),
                "a card made a topic name the push service cannot take");
        require(TopicInfo(*name).getRaw() == name, "a card's topic name reads back otherwise");
    }
    (void)isPlainDecimal(text);
    (void)isDecimalText(text);
    (void)isIntegerText(text);
    return 0;
}
