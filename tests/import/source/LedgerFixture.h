#pragma once

#include "SourceFixture.h"

#include "import/source/ExportFileLedger.h"
#include "import/source/ExportFileState.h"
#include "import/source/PassingFailureTally.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace sourcetest {

// Runs of a planned ledger over three files of a folder (targets A and B), with the record of the
// files kept between them as the program keeps it; a failed store is marked in markFolder.
class PlannedLedger : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"f1.ready", "f2.ready", "f3.ready"}) {
            QFile f(folder.filePath(QString::fromLatin1(name)));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(name);
        }
    }
    struct Run {
        ExportFileState state;
        ExportFileLedger ledger;
        Run(const QString& stateFolder, const QString& importFolder) : state(stateFolder, importFolder) {}
    };
    std::unique_ptr<Run> start(const QSet<QString>& importing, qint32 maximum,
                               const PassingFailureTally* tally = nullptr) {
        auto run = std::make_unique<Run>(stateFolder.path(), folder.path());
        run->state.SetMarkFolders({markFolder.path()});
        QString why;
        EXPECT_TRUE(run->state.Load(why)) << why.toStdString();
        run->ledger.UseState(&run->state);
        run->ledger.SetPlan({{QStringLiteral("A"), QStringLiteral("B")}, importing, {}});
        for (const QString& name : QDir(folder.path()).entryList({QStringLiteral("*.ready")}, QDir::Files))
            run->ledger.Add(folder.filePath(name));
        run->ledger.Select(maximum, tally);
        return run;
    }
    QStringList files() const { return QDir(folder.path()).entryList(QDir::Files, QDir::Name); }
    QString statePath() const { return stateFolder.filePath(ExportFileState::FileName); }

    QTemporaryDir folder;
    QTemporaryDir stateFolder;
    QTemporaryDir markFolder;
    LogCapture log;
};

} // namespace sourcetest
