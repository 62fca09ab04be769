// SPDX-License-Identifier: MIT
#pragma once
// The application object of the window tests: errors are recorded, and shown in a box only when
// a test asks for the box.

#include "ui/Application.h"

#include <QStringList>

class TRecordingApplication : public TApplication {
public:
    using TApplication::TApplication;
    QStringList Errors;
    bool ShowBoxes = false;

protected:
    void ShowException(const QString& Text) override {
        Errors << Text;
        if (ShowBoxes) TApplication::ShowException(Text);
    }
};

// The one application object of a test run.
inline TRecordingApplication& App() {
    return *static_cast<TRecordingApplication*>(QCoreApplication::instance());
}
