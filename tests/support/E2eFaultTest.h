#pragma once

#include "support/E2eService.h"
#include "support/PlantDb.h"

#include <QList>
#include <QPair>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

// A fault test of the built service: one collector, its facilities with an hourly variable each,
// a fresh copy of the program folder per test, and faults whose undo runs at the end of the test
// whatever happens. Each test file owns its collector and facilities: files run in parallel
// against one plant database.
class E2eFaultTest : public ::testing::Test {
public:
    struct HourlyVariable {
        QString facility;
        int varid = 0;
        QString crossRefId;
    };

protected:
    // The collector, the facilities and their variables, made idempotently once per suite.
    static void ensureContent(int collector, const QString& name,
                              const std::vector<HourlyVariable>& variables) {
        if (!PlantDb::instance().available())
            return;
        E2eDb::ensureCollector(collector, name);
        for (const HourlyVariable& v : variables) {
            E2eDb::ensureFacility(v.facility);
            E2eDb::ensureHourlyVariable(v.facility, v.varid, collector, v.crossRefId);
        }
    }

    // The service for the collector on a fresh program folder (see E2eService::useCollector), with
    // the facilities' rows, last runs and calculation requests cleared.
    void prepareService(int collector, const QStringList& facilities, int minutes, int verbosity,
                        int attempts) {
        ASSERT_TRUE(dir.isValid());
        service = std::make_unique<E2eService>(dir.path());
        ASSERT_EQ(service->prepare(), "");
        service->useCollector(collector, minutes, verbosity, attempts);
        E2eDb::clearRun(collector, facilities);
    }

    void TearDown() override {
        if (service)
            service->stop();
        heal();
    }

    // Runs SQL on a database now, and its undo at the end of the test whatever happens.
    void fault(const QString& db, const QString& sql, const QString& undoSql) {
        undo.prepend({db, undoSql});
        PlantDb::instance().psql(db, sql);
    }
    void heal() {
        for (const auto& [db, sql] : std::as_const(undo))
            PlantDb::instance().psql(db, sql);
        undo.clear();
    }

    QTemporaryDir dir;
    std::unique_ptr<E2eService> service;
    QList<QPair<QString, QString>> undo;
};
