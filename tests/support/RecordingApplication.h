#pragma once
// The application object of the window tests: errors are recorded, not shown in a box.

#include "Application.h"

#include <QStringList>

class TRecordingApplication : public TApplication {
public:
    using TApplication::TApplication;
    QStringList Errors;

protected:
    void ShowException(const QString& Text) override { Errors << Text; }
};

// The one application object of a test run.
inline TRecordingApplication& App() {
    return *static_cast<TRecordingApplication*>(QCoreApplication::instance());
}
