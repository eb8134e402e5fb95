/*
 * Keeps the process-wide record cache as a vector of fixed-size entries whose ref field carries a
 * two-bit kind: a compact entry holds its location's index directly, a whole entry indexes
 * m_whole, and a none entry has no record. Compact entries become records only when asked:
 * operator[] and at() turn them whole for good, while view() builds a throwaway copy, reusing
 * scratch when possible. Locations are interned once through locationIndex, so points of the same
 * id share one QString. Appends first drop entries past the caller's count, matching the
 * gDataRecordCount contract.
 */
#include "import/source/DataRecordCache.h"

#include <stdexcept>

namespace {
// A function-local static builds the "NULL" text once, so each filled record copies the same
// shared QString.
const QString& testText() {
    static const QString text = QStringLiteral("NULL");
    return text;
}
} // namespace

DataRecordCache::DataRecordCache() {
    clear();
}

std::shared_ptr<DataRecordCache::Record>& DataRecordCache::operator[](std::size_t index) {
    Entry& entry = m_entries[index];
    switch (entry.ref & kKindMask) {
    case Whole:
        return m_whole[entry.ref & ~kKindMask];
    case None:
        // Reset first, so a none entry always hands out an empty pointer even if a caller assigned
        // to the last one returned.
        m_none.reset();
        return m_none;
    default:
        break;
    }
    // A compact entry is converted permanently: its ref now points into m_whole, so later calls
    // return this same record and changes to it stay.
    m_whole.push_back(build(entry));
    entry.ref = Whole | static_cast<std::uint32_t>(m_whole.size() - 1);
    return m_whole.back();
}

std::shared_ptr<DataRecordCache::Record>& DataRecordCache::at(std::size_t index) {
    if (index >= m_entries.size())
        throw std::out_of_range("DataRecordCache::at");
    return (*this)[index];
}

qint64 DataRecordCache::sharedLocation(std::size_t index) const {
    const Entry& entry = m_entries.at(index);
    // For Compact the kind bits are zero, so ref itself is the location index.
    return (entry.ref & kKindMask) == Compact ? static_cast<qint64>(entry.ref) : -1;
}

std::shared_ptr<DataRecordCache::Record> DataRecordCache::view(std::size_t index,
                                                               std::shared_ptr<Record>& scratch) const {
    const Entry& entry = m_entries.at(index);
    switch (entry.ref & kKindMask) {
    case Whole:
        return m_whole[entry.ref & ~kKindMask];
    case None:
        return nullptr;
    default:
        break;
    }
    // A walk over a million records then makes no allocation per record, unless its caller
    // keeps the records it was given.
    if (scratch && scratch.use_count() == 1) {
        // Resetting to an empty record clears fields a previous caller may have set, since fill
        // writes only five fields.
        static const Record empty;
        *scratch = empty;
        fill(*scratch, entry);
        return scratch;
    }
    scratch = build(entry);
    return scratch;
}

qint32 DataRecordCache::sourceFile(std::size_t index) const {
    const Entry& entry = m_entries.at(index);
    // A whole record may have had SourceFile changed through operator[], so it, not the entry, is
    // read.
    if ((entry.ref & kKindMask) == Whole)
        return m_whole[entry.ref & ~kKindMask]->SourceFile;
    return entry.sourceFile;
}

void DataRecordCache::setSourceFile(std::size_t from, std::size_t to, qint32 file) {
    for (std::size_t i = from; i < to && i < m_entries.size(); ++i) {
        Entry& entry = m_entries[i];
        entry.sourceFile = file;
        if ((entry.ref & kKindMask) == Whole && m_whole[entry.ref & ~kKindMask])
            m_whole[entry.ref & ~kKindMask]->SourceFile = file;
    }
}

void DataRecordCache::append(std::shared_ptr<Record> rec, qint32& count) {
    // E.g. size 5, count 3: entries 3 and 4 go, the new one lands at index 3 and count becomes 4.
    dropBeyond(count);
    Entry entry{0, 0, None, -1};
    if (rec) {
        entry.sourceFile = rec->SourceFile;
        m_whole.push_back(std::move(rec));
        entry.ref = Whole | static_cast<std::uint32_t>(m_whole.size() - 1);
    }
    m_entries.push_back(entry);
    ++count;
}

void DataRecordCache::appendPoint(std::string_view locationUtf8, const OleDate& when, double value,
                                  qint32& count) {
    dropBeyond(count);
    m_entries.push_back(Entry{when.serial(), value, locationIndex(locationUtf8), -1});
    ++count;
}

void DataRecordCache::clear() {
    // Swaps release the memory of a large run; clear() alone would keep the capacity.
    std::vector<Entry>(1, Entry{0, 0, None, -1}).swap(m_entries);
    std::deque<std::shared_ptr<Record>>().swap(m_whole);
    std::vector<QString>().swap(m_locations);
    decltype(m_locationIndex)().swap(m_locationIndex);
    m_none.reset();
}

std::size_t DataRecordCache::compactBytes() const {
    std::size_t bytes = m_entries.capacity() * sizeof(Entry) + m_locations.capacity() * sizeof(QString);
    for (const QString& location : m_locations)
        bytes += static_cast<std::size_t>(location.capacity()) * sizeof(QChar);
    return bytes;
}

void DataRecordCache::dropBeyond(qint32 count) {
    // A negative count keeps nothing.
    const auto keep = static_cast<std::size_t>(count < 0 ? 0 : count);
    if (m_entries.size() <= keep)
        return;
    // Whole records of dropped entries go unless someone still holds them.
    for (std::size_t i = keep; i < m_entries.size(); ++i)
        if ((m_entries[i].ref & kKindMask) == Whole)
            m_whole[m_entries[i].ref & ~kKindMask].reset();
    // Slots in m_whole stay, so indices held by the kept entries remain valid.
    m_entries.resize(keep);
}

std::uint32_t DataRecordCache::locationIndex(std::string_view utf8) {
    // The transparent hash and equal_to let a string_view look up without building a std::string.
    auto it = m_locationIndex.find(utf8);
    if (it == m_locationIndex.end()) {
        // An index must fit below the two kind bits, i.e. stay under 0x3FFFFFFF.
        if (m_locations.size() >= (~kKindMask))
            throw std::length_error("DataRecordCache: too many locations");
        m_locations.push_back(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
        it = m_locationIndex.emplace(std::string(utf8), static_cast<std::uint32_t>(m_locations.size() - 1))
                 .first;
    }
    return it->second;
}

std::shared_ptr<DataRecordCache::Record> DataRecordCache::build(const Entry& entry) const {
    auto rec = std::make_shared<Record>();
    fill(*rec, entry);
    return rec;
}

void DataRecordCache::fill(Record& rec, const Entry& entry) const {
    rec.LimsLocation = m_locations[entry.ref];
    rec.LimsTest = testText();
    rec.LimsCollectedDate = OleDate(entry.when);
    rec.LimsResult = entry.value;
    rec.SourceFile = entry.sourceFile;
}
