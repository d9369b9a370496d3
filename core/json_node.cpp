/*
 * Builds, compares, parses and writes JSON trees that keep integers apart from doubles and object
 * keys in insertion order. parseJson runs a recursive-descent Parser over the text with one
 * cursor, and its nodes go through the same factories, insert and append that other callers use. A
 * failure at any depth comes back as nullopt and discards the whole document. writeJson walks a
 * tree the other way, adding to a single string without spaces. The number and string helpers keep
 * to forms the parser reads back, so a Double stays a Double after a round trip.
 */
#include "core/json_node.h"

#include <charconv>
#include <cmath>
#include <string>

JsonNode JsonNode::fromBool(bool value)
{
    JsonNode n;
    n.mKind = Kind::Bool;
    n.mBool = value;
    return n;
}

// Fills mDouble as well, rounded once the value passes 2^53: 9007199254740993 is held there as
// 9007199254740992. mInt stays exact, and comparison uses it alone.
JsonNode JsonNode::fromInt(qint64 value)
{
    JsonNode n;
    n.mKind = Kind::Int;
    n.mInt = value;
    n.mDouble = double(value);
    return n;
}

JsonNode JsonNode::fromDouble(double value)
{
    JsonNode n;
    n.mKind = Kind::Double;
    n.mDouble = value;
    return n;
}

JsonNode JsonNode::fromString(QString value)
{
    JsonNode n;
    n.mKind = Kind::String;
    n.mString = std::move(value);
    return n;
}

JsonNode JsonNode::array()
{
    JsonNode n;
    n.mKind = Kind::Array;
    return n;
}

JsonNode JsonNode::object()
{
    JsonNode n;
    n.mKind = Kind::Object;
    return n;
}

// The pointer leads into this node's own values and must not outlive it. A node without keys, such
// as an array or a scalar, gives nullptr. As insert keeps keys unique, the direction of the scan
// does not change the result.
const JsonNode *JsonNode::find(QStringView key) const
{
    for (auto i = qsizetype(mKeys.size()) - 1; i >= 0; --i) {
        if (mKeys[size_t(i)] == key)
            return &mValues[size_t(i)];
    }
    return nullptr;
}

// mKeys and mValues are parallel: the value of mKeys[i] is mValues[i], so both must grow together.
// A known key has its value replaced and keeps its place. The search is linear, so building an
// object costs quadratic time in its number of keys.
void JsonNode::insert(const QString &key, JsonNode value)
{
    for (size_t i = 0; i < mKeys.size(); ++i) {
        if (mKeys[i] == key) {
            mValues[i] = std::move(value);
            return;
        }
    }
    mKeys.push_back(key);
    mValues.push_back(std::move(value));
}

// Adds a value with no key. On an object this would put mKeys and mValues out of step, so it is
// for arrays.
void JsonNode::append(JsonNode value)
{
    mValues.push_back(std::move(value));
}

// Kinds must match first, so Int 1 and Double 1.0 differ. Objects compare in key order too:
// {"a":1,"b":2} is not equal to {"b":2,"a":1}.
bool operator==(const JsonNode &a, const JsonNode &b)
{
    if (a.mKind != b.mKind)
        return false;
    switch (a.mKind) {
    case JsonNode::Kind::Null:
        return true;
    case JsonNode::Kind::Bool:
        return a.mBool == b.mBool;
    case JsonNode::Kind::Int:
        return a.mInt == b.mInt;
    case JsonNode::Kind::Double:
        return a.mDouble == b.mDouble;
    case JsonNode::Kind::String:
        return a.mString == b.mString;
    // Arrays and objects share this case; an array's key list is empty on both sides, which leaves
    // the values to decide.
    default:
        return a.mKeys == b.mKeys && a.mValues == b.mValues;
    }
}

namespace {

// Bounds the recursion, so that deeply nested text cannot exhaust the stack. The root is at depth
// 0 and depth 64 still passes: a number inside 64 arrays is read, inside 65 it fails the document.
constexpr int maxDepth = 64;

class Parser
{
public:
    explicit Parser(QStringView text) : mText(text) {}

    std::optional<JsonNode> document()
    {
        auto value = parseValue(0);
        skipSpace();
        // Only white space may follow the root value; "1 2" is rejected although its first value
        // parsed.
        if (!value || mPos != mText.size())
            return std::nullopt;
        return value;
    }

private:
    // A view, not a copy: the text must stay alive while the parser runs.
    QStringView mText;
    qsizetype mPos = 0;

    [[nodiscard]] bool atEnd() const { return mPos >= mText.size(); }
    // The null character returned at the end equals no delimiter, so callers can compare without
    // testing for the end first.
    [[nodiscard]] QChar peek() const { return atEnd() ? QChar() : mText[mPos]; }

    void skipSpace()
    {
        while (!atEnd()) {
            const char16_t c = mText[mPos].unicode();
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
                break;
            ++mPos;
        }
    }

    bool take(QStringView word)
    {
        if (mText.sliced(mPos).startsWith(word)) {
            mPos += word.size();
            return true;
        }
        return false;
    }

    std::optional<JsonNode> parseValue(int depth)
    {
        if (depth > maxDepth)
            return std::nullopt;
        skipSpace();
        const QChar c = peek();
        if (c == u'{')
            return parseObject(depth);
        if (c == u'[')
            return parseArray(depth);
        if (c == u'"') {
            auto s = parseString();
            if (!s)
                return std::nullopt;
            return JsonNode::fromString(*s);
        }
        if (take(u"true"))
            return JsonNode::fromBool(true);
        if (take(u"false"))
            return JsonNode::fromBool(false);
        if (take(u"null"))
            return JsonNode();
        // Whatever matched nothing above lands here, empty input and a stray ']' included, and
        // fails for want of a digit.
        return parseNumber();
    }

    std::optional<JsonNode> parseObject(int depth)
    {
        ++mPos; // '{'
        JsonNode node = JsonNode::object();
        skipSpace();
        if (peek() == u'}') {
            ++mPos;
            return node;
        }
        while (true) {
            skipSpace();
            if (peek() != u'"')
                return std::nullopt;
            auto key = parseString();
            skipSpace();
            if (!key || peek() != u':')
                return std::nullopt;
            ++mPos;
            auto value = parseValue(depth + 1);
            if (!value)
                return std::nullopt;
            // A repeated key takes the later value at the earlier position: {"a":1,"b":2,"a":3}
            // gives a=3, then b=2.
            node.insert(*key, std::move(*value));
            skipSpace();
            if (peek() == u',') {
                // The next turn insists on a quote, so a comma right before '}' is an error.
                ++mPos;
                continue;
            }
            if (peek() == u'}') {
                ++mPos;
                return node;
            }
            return std::nullopt;
        }
    }

    std::optional<JsonNode> parseArray(int depth)
    {
        ++mPos; // '['
        JsonNode node = JsonNode::array();
        skipSpace();
        if (peek() == u']') {
            ++mPos;
            return node;
        }
        while (true) {
            auto value = parseValue(depth + 1);
            if (!value)
                return std::nullopt;
            node.append(std::move(*value));
            skipSpace();
            if (peek() == u',') {
                ++mPos;
                continue;
            }
            if (peek() == u']') {
                ++mPos;
                return node;
            }
            return std::nullopt;
        }
    }

    std::optional<char16_t> hex4()
    {
        if (mPos + 4 > mText.size())
            return std::nullopt;
        bool ok = false;
        const auto v = mText.sliced(mPos, 4).toUShort(&ok, 16);
        if (!ok)
            return std::nullopt;
        mPos += 4;
        return char16_t(v);
    }

    std::optional<QString> parseString()
    {
        ++mPos; // opening quote
        QString out;
        while (!atEnd()) {
            const QChar c = mText[mPos++];
            if (c == u'"')
                return out;
            if (c.unicode() < 0x20)
                return std::nullopt;
            if (c != u'\\') {
                out.append(c);
                continue;
            }
            if (atEnd())
                return std::nullopt;
            const char16_t e = mText[mPos++].unicode();
            switch (e) {
            case '"': out.append(u'"'); break;
            case '\\': out.append(u'\\'); break;
            case '/': out.append(u'/'); break;
            case 'b': out.append(u'\b'); break;
            case 'f': out.append(u'\f'); break;
            case 'n': out.append(u'\n'); break;
            case 'r': out.append(u'\r'); break;
            case 't': out.append(u'\t'); break;
            case 'u': {
                auto v = hex4();
                if (!v)
                    return std::nullopt;
                // Each escape adds one UTF-16 unit. A character beyond the BMP comes as two
                // escapes, whose surrogates form a pair by standing next to each other in the
                // string.
                out.append(QChar(*v));
                break;
            }
            default:
                return std::nullopt;
            }
        }
        return std::nullopt;
    }

    std::optional<JsonNode> parseNumber()
    {
        const qsizetype start = mPos;
        bool integral = true;
        if (peek() == u'-')
            ++mPos;
        if (!digits())
            return std::nullopt;
        if (peek() == u'.') {
            integral = false;
            ++mPos;
            if (!digits())
                return std::nullopt;
        }
        if (peek() == u'e' || peek() == u'E') {
            integral = false;
            ++mPos;
            if (peek() == u'+' || peek() == u'-')
                ++mPos;
            if (!digits())
                return std::nullopt;
        }
        const std::string text = mText.sliced(start, mPos - start).toLatin1().toStdString();
        const char *begin = text.data();
        const char *end = begin + text.size();
        if (integral) {
            qint64 v = 0;
            auto [ptr, ec] = std::from_chars(begin, end, v);
            // An integer too large for qint64 is not refused but falls through to the double
            // below: 9223372036854775807 stays an Int, 9223372036854775808 becomes a Double.
            if (ec == std::errc() && ptr == end)
                return JsonNode::fromInt(v);
        }
        double d = 0.0;
        auto [ptr, ec] = std::from_chars(begin, end, d);
        // A magnitude outside double's range, such as 1e999, does not fail the document; text left
        // unread does.
        if (ptr != end || (ec != std::errc() && ec != std::errc::result_out_of_range))
            return std::nullopt;
        return JsonNode::fromDouble(d);
    }

    bool digits()
    {
        const qsizetype start = mPos;
        // isDigit also accepts the digits of other scripts, which from_chars cannot read; the
        // bound keeps to ASCII.
        while (!atEnd() && mText[mPos].isDigit() && mText[mPos].unicode() < 128)
            ++mPos;
        return mPos > start;
    }
};

void write(const JsonNode &node, QString &out)
{
    switch (node.kind()) {
    case JsonNode::Kind::Null:
        out += u"null";
        break;
    case JsonNode::Kind::Bool:
        out += node.toBool() ? u"true" : u"false";
        break;
    case JsonNode::Kind::Int:
        out += QString::number(node.toInt());
        break;
    case JsonNode::Kind::Double:
        out += jsonDoubleText(node.toDouble());
        break;
    case JsonNode::Kind::String:
        out += jsonQuoted(node.toString());
        break;
    case JsonNode::Kind::Array:
        out += u'[';
        for (size_t i = 0; i < node.values().size(); ++i) {
            if (i)
                out += u',';
            write(node.values()[i], out);
        }
        out += u']';
        break;
    case JsonNode::Kind::Object:
        out += u'{';
        for (size_t i = 0; i < node.values().size(); ++i) {
            if (i)
                out += u',';
            out += jsonQuoted(node.keys()[i]);
            out += u':';
            write(node.values()[i], out);
        }
        out += u'}';
        break;
    }
}

} // namespace

std::optional<JsonNode> parseJson(QStringView text)
{
    return Parser(text).document();
}

QString writeJson(const JsonNode &node)
{
    QString out;
    write(node, out);
    return out;
}

QString jsonDoubleText(double value)
{
    // JSON has no NaN or infinity; a position can only get there through a fault
    // elsewhere, and a readable layout is worth more than the odd value.
    if (!std::isfinite(value))
        value = 0.0;
    // Fixed notation never uses an exponent, so it can be long: the largest double has 309 digits
    // before the point, and the smallest need over 320 places after it. Without a precision,
    // to_chars gives the fewest digits that read back as the same value.
    char buffer[400];
    auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    QString text = QString::fromLatin1(buffer, ec == std::errc() ? ptr - buffer : 0);
    // A whole value prints without a point, and "3" would be parsed as an Int; "3.0" keeps its
    // kind.
    if (!text.contains(u'.'))
        text += u".0";
    return text;
}

QString jsonQuoted(const QString &text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += u'"';
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '"': out += u"\\\""; break;
        case '\\': out += u"\\\\"; break;
        case '\b': out += u"\\b"; break;
        case '\f': out += u"\\f"; break;
        case '\n': out += u"\\n"; break;
        case '\r': out += u"\\r"; break;
        case '\t': out += u"\\t"; break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += u'"';
    return out;
}
