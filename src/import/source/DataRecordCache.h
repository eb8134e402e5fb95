#pragma once

#include "core/OleDate.h"
#include "import/source/CommonTypeLimsMatchRec.h"

#include <QString>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The record cache (gDataRecords). A record read from a converted file carries only its
// location, time stamp, value and file, so it is kept as one 24-byte entry with its location
// shared among the records of the same id; a large file then costs a few dozen bytes per point
// instead of a whole record. Records that carry more (appended whole, or handed out for
// changing) are kept whole beside the entries.
//
// The vector-like members keep the record cache's contract: an entry index is a position in the
// cache, only gDataRecordCount says which entries are valid, an append first drops the stale
// entries beyond the count, and a record handed out by operator[] or at() is the cached one:
// a change to it stays, and a copy of its pointer outlives the cache.
class DataRecordCache {
public:
    using Record = CommonTypeLimsMatchRec;

    DataRecordCache();

    std::size_t size() const { return m_entries.size(); }
    // The cached record at index; an entry kept compact is made whole first, so that changes
    // to it stay. A cleared cache's single entry is none.
    std::shared_ptr<Record>& operator[](std::size_t index);
    std::shared_ptr<Record>& at(std::size_t index);
    // The record at index for reading: the whole record when the entry keeps one, otherwise
    // one built from the entry, in scratch when nobody else holds scratch.
    std::shared_ptr<Record> view(std::size_t index, std::shared_ptr<Record>& scratch) const;
    qint32 sourceFile(std::size_t index) const;
    // The shared location of a compact entry (for location()), or -1 for a record kept whole or
    // none: a walk can decide on a record's location without building the record.
    qint64 sharedLocation(std::size_t index) const;
    const QString& location(std::uint32_t shared) const { return m_locations[shared]; }
    std::size_t locationCount() const { return m_locations.size(); }
    void setSourceFile(std::size_t from, std::size_t to, qint32 file);

    // Appends at index count (dropping entries beyond it) and adds 1 to count.
    void append(std::shared_ptr<Record> rec, qint32& count);
    // The compact form of a read data point: LimsTest "NULL", every other field empty.
    void appendPoint(std::string_view locationUtf8, const OleDate& when, double value, qint32& count);
    // Back to a single empty entry; the memory of the entries and of the locations goes.
    void clear();
    // The heap the cache holds for its entries and shared locations (whole records excluded).
    std::size_t compactBytes() const;

private:
    struct Entry {
        double when;
        double value;
        std::uint32_t ref; // a location index, a whole record's index, or none (see Kind)
        qint32 sourceFile;
    };
    enum Kind : std::uint32_t { Compact = 0, Whole = 0x40000000u, None = 0x80000000u };
    static constexpr std::uint32_t kKindMask = 0xC0000000u;

    void dropBeyond(qint32 count);
    std::uint32_t locationIndex(std::string_view utf8);
    std::shared_ptr<Record> build(const Entry& entry) const;
    void fill(Record& rec, const Entry& entry) const;

    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };

    std::vector<Entry> m_entries;
    // deque: references handed out by operator[] stay valid while more records are made whole.
    std::deque<std::shared_ptr<Record>> m_whole;
    std::vector<QString> m_locations;
    std::unordered_map<std::string, std::uint32_t, Hash, std::equal_to<>> m_locationIndex;
    std::shared_ptr<Record> m_none;
};
