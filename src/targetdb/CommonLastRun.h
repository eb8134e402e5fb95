#pragma once

#include "core/HashTable.h"
#include "core/OleDate.h"
#include "core/Variant.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace ado {
class Connection;
}

// What one run knows about where each facility's import starts and ends: the collector's stored
// last-run dates, every facility's lock date, and the run's default range. Writes the new
// last-run row of a finished facility and queues its calculation request.
//
// A facility whose lock date could not be read is "unknown" (LockDateKnown answers false): the
// run must skip it instead of handing lock date 0 to a writer, which would refuse every write
// and make the run retry until it gives up. The other facilities are not affected.
class CommonLastRun : public VariantObject {
public:
    // Reads one facility's lock date; answers false when it could not be read.
    using LockDateReader = std::function<bool(const QString& facilID, OleDate& lockDate)>;

    CommonLastRun();

    bool PersistLastRunDate(qint32 interface_id, const QString& facilID, const OleDate& l);
    bool ReadVeskOxil(qint32 interface_id, ado::Connection& aRootCNN);
    // Reads the lock date of every facility of the "~"-joined list, each on its own. Answers
    // false when any of them failed; the others keep their lock dates.
    bool ReadVeskOxilFacilLockDates(const QString& RequestedFacilityTilda);
    OleDate startdate(const QString& FacilityID);
    // True when the facility's start came from the default start (it has no stored last run).
    bool StartsFromDefault(const QString& FacilityID) const {
        return m_fromDefault.contains(FacilityID.toUpper());
    }
    OleDate enddate(const QString& FacilityID) const;
    OleDate LockDate(const QString& FacilityID) const;
    bool ViolatesLockDate(const QString& FacilityID) const;
    void setDefaultStart(const OleDate& value) { m_defaultStart = value; }
    void setDefaultEnd(const OleDate& value) { m_defaultEnd = value; }

    // True when the facility's lock date was read (an absent 'LockDate' setting counts as read).
    bool LockDateKnown(const QString& FacilityID) const;
    // The facilities of the last lock-date read whose lock date could not be read, as listed.
    const QStringList& UnknownLockDateFacilities() const { return m_unknownLockDates; }
    // The activity line for a facility the run skips because its lock date is unknown.
    static QString LockDateUnknownText(const QString& facilityName);

    // Records one stored last run (a Null date as the empty text) under the file name as stored;
    // a name that is already there raises 457.
    void AddLastRun(const QString& fileName, const Variant& lastRun);
    // The last runs the plant database holds for the collector (facility ids in upper case), as
    // read, before any default is filled in.
    const QHash<QString, OleDate>& StoredLastRuns() const { return m_storedLastRuns; }
    // Replaces the database read of lock dates (tests); noted lock dates are then not used.
    void setLockDateReader(LockDateReader reader) { m_lockDateReader = std::move(reader); }
    // A lock date read together with the facility's variables, on the gathering's connection: the
    // next lock-date read takes it instead of opening the facility's database again.
    void NoteLockDateRead(const QString& facilID, const OleDate& lockDate);

    // One facility's lock date from its own database: 1970-01-01 when no value is stored.
    static bool ReadFacilLockDate(const QString& facilID, OleDate& lockDate);
    // The same read on an open connection to the facility's database; raises when it fails.
    static OleDate ReadLockDateOn(ado::Connection& cnn);

private:
    void SubmitCalcRequest(ado::Connection& cnn, const QString& facilID, const OleDate& l);
    // The noted lock date when there is one, else the read from the facility's database.
    bool ReadNotedOrFacilLockDate(const QString& facilID, OleDate& lockDate) const;
    // The date a stored text reads as (raises as Variant::toDate does). Remembered by text:
    // reading a date text tries many formats, and every facility's dates are read several times.
    OleDate DateOfText(const QString& text) const;

    OleDate m_defaultStart;
    OleDate m_defaultEnd;
    std::unique_ptr<HashTable> m_lastRuns;
    QHash<QString, OleDate> m_storedLastRuns;
    HashTable m_lockDates;
    QStringList m_unknownLockDates;
    // Empty: ReadNotedOrFacilLockDate.
    LockDateReader m_lockDateReader;
    QHash<QString, OleDate> m_notedLockDates;
    mutable QHash<QString, OleDate> m_textDates;
    QSet<QString> m_fromDefault;
};
