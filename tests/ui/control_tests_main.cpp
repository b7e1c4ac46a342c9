// The style kit's controls under QtQuickTest: tests/ui/qml/tst_*.qml.
#include "ui/qml_types.h"

#include <QObject>
#include <QQmlEngine>
#include <QtQuickTest>

class Setup : public QObject {
    Q_OBJECT

public slots:
    void qmlEngineAvailable(QQmlEngine* engine) { tallyhive::registerQmlTypes(*engine); }
};

QUICK_TEST_MAIN_WITH_SETUP(controls, Setup)

#include "control_tests_main.moc"
