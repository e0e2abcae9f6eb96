#pragma once

#include "Shell/MainWindow.h"
#include "ShellHarness.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>

#include <memory>
#include <string>

// The main window on the harness's services, its dialogs answered by the
// test. Made, not shown: a fixture that wants it shown or loaded does so in
// its own SetUp.
class WindowHarness : public ShellHarness {
protected:
    void SetUp() override
    {
        ShellHarness::SetUp();
        m_window = std::make_unique<MainWindow>(services(), dialogs);
    }
    void TearDown() override
    {
        m_window.reset();
        ShellHarness::TearDown();
    }

    MainWindow& window() { return *m_window; }

    // Lets what the last step posted happen: the deferred deletion of a
    // replaced screen, the focus's row, and the layout a title that changed
    // size asks of its label, the heading and then the toolbar, one posted
    // request after the other.
    static void settle()
    {
        for (int round = 0; round < 3; ++round) {
            QApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        }
    }

    FakeDialogs dialogs;

private:
    std::unique_ptr<MainWindow> m_window;
};

// A screen's raw name, for the names of tests with a screen as parameter.
inline std::string screenTestName(const ::testing::TestParamInfo<Screen>& info)
{
    return std::string(rawValue(info.param));
}
