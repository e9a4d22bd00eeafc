#pragma once

#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

// One titled card of the dashboard: a header band (the title in small grey letters, an arrow when
// the title leads somewhere, optional widgets at its right end), a divider and the body. It is as
// tall as its content; placed beside a taller panel it grows at the bottom.
class PanelWidget final : public QWidget {
    Q_OBJECT
public:
    static constexpr int defaultPadding = 14;
    static constexpr int radius = 10;

    struct Options {
        QList<QWidget *> headerWidgets;
        // The body's margin on every side; defaultPadding when none.
        std::optional<int> bodyPadding;
        std::function<void()> titleAction;
    };

    PanelWidget(const QString &title, QWidget *body, Options options = {}, QWidget *parent = nullptr);

    QString title() const { return _title; }
    QWidget *body() const { return _body; }
    // The title and its arrow, which run the title action when tapped.
    QWidget *titleButton() const { return _titleButton; }
    bool hasTitleAction() const { return bool(_titleAction); }
    void triggerTitleAction();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *_buildHeader(const QList<QWidget *> &headerWidgets);

    QString _title;
    QWidget *_body;
    QWidget *_titleButton = nullptr;
    std::function<void()> _titleAction;
};
