#pragma once

#include "core/Variant.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <vector>

// The program's string-keyed table of variants: chained buckets over one slot array whose
// iteration order (bucket order) decides the order of the configuration file, the settings dump
// and the facilities of a run. Errors: 457 duplicate key, 5 missing key on Remove, 1001 empty
// key or IgnoreCase on a filled table, 9 Keys/Values on an empty table.
class HashTable : public VariantObject {
public:
    HashTable();
    // A table made with its sizes at once, for tables of a few keys: the default sizes cost two
    // thousand slots once the first entry is added.
    HashTable(qint32 hashSize, qint32 listSize, qint32 chunkSize);

    void SetSize(qint32 hashSize, qint32 listSize = 0, qint32 chunkSize = 0);
    void Add(const QString& key, const Variant& value);
    Variant item(const QString& key) const;
    void setItem(const QString& key, const Variant& value);
    bool Exists(const QString& key) const;
    void Remove(const QString& key);
    void RemoveAll();
    qint32 count() const { return m_count; }
    QStringList Keys() const;
    QList<Variant> Values() const;
    bool IgnoreCase() const { return m_ignoreCase; }
    void setIgnoreCase(bool on);

    // The hash code of a key, as used for the bucket index (exposed for tests of the order).
    static quint32 HashCode(const QString& key);
    // Slot bookkeeping, for tests of slot reuse and growth: the slot holding a key (0 when
    // missing) and the number of usable slots (slot 0 excluded); a table that has not held an
    // entry yet answers the slots its first entry makes.
    qint32 SlotOf(const QString& key) const;
    qint32 SlotCapacity() const {
        return m_slots.empty() ? m_listSize : static_cast<qint32>(m_slots.size()) - 1;
    }

private:
    struct Slot {
        QString key;
        Variant value;
        qint32 nextItem = 0;
        bool inUse = false;
    };
    struct Found {
        qint32 slot = 0;
        qint32 bucket = 0;
        qint32 previous = 0;
    };

    void checkKey(const QString& key) const;
    QString normalise(const QString& key) const;
    Found find(const QString& key) const;
    qint32 createEntry(const QString& key, const Found& where);
    void allocate();
    void grow(qint32 added);

    qint32 m_hashSize = 1024;
    qint32 m_listSize = 2048;
    qint32 m_chunkSize = 1024;
    bool m_ignoreCase = false;
    qint32 m_count = 0;
    qint32 m_freeSlotIndex = 0;
    std::vector<qint32> m_bucketTable;
    std::vector<Slot> m_slots;
};
