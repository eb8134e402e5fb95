/*
 * Keeps a JSON entry naming the newest generation of an import folder's record, through a
 * caller-supplied read/write pair and under a key built from the host and the folder's identity.
 * ReadNewest loads that entry, and Publish replaces it after a store. Both fail when the folder
 * could not be found at construction.
 */
#include "import/source/RecordGeneration.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSysInfo>
#include <QUuid>
#include <sys/stat.h>
#include <utility>

namespace {

// The keeper's names hold at most 255 characters; a host name never needs more than this.
constexpr qsizetype MaxHostChars = 200;

const QString GenerationKey = QStringLiteral("generation");
const QString StateKey = QStringLiteral("state");
const QString StoredKey = QStringLiteral("stored");

} // namespace

// The key is fixed here: a folder missing now leaves the key empty for the object's whole life.
RecordGeneration::RecordGeneration(Keeper keeper, const QString& importFolder)
    : m_keeper(std::move(keeper)), m_key(Key(importFolder)) {}

QString RecordGeneration::Key(const QString& importFolder) {
    struct stat st {};
    if (::stat(QFile::encodeName(importFolder).constData(), &st) != 0)
        return QString();
    // stat follows links, so every path to the folder gives the same key. For example, host
    // "plant1", device 2049 and inode 131 give "PLANT1.2049.131".
    return QStringLiteral("%1.%2.%3")
        .arg(QSysInfo::machineHostName().left(MaxHostChars))
        .arg(static_cast<quint64>(st.st_dev))
        .arg(static_cast<quint64>(st.st_ino))
        .toUpper();
}

QString RecordGeneration::Next() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

void RecordGeneration::ReadNewest() {
    // Everything is reset first, so a failed read leaves nothing from an earlier one.
    m_readable = false;
    m_newest.clear();
    m_storedBy.clear();
    m_storedAt = 0;
    if (m_key.isEmpty()) {
        m_readWhy = QStringLiteral("the import folder cannot be found");
        return;
    }
    QByteArray kept;
    bool found = false;
    m_readWhy.clear();
    if (!m_keeper.read(m_key, kept, found, m_readWhy))
        return;
    // Nothing kept is a readable answer: there is no generation yet.
    if (found)
        Parse(kept);
    else
        m_readable = true;
}

void RecordGeneration::Parse(const QByteArray& kept) {
    // Text that is not a JSON object parses to an empty object, so it lands in the
    // empty-generation case below.
    const QJsonObject o = QJsonDocument::fromJson(kept).object();
    const QString generation = o.value(GenerationKey).toString();
    // Something the program did not keep there: it names no record, and the next store replaces it.
    if (generation.isEmpty()) {
        m_readWhy = QStringLiteral("what it keeps for the import folder is not a generation of the record");
        return;
    }
    m_readable = true;
    m_newest = generation;
    m_storedBy = o.value(StateKey).toString();
    // A missing or non-numeric time reads as 0.
    m_storedAt = o.value(StoredKey).toString().toLongLong();
}

bool RecordGeneration::Publish(const QString& generation, const QString& statePath, QString& why) {
    if (m_key.isEmpty()) {
        why = QStringLiteral("the import folder cannot be found");
        return false;
    }
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const QJsonObject o{
        {GenerationKey, generation}, {StateKey, statePath}, {StoredKey, QString::number(now)}};
    // The in-memory state changes only after the keeper takes the entry, so a failed write keeps
    // the previous newest.
    if (!m_keeper.write(m_key, QJsonDocument(o).toJson(QJsonDocument::Compact), why))
        return false;
    m_readable = true;
    m_readWhy.clear();
    m_newest = generation;
    m_storedBy = statePath;
    m_storedAt = now;
    return true;
}
