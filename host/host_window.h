#pragma once

#include <QPointer>
#include <QWidget>

#include <optional>

class ColorSchemeSource;

// The host's top-level window: one content widget filling the client area, the desktop's light
// or dark setting as the window's dark-variant hint, and a destroy step after it was closed, which
// ends the event loop when asked to. Derived windows hook into creation and destruction and see
// every event first through event().
class HostWindow : public QWidget {
    Q_OBJECT
public:
    HostWindow();
    ~HostWindow() override;

    // Titles, places and sizes the window in logical pixels (Qt scales them to the screen; the size
    // is the client area, the window manager owns the frame), kept inside the screen's free area,
    // and answers the on-created hook. The window stays hidden. A window opened before goes through
    // its destroy step first.
    bool open(const QString &title, QPoint origin, QSize size);

    void setContent(QWidget *content);
    QWidget *content() const;
    void setQuitWhenClosed(bool quit);
    // Shows the window in its normal state; answers whether it was visible before.
    bool showInNormalState();

    // Reads the source now and follows its changes: 1 is dark, any other value light.
    void followColorScheme(ColorSchemeSource *source);
    // The hint given last: dark or light, or none while the desktop has not answered.
    std::optional<bool> darkVariant() const;

protected:
    virtual bool onCreated();
    virtual void onDestroyed();
    bool event(QEvent *event) override;

private:
    void destroyStep();
    void applyColorScheme(uint value);

    bool _open = false;
    bool _quitWhenClosed = false;
    QPointer<QWidget> _content;
    std::optional<bool> _darkVariant;
};
