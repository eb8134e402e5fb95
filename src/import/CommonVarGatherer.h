#pragma once

#include "core/HashTable.h"
#include "core/OleDate.h"
#include "core/Variant.h"
#include "import/FacilityReadAhead.h"
#include "targetdb/CommonLastRun.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>

namespace ado {
class Connection;
}

// What one import works on: the collector's row and time-zone offsets, the facilities with their
// names and additional-information columns, and per facility the ids of the enabled variables
// linked to the collector, walked with a facility cursor and a variable cursor. Facilities are
// visited in the bucket order of the variable table, not in the order of the facility table.
class CommonVarGatherer : public VariantObject {
public:
    CommonVarGatherer();

    // Shared objects: the variable picker hands the same tables and last-run store to the
    // gatherer it builds, so they are held by reference.
    std::shared_ptr<HashTable> FacilID2FacilNameHash() const { return m_facilNames; }
    void setFacilID2FacilNameHash(std::shared_ptr<HashTable> table) { m_facilNames = std::move(table); }
    std::shared_ptr<HashTable> FacilID2ainfoHash() const { return m_facilAinfo; }
    void setFacilID2ainfoHash(std::shared_ptr<HashTable> table) { m_facilAinfo = std::move(table); }
    std::shared_ptr<CommonLastRun> LookupLastRun() const { return m_lastRun; }
    void setLookupLastRun(std::shared_ptr<CommonLastRun> lastRun) { m_lastRun = std::move(lastRun); }

    bool ReadVeskOxil(qint32 interface_id, ado::Connection& aRootCNN);
    bool ADHOCAddVariable(const QString& FacilityID, qint32 varid);
    void Clear();
    qint32 TotalFacility() const { return m_facilityVars.count(); }
    // Facilities whose database could not be read while gathering, whether or not the collector
    // imported into them before: the run misses their variables, so they are not imported and
    // the export files stay for a later run.
    QStringList UnreachableFacilities() const { return m_unreachable.keys(); }
    // Why the facility could not be read (the driver's message); empty when it was read.
    QString UnreachableCause(const QString& f) const;
    // A gatherer built from another's variables (the user's pick) misses what that one missed: the
    // facilities it could not reach and those outside its limit.
    void CopyUnreachableFacilities(const CommonVarGatherer& x);
    // The facility OPTIONS\NOIU\LIMITFACILITY limited the gathering to (upper case); empty when
    // every facility was gathered. The collector's other facilities were not looked at, so the run
    // cannot tell which of them the export files wait for.
    QString Limit() const { return m_limit; }
    qint32 TotalVariable() const { return m_totalVariables; }
    bool EOF_Facility() const;
    bool EOF_Variable() const;
    void MoveNext_Variable();
    void MoveNext_Facility();
    void MoveFirst();
    qint32 Current_Variable() const;
    QString Current_Facility() const;

    bool ReadAboutCollector(qint32 interface_id, ado::Connection& aRootCNN);
    double CollectorDateAdjust() const { return m_dateAdjust; }
    qint32 CollectorTimeZoneID() const { return m_timeZoneID; }
    qint32 CollectorID() const { return m_collectorID; }
    OleDate CollectorChangedTimeStamp() const { return m_changedTimeStamp; }
    QString CollectorChangedAuditUSer() const { return m_changedAuditUser; }
    QString CollectorWriteAsUser() const { return m_writeAsUser; }
    QString CollectorName() const { return m_name; }
    QString CollectorDescription() const { return m_description; }
    bool CollectorEnabled() const { return m_enabled; }
    double CollectorTimeZoneOffset() const { return m_timeZoneOffset; }
    double InterfaceTimezoneOffset() const { return m_interfaceOffset; }
    void CopyCollectorInfo(const CommonVarGatherer& x);

    // The machine's present offset, minutes east of UTC.
    static qint32 GetLocalUtcOffsetMinutes();
    // The rule that picks a zone's offset (minutes east of UTC) from its row of the year:
    // daylight bias from start_daylight up to start_standard, standard bias otherwise. Raises on
    // the Null values the row cannot be used with.
    static double ZoneOffsetAt(const Variant& biasStandard, const Variant& biasDaylight,
                               const Variant& startStandard, const Variant& startDaylight,
                               const OleDate& now);
    static bool IsVarInList(qint32 varid, const QString& list);
    // The additional-information columns of the facility's DATATBL_I, in the catalogue dialect of
    // gDBType: column name -> type, TAB, length (character types only).
    static bool ReadDatatblIColumns(ado::Connection& cnn, HashTable& columns);

private:
    double GetCollectorTimeZoneOffset(qint32 timeZoneID, ado::Connection& aRootCNN);
    // Reads the facilities' columns and linked variables, several at once, and records them in
    // the facilities' order; a facility whose database could not be read is unreachable (what it
    // gave so far stays).
    void GatherFacilities(const QStringList& facilities, qint32 interface_id);
    // A facility's connection, configured; null with the cause when the settings cannot be used.
    static std::unique_ptr<ado::Connection> ConfiguredConnection(const QString& f, QString& cause);
    // Records what one facility's read gave: its column table, its variables, and, when the read
    // failed, the facility as unreachable with the cause (what it gave so far stays).
    void GatherFacilityVariables(FacilityReadAhead::Result read);
    // False, with a level-0 warning naming the row, for a FACILITY row that has no identifier
    // or repeats one already read; such a row is skipped and the others are gathered.
    // Names a facility filter that leaves the run without a facility, at level 0 and on standard
    // error: the files would otherwise pile up without a word.
    void NameLimitMatchingNothing(const QString& limit, bool noSuchFacility, qint32 interface_id) const;
    bool FacilityRowUsable(const Variant& filename, const QString& f, const QString& name) const;
    void loadCurrentFacilityIds();

    std::shared_ptr<HashTable> m_facilNames;
    std::shared_ptr<HashTable> m_facilAinfo;
    std::shared_ptr<CommonLastRun> m_lastRun;

    HashTable m_facilityVars;
    QHash<QString, QSet<qint32>> m_listedVariables;
    qint32 m_totalVariables = 0;
    qint32 m_facilityCursor = -1;
    QStringList m_facilities;
    QMap<QString, QString> m_unreachable;
    QString m_limit;
    qint32 m_variableCursor = -1;
    QStringList m_variableIds;

    QString m_name;
    QString m_description;
    bool m_enabled = false;
    QString m_writeAsUser;
    QString m_changedAuditUser;
    OleDate m_changedTimeStamp;
    qint32 m_collectorID = 0;
    qint32 m_timeZoneID = 0;
    double m_timeZoneOffset = 0.0;
    double m_dateAdjust = 0.0;
    double m_interfaceOffset = 0.0;
};
