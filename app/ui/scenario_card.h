#pragma once

#include <QColor>
#include <QFrame>

class QLabel;

// The kind of an outcome scenario of a macro event.
enum class ScenarioType { equal, lower, higher };
QColor scenarioColor(ScenarioType type);

// The tile of one scenario, coloured by its kind; the body is left out when empty.
class ScenarioCard final : public QFrame {
    Q_OBJECT
public:
    ScenarioCard(const QString &title, const QString &body, ScenarioType type, QWidget *parent = nullptr);

    ScenarioType type() const { return _type; }
    QLabel *titleLabel() const { return _title; }
    QLabel *bodyLabel() const { return _body; } // null when the body is empty

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ScenarioType _type;
    QLabel *_title;
    QLabel *_body = nullptr;
};
