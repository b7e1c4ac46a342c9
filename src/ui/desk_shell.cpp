#include "ui/desk_shell.h"

#include "desk/desk_model.h"
#include "live/phone_link.h"

#include <algorithm>
#include "ui/desk_presenter.h"
#include "ui/style.h"

#include <QAction>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QQuickWindow>
#include <QScreen>
#include <QSystemTrayIcon>

namespace tallyhive {
namespace {

// The status item's picture: the window's ink square with the red dot of a running session.
QIcon liveIcon() {
    QIcon themed = QIcon::fromTheme(QStringLiteral("tallyhive-desk"));
    QPixmap picture(64, 64);
    picture.fill(Style::ink());
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Style::recRed());
    painter.drawEllipse(QRectF(20, 20, 24, 24));
    // The painter has to let go of the pixmap before the icon takes its copy.
    painter.end();
    QIcon icon(picture);
    return themed.isNull() ? icon : themed;
}

}  // namespace

DeskShell::DeskShell(QQuickWindow& window, DeskModel& model, PhoneLink& phones, DeskPresenter& presenter,
                     QObject* parent)
    : QObject(parent), window_(window), model_(model), phones_(phones), presenter_(presenter) {
    connect(&presenter, &DeskPresenter::keepHostingRequested, this, &DeskShell::keepHosting);
    connect(&presenter, &DeskPresenter::quitRequested, this, &DeskShell::quit);
    connect(&presenter, &DeskPresenter::stopWaitingRequested, this, [this] { phones_.stopWaiting(); });
    connect(&presenter, &DeskPresenter::quitConfirmed, this, &DeskShell::finished);
}

// Defined here because the unique_ptr needs the complete QSystemTrayIcon, which the header only
// declares.
DeskShell::~DeskShell() = default;

void DeskShell::fitToScreen(QQuickWindow& window) {
    const QScreen* screen = window.screen();
    if (!screen) return;
    const QRect free = screen->availableGeometry();
    if (free.isEmpty()) return;
    // The minimum shrinks first, as one larger than the free area would hold the window above the
    // size set below.
    window.setMinimumSize(window.minimumSize().boundedTo(free.size()));
    const QSize size = window.size().boundedTo(free.size());
    // A 1180 × 760 window in a free area of 1280 × 680 becomes 1180 × 680, moved 50 to the right
    // of the area's left edge and 0 down.
    window.setGeometry(QRect(free.topLeft() + QPoint((free.width() - size.width()) / 2, (free.height() - size.height()) / 2), size));
}

bool DeskShell::inTray() const { return tray_ && tray_->isVisible(); }

void DeskShell::keepHosting() {
    // Hidden, not closed: the application stays, and with it the model, the clock and the phones' link.
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        showTray();
        window_.hide();
    } else {
        window_.showMinimized();
    }
}

void DeskShell::showTray() {
    if (!tray_) {
        tray_ = std::make_unique<QSystemTrayIcon>(liveIcon());
        tray_->setToolTip(QStringLiteral("Tallyhive Desk: live session running"));
        auto* menu = new QMenu;
        // setContextMenu does not take ownership, so the menu's life is tied to the icon's.
        connect(tray_.get(), &QObject::destroyed, menu, &QObject::deleteLater);
        connect(menu->addAction(QStringLiteral("Show Tallyhive Desk")), &QAction::triggered, this, &DeskShell::bringBack);
        connect(menu->addAction(QStringLiteral("Quit")), &QAction::triggered, this, &DeskShell::quit);
        tray_->setContextMenu(menu);
        connect(tray_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            // A right click arrives with another reason and is left to the menu.
            if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) bringBack();
        });
    }
    tray_->show();
}

void DeskShell::bringBack() {
    if (tray_) tray_->hide();
    if (window_.windowStates() & Qt::WindowMinimized) window_.showNormal();
    window_.show();
    window_.raise();
    window_.requestActivate();
}

void DeskShell::quit() {
    if (quitting_) return;
    quitting_ = true;
    if (tray_) tray_->hide();
    window_.setProperty("quitting", true);
    if (!model_.doc()) {
        emit finished();
        return;
    }
    // The phones are sent the finished log, and each one's final log is waited for as the host
    // waits for it (an ended session's phones may still be sending theirs).
    if (model_.isLive()) model_.endLive();
    presenter_.setWaiting(finalWaitMs / 1000);
    phones_.closeGracefully(finalWaitMs, [this] {
        const std::vector<AwaitedLog> logs = phones_.awaitedLogs();
        const bool missing = std::any_of(logs.begin(), logs.end(), [](const AwaitedLog& log) { return log.missing; });
        presenter_.setLeft(missing);
        if (!missing) return emit finished();
        // Said where it is seen, whatever was showing: the user collects those logs before going.
        bringBack();
    });
    if (!phones_.awaitedLogs().empty()) bringBack();
}

}  // namespace tallyhive
