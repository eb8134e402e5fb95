#pragma once

#include <QString>
#include <memory>

class CommonVarGatherer;

// Turns an import command (menu, toolbar, scheduler) into an import run: gathers the collector
// and its variables, chooses the date range, runs the engine. Only one import runs at a time in
// the process, and none while the source read test reads (SourceCommandGuard): a command that
// arrives meanwhile (through the event processing of the running one) is refused with a line and,
// interactively, a box that does not wait.
namespace ImportCommands {
// Imports every variable linked to the configured collector.
void ImportAll(bool testMode);
// The scheduler's import: a real run, or a test run when the operation mode setting
// OPTIONS\AUTOMATED_IMPORT\REAL_OPERATION_MODE says NO (OperationMode).
void ScheduledImport();
// Lets the user pick variables first; refused in service mode.
void ImportSelectedVariables(bool testMode);

// The collector, its facilities and variables, last runs and lock dates; null when the import
// cannot go on (the reason was reported).
std::shared_ptr<CommonVarGatherer> GatherVariablesToImport();
// Sets the default range of the gatherer's last-run store; false when none was chosen.
bool ChooseImportDateRange(CommonVarGatherer& gatherer);
bool ChooseImportDateRangeUTC(CommonVarGatherer& gatherer);
// keepFilesCause: the run leaves values out on purpose, so every export file stays, with this cause.
void RunImport(CommonVarGatherer& gatherer, bool testMode, const QString& keepFilesCause = QString());

// Warns when the configured collector links to another definition version than this program's.
void ValidateCollectorVersion();
void CheckCollectorVersion(const QString& linkedVersion);

// True while an import command or a source read runs.
bool ImportRunning();
// The line a refused second command writes.
QString AlreadyRunningText();
} // namespace ImportCommands
