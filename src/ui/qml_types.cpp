/*
 * Makes the C++ types, the constant texts and the QR images available to QML. Type registration is
 * shared by the whole process and so runs once, while the image provider belongs to a single
 * engine and is added on each call.
 */
#include "ui/qml_types.h"

#include "ui/desk_presenter.h"
#include "ui/presenters/brand.h"
#include "ui/q_string.h"
#include "ui/qr_image_provider.h"
#include "ui/recording_strip_item.h"
#include "ui/row_list_model.h"
#include "ui/style.h"
#include "ui/sync_map_lane_item.h"

#include <QJSEngine>
#include <QQmlEngine>
#include <QtQml>

#include <mutex>

namespace tallyhive {
namespace {

void registerModule() {
    const char* uri = "Tallyhive";
    // One per engine: the tests and the measurements make several engines in one process.
    qmlRegisterSingletonType<Style>(uri, 1, 0, "Style", [](QQmlEngine*, QJSEngine*) -> QObject* { return new Style; });
    // A plain script object is enough for constant texts. The callback builds it with the engine
    // that asks, because a QJSValue belongs to one engine.
    qmlRegisterSingletonType(uri, 1, 0, "AppBrand", [](QQmlEngine*, QJSEngine* js) {
        QJSValue brand = js->newObject();
        brand.setProperty(QStringLiteral("name"), toQString(AppBrand::name));
        brand.setProperty(QStringLiteral("version"), toQString(AppBrand::version));
        return brand;
    });
    qmlRegisterSingletonType(uri, 1, 0, "Advice", [](QQmlEngine*, QJSEngine* js) {
        QJSValue advice = js->newObject();
        advice.setProperty(QStringLiteral("freeRunTitle"), toQString(Advice::freeRunTitle));
        advice.setProperty(QStringLiteral("freeRun"), toQString(Advice::freeRun));
        return advice;
    });
    qmlRegisterType<SyncMapLaneItem>(uri, 1, 0, "SyncMapLane");
    qmlRegisterType<RecordingStripItem>(uri, 1, 0, "RecordingStripView");
    // QML can use these types by name but not create them; trying to do so reports the given
    // reason.
    qmlRegisterUncreatableType<DeskPresenter>(uri, 1, 0, "DeskPresenter", QStringLiteral("made by the shell"));
    qmlRegisterUncreatableType<RowListModel>(uri, 1, 0, "RowListModel", QStringLiteral("made by the presenter"));
}

}  // namespace

void registerQmlTypes(QQmlEngine& engine) {
    static std::once_flag once;
    // Later calls for further engines skip the registration, and a call from another thread waits
    // until the first has finished.
    std::call_once(once, registerModule);
    // The engine takes ownership of the provider, so each engine needs a new one.
    engine.addImageProvider(QStringLiteral("qr"), new QrImageProvider);
}

}  // namespace tallyhive
