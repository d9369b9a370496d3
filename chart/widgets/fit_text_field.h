#pragma once
#include <QLineEdit>

#include <functional>

// A one-line text entry whose width follows its text: the laid-out width of the text plus a
// little room, never below minWidth, so a short code takes little of the header and a long one
// stays readable while it is typed.
class FitTextField : public QLineEdit
{
    Q_OBJECT
public:
    explicit FitTextField(QWidget *parent = nullptr);

    double minWidth = 40.0;
    // Called after every change of the text made by the user (not by setText).
    std::function<void(const QString &text)> onChanged;

    // The font the text is drawn and measured in, with its colour.
    void setTextStyle(const QFont &font, const QColor &colour);
    // The width the field takes for its current text.
    [[nodiscard]] int fitWidth() const;
    // The text stays; its selection is dropped.
    void initState();

Q_SIGNALS:
    void focusChanged(bool focused);

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void fit();
};
