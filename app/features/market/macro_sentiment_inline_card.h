#pragma once

#include <QColor>
#include <QFrame>
#include <QString>

#include <optional>

// The fear-and-greed reading on the event detail screen: value, label and update time with a line
// of advice chosen by the value. With nothing given it is the loading look; value 0 is a reading.
class MacroSentimentInlineCard final : public QFrame {
    Q_OBJECT
public:
    MacroSentimentInlineCard(std::optional<int> value, std::optional<QString> label, std::optional<QString> lastUpdate,
                             QWidget *parent = nullptr);

    bool isLoadingLook() const { return !_value && !_label && !_lastUpdate; }
    // Grey without a value, red to 25, green from 75, orange between.
    QColor bandColor() const;
    // The advice line for the value, in the card's language.
    QString placeholderText() const;

protected:
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void build();
    QColor backgroundColor() const;

    std::optional<int> _value;
    std::optional<QString> _label;
    std::optional<QString> _lastUpdate;
    bool _builtPolish = false;
};
