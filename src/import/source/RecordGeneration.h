#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

// Which record of the export files the program stored last for an import folder, kept where a
// restore of the program folder or of the state folder does not reach (the plant database): an
// old copy of the record put back from a backup looks as complete as the newest one, yet its
// facilities may hold newer values than it says. Every store of the record carries a new
// generation, written into the record first and into the keeper once the record is on disk, so a
// cut between the two leaves a record the keeper does not name (called lost, never believed), and
// a copy of an earlier record never carries the generation the keeper names (LostRecordCheck).
// A generation is a random token, not a count, so that records stored from two program folders on
// one import folder never carry the same one: the one stored last is the only current one.
//
// This layer does not talk to the database: the engine hands in the keeper.
class RecordGeneration {
public:
    struct Keeper {
        // What is kept under the key; found is false when nothing is. False, with why, when it
        // cannot be read.
        std::function<bool(const QString& key, QByteArray& kept, bool& found, QString& why)> read;
        // Keeps kept under the key; false, with why, when it cannot.
        std::function<bool(const QString& key, const QByteArray& kept, QString& why)> write;
        explicit operator bool() const { return read && write; }
    };

    // importFolder: the folder the record is kept for; its identity names the generation.
    RecordGeneration(Keeper keeper, const QString& importFolder);

    // The generation the keeper names now (once a run, before the record is judged).
    void ReadNewest();
    // Whether ReadNewest learnt what the keeper holds; ReadWhy says why not.
    bool Readable() const { return m_readable; }
    const QString& ReadWhy() const { return m_readWhy; }
    // The newest generation kept, empty when none is; with the record that stored it and when
    // (milliseconds since the epoch, UTC; 0 when it does not say).
    const QString& Newest() const { return m_newest; }
    const QString& NewestStoredBy() const { return m_storedBy; }
    qint64 NewestStoredAt() const { return m_storedAt; }

    // A new generation for a store of the record.
    static QString Next();
    // The record statePath, carrying generation, is on disk: the keeper names it from now on.
    bool Publish(const QString& generation, const QString& statePath, QString& why);

    // The name the generation of the import folder is kept under: the host and the folder's device
    // and inode, so that every program folder reading the folder meets the same entry and every path
    // to it too; empty when the folder cannot be found.
    static QString Key(const QString& importFolder);

private:
    void Parse(const QByteArray& kept);

    Keeper m_keeper;
    QString m_key;
    bool m_readable = false;
    QString m_readWhy;
    QString m_newest;
    QString m_storedBy;
    qint64 m_storedAt = 0;
};
