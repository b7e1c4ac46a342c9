#pragma once

#include <QObject>

#include <memory>

class QQuickWindow;
class QSystemTrayIcon;

namespace tallyhive {

class DeskModel;
class DeskPresenter;
class PhoneLink;

// What the desktop sees of the application around its one window: a live session that outlives a
// closed window (a status item in the tray where the desktop offers one, else the window minimised),
// the way back to the window, and quitting that first ends the session in good order. Main thread.
class DeskShell : public QObject {
    Q_OBJECT

public:
    // All four must outlive the shell; `phones` are the model's.
    DeskShell(QQuickWindow& window, DeskModel& model, PhoneLink& phones, DeskPresenter& presenter,
              QObject* parent = nullptr);
    ~DeskShell() override;

    // Fits the window's first size into its screen's free area and puts it in the middle: at 1.5×
    // scaling 1180 × 760 points can be larger than the screen, buttons and all.
    static void fitToScreen(QQuickWindow& window);

    // Shows the window again, in front, wherever the session was kept from.
    void bringBack();
    // The session runs on with its status item in the tray.
    bool inTray() const;

    // The most a quitting laptop waits for the phones' final logs once the end has gone out, as
    // `tallyhive-desk --host` does; it goes sooner once each is in, or nothing moves from a phone.
    static constexpr int finalWaitMs = 600'000;

signals:
    // Everything is closed: the event loop may end.
    void finished();

private:
    void keepHosting();
    void quit();
    void showTray();

    QQuickWindow& window_;
    DeskModel& model_;
    PhoneLink& phones_;
    DeskPresenter& presenter_;
    std::unique_ptr<QSystemTrayIcon> tray_;
    bool quitting_ = false;
};

}  // namespace tallyhive
