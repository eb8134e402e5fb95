#include "import/source/SourceRecordCaches.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>
#endif
#ifdef __GLIBC__
#include <malloc.h>
#endif

DataRecordCache gDataRecords;
qint32 gDataRecordCount = 0;
std::vector<std::shared_ptr<CustomMetaDataRec>> gMetaRecords(1);
qint32 gMetaRecordCount = 0;

namespace SourceRecordCaches {

namespace {
// Blocks grow from small to large, so a run of a few records does not hold room for thousands.
constexpr std::size_t kFirstBlock = 64;
constexpr std::size_t kLargestBlock = 4096;

template <typename T>
void append(std::vector<std::shared_ptr<T>>& cache, qint32& count, std::shared_ptr<T> rec) {
    // The array is "count + 1" entries long after an append: stale entries beyond the count go.
    if (cache.size() > static_cast<std::size_t>(count))
        cache.resize(static_cast<std::size_t>(count));
    cache.push_back(std::move(rec));
    ++count;
}

// Maps a block's pages in one call instead of one fault per page (about 500 per largest block).
// Only largest blocks are mapped ahead: they come in files of thousands of records, where all but
// the last block are filled, so at most one block's worth is mapped before it is needed.
void prefault(void* at, std::size_t bytes) {
#ifdef MADV_POPULATE_WRITE
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const std::uintptr_t from = (reinterpret_cast<std::uintptr_t>(at) + page - 1) & ~(page - 1);
    const std::uintptr_t to = (reinterpret_cast<std::uintptr_t>(at) + bytes) & ~(page - 1);
    if (to > from)
        madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE); // a hint only
#else
    (void)at;
    (void)bytes;
#endif
}

// Room for a number of records, each built when it is handed out, so a block that is never
// filled holds no more records than it gave away.
class DataRecordBlock {
public:
    explicit DataRecordBlock(std::size_t capacity)
        : m_records(std::allocator<CommonTypeLimsMatchRec>().allocate(capacity)), m_capacity(capacity) {
        if (capacity == kLargestBlock)
            prefault(m_records, capacity * sizeof(CommonTypeLimsMatchRec));
    }
    ~DataRecordBlock() {
        std::destroy_n(m_records, m_used);
        std::allocator<CommonTypeLimsMatchRec>().deallocate(m_records, m_capacity);
    }
    DataRecordBlock(const DataRecordBlock&) = delete;
    DataRecordBlock& operator=(const DataRecordBlock&) = delete;

    bool full() const { return m_used == m_capacity; }
    std::size_t capacity() const { return m_capacity; }
    CommonTypeLimsMatchRec* next() {
        CommonTypeLimsMatchRec* rec = std::construct_at(m_records + m_used);
        ++m_used;
        return rec;
    }

private:
    CommonTypeLimsMatchRec* m_records;
    std::size_t m_capacity;
    std::size_t m_used = 0;
};

std::shared_ptr<DataRecordBlock> g_dataBlock;

template <typename T> void clear(std::vector<std::shared_ptr<T>>& cache, qint32& count) {
    // swap releases the memory of a large run; clear() alone would keep the capacity.
    std::vector<std::shared_ptr<T>>(1).swap(cache);
    count = 0;
}
} // namespace

std::shared_ptr<CommonTypeLimsMatchRec> NewDataRecord() {
    if (!g_dataBlock || g_dataBlock->full()) {
        const std::size_t capacity =
            g_dataBlock ? std::min(g_dataBlock->capacity() * 2, kLargestBlock) : kFirstBlock;
        g_dataBlock = std::make_shared<DataRecordBlock>(capacity);
    }
    // Shares the block's ownership and points at the record within it.
    return std::shared_ptr<CommonTypeLimsMatchRec>(g_dataBlock, g_dataBlock->next());
}

void AppendDataRecord(std::shared_ptr<CommonTypeLimsMatchRec> rec) {
    gDataRecords.append(std::move(rec), gDataRecordCount);
}

void AppendDataPoint(std::string_view locationUtf8, const OleDate& when, double value) {
    gDataRecords.appendPoint(locationUtf8, when, value, gDataRecordCount);
}

void AppendMetaRecord(std::shared_ptr<CustomMetaDataRec> rec) {
    append(gMetaRecords, gMetaRecordCount, std::move(rec));
}

void ClearDataRecords() {
    gDataRecords.clear();
    gDataRecordCount = 0;
    g_dataBlock.reset();
    ReleaseFreedMemory();
}

void ClearMetaRecords() {
    clear(gMetaRecords, gMetaRecordCount);
}

void ReleaseFreedMemory() {
#ifdef __GLIBC__
    // The allocator keeps freed memory for reuse; after a large read or run that memory would
    // stay resident until the process ends.
    malloc_trim(0);
#endif
}

} // namespace SourceRecordCaches
