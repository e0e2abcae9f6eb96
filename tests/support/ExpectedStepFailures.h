#pragma once

// The widget tests' main fails the running test when a step's exception
// reaches the application's net (GuardedApplication::stepFailed): it would
// otherwise only be told on a screen no test looks at. A test that makes
// steps fail on purpose holds one of these while it does.
class ExpectedStepFailures {
public:
    ExpectedStepFailures() { s_expected = true; }
    ~ExpectedStepFailures() { s_expected = false; }
    ExpectedStepFailures(const ExpectedStepFailures&) = delete;
    ExpectedStepFailures& operator=(const ExpectedStepFailures&) = delete;

    static bool expected() { return s_expected; }

private:
    static inline bool s_expected = false; // GUI thread only
};
