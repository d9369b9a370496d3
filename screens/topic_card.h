#pragma once
#include <QWidget>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class TopicInfo;

// The card of one alert topic: symbol box, timeframe, indicator, kind and subject. It edits its
// TopicInfo and reports every change; the screen redraws. Dragged sideways far enough it asks to
// be removed, with a red background under the moving row.
class TopicCard : public QWidget
{
    Q_OBJECT
public:
    TopicCard(TopicInfo &info, const QStringList &idcNames, QWidget *parent = nullptr);

    // Re-reads the topic into the controls.
    void refresh();

    [[nodiscard]] TopicInfo &info() const { return mInfo; }
    [[nodiscard]] QLineEdit *symbolBox() const { return mSymbolBox; }
    [[nodiscard]] QLineEdit *subjectBox() const { return mSubjectBox; }
    [[nodiscard]] QComboBox *timeframeChoice() const { return mTfChoice; }
    [[nodiscard]] QComboBox *indicatorChoice() const { return mIdcChoice; }
    [[nodiscard]] QComboBox *kindChoice() const { return mKindChoice; }
    [[nodiscard]] QLabel *kindText() const { return mKindText; }

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

Q_SIGNALS:
    void symbolEdited(const QString &text);
    void changed();
    void focusChanged();
    void swiped();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build(const QStringList &idcNames);
    void connectControls();
    void placeFace();

    TopicInfo &mInfo;
    QWidget *mFace = nullptr;
    QLineEdit *mSymbolBox = nullptr;
    QComboBox *mTfChoice = nullptr;
    QComboBox *mIdcChoice = nullptr;
    QComboBox *mKindChoice = nullptr;
    QLabel *mKindText = nullptr;
    QLineEdit *mSubjectBox = nullptr;
    std::optional<int> mDragStartX;
    int mOffset = 0;
};
