#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

// A toggle row (its text and a plus icon, a minus icon while open) over a body that shows only
// while the section is open. Closing it only hides the body: what was typed there stays.
class CollapsibleSection final : public QWidget {
    Q_OBJECT
public:
    CollapsibleSection(const QString &objectName, const QString &title, QWidget *body, QWidget *parent = nullptr);

    bool isOpen() const { return _open; }
    void setOpen(bool open);
    void setTitle(const QString &title);
    QPushButton *toggleButton() const { return _toggle; }
    QWidget *body() const { return _body; }

Q_SIGNALS:
    void openChanged(bool open);

private:
    void refresh();

    QPushButton *_toggle;
    QWidget *_body;
    bool _open = false;
};
