#pragma once

#include <QStringList>
#include <QWidget>

class PremiumScreenHeader;
class S;

// An empty screen standing in for a screen whose feature has not been built yet. It is known by
// the name of the screen it stands for; its header shows a label of the string tables (the
// sidebar entry's for the views of the main screen) and follows the language. It can carry the
// object names that a guided tour looks for on the real screen.
class PlaceholderScreen final : public QWidget {
    Q_OBJECT
public:
    using Label = QString (S::*)() const;

    // Without a label the header shows the screen's name.
    explicit PlaceholderScreen(const QString &screenName, QWidget *parent = nullptr, const QStringList &tourKeys = {});
    PlaceholderScreen(const QString &screenName, Label label, QWidget *parent = nullptr,
                      const QStringList &tourKeys = {});
    QString screenName() const { return _screenName; }
    // What the header shows.
    QString title() const;

protected:
    void changeEvent(QEvent *event) override;

private:
    void retranslate();

    QString _screenName;
    Label _label = nullptr;
    PremiumScreenHeader *_header;
};
