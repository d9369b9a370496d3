#pragma once
#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

// A decoded JSON value for the stored window layout. Unlike QJsonValue it keeps the
// order of object members (the layout's windows are restored in the order they were
// written) and tells an integer (written without fraction or exponent) from a
// floating-point number, which the record reader must distinguish.
class JsonNode
{
public:
    enum class Kind { Null, Bool, Int, Double, String, Array, Object };

    JsonNode() = default;
    static JsonNode fromBool(bool value);
    static JsonNode fromInt(qint64 value);
    static JsonNode fromDouble(double value);
    static JsonNode fromString(QString value);
    static JsonNode array();
    static JsonNode object();

    [[nodiscard]] Kind kind() const { return mKind; }
    [[nodiscard]] bool isNull() const { return mKind == Kind::Null; }
    [[nodiscard]] bool isBool() const { return mKind == Kind::Bool; }
    [[nodiscard]] bool isInt() const { return mKind == Kind::Int; }
    [[nodiscard]] bool isDouble() const { return mKind == Kind::Double; }
    [[nodiscard]] bool isString() const { return mKind == Kind::String; }
    [[nodiscard]] bool isArray() const { return mKind == Kind::Array; }
    [[nodiscard]] bool isObject() const { return mKind == Kind::Object; }

    [[nodiscard]] bool toBool() const { return mBool; }
    [[nodiscard]] qint64 toInt() const { return mInt; }
    [[nodiscard]] double toDouble() const { return mDouble; }
    [[nodiscard]] const QString &toString() const { return mString; }

    // Array elements, or object member values (in member order).
    [[nodiscard]] const std::vector<JsonNode> &values() const { return mValues; }
    // Object member names, parallel to values().
    [[nodiscard]] const std::vector<QString> &keys() const { return mKeys; }
    [[nodiscard]] qsizetype size() const { return qsizetype(mValues.size()); }

    // The last member of that name (a later duplicate wins, as in most decoders).
    [[nodiscard]] const JsonNode *find(QStringView key) const;
    // Replaces the value of an existing member or appends a new one.
    void insert(const QString &key, JsonNode value);
    void append(JsonNode value);

    friend bool operator==(const JsonNode &a, const JsonNode &b);

private:
    Kind mKind = Kind::Null;
    bool mBool = false;
    qint64 mInt = 0;
    double mDouble = 0.0;
    QString mString;
    std::vector<QString> mKeys;
    std::vector<JsonNode> mValues;
};

// Strict JSON decoding; nullopt for any syntax error, trailing text or excessive nesting.
[[nodiscard]] std::optional<JsonNode> parseJson(QStringView text);

// Compact JSON text (no white space). Members keep their order; doubles always carry a
// fraction part and never an exponent, so they decode as doubles again.
[[nodiscard]] QString writeJson(const JsonNode &node);
[[nodiscard]] QString jsonDoubleText(double value);
[[nodiscard]] QString jsonQuoted(const QString &text);
