#pragma once

#include "Shell/MainWindow.h"
#include "ShellHarness.h"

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

    FakeDialogs dialogs;

private:
    std::unique_ptr<MainWindow> m_window;
};

// A screen's raw name, for the names of tests with a screen as parameter.
inline std::string screenTestName(const ::testing::TestParamInfo<Screen>& info)
{
    return std::string(rawValue(info.param));
}
