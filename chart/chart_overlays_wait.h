#pragma once
#include <QTimer>
#include <QWidget>

// The wait text above a spinning ring, centred in the widget; it spins only while shown and
// lets every pointer event through.
class WaitIndicator : public QWidget
{
    Q_OBJECT
public:
    static constexpr double radius = 30.0;

    explicit WaitIndicator(QWidget *parent = nullptr);

    void setText(const QString &text);
    [[nodiscard]] QString text() const { return mText; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QString mText;
    QTimer mSpin;
    int mAngle = 0;
};
