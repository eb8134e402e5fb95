#pragma once

#include <QString>

// Whether the scheduled imports are real runs or test runs (the setting
// OPTIONS\AUTOMATED_IMPORT\REAL_OPERATION_MODE). A test run is what the window's Test commands
// run: every value is read, matched, converted, counted and logged, and nothing is stored (no
// value, comment, additional information, metadata record, last run or calculation request; the
// export files stay, and the record of the files is left as it was). An operator who trials the
// program against a production database with the test mode chosen must find it as it was.
class OperationMode {
public:
    static const QString Key;
    // True when the scheduled imports are test runs (the switch's rule: a text that is neither
    // YES nor NO makes them test runs).
    static bool TestRun();
    // Names a test mode on standard error (the journal) when the service starts in it, and the
    // mode again whenever it changes; the log gets the same line.
    static void Name(bool testRun);
    // The level-0 line that opens a scheduled test run.
    static QString TestRunLine();
    // The level-0 line that ends every test run, scheduled or from the window.
    static QString NothingWrittenLine();
    // Forgets the mode named last (each test starts like a new process).
    static void ForgetNamed();
};
