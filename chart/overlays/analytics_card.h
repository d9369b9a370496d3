#pragma once
#include <QColor>
#include <QLabel>
#include <QString>

// What the analytics card at the bottom of a chart says, and on which background.
struct InfoCard
{
    QString text;
    QColor background;
    QColor textColour;
    bool operator==(const InfoCard &) const = default;
};

// The card itself; it shows text only and lets every pointer event through to the chart.
class AnalyticsCard : public QLabel
{
    Q_OBJECT
public:
    explicit AnalyticsCard(QWidget *parent = nullptr);

    void showCard(const InfoCard &card);
    // Centred at the bottom of an area of that size, one text line above its bottom edge.
    void place(const QSize &area);
};
