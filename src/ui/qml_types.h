#pragma once

class QQmlEngine;

namespace tallyhive {

// Registers the window's QML module "Tallyhive" (the Style, AppBrand and Advice singletons, the chart
// lane and the recording strip) and the QR image provider with `engine`. The QML files themselves live
// under qrc:/tallyhive/qml/. Call before loading any of them.
void registerQmlTypes(QQmlEngine& engine);

// Where the window's QML files are.
inline constexpr const char* qmlRoot = "qrc:/tallyhive/qml/";

}  // namespace tallyhive
