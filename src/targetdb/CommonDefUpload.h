#pragma once

#include <QString>
#include <QtGlobal>
#include <memory>

class ConnectionManager;
class IDefinitionPackageChooser;
class XmlTree;
namespace ado {
class Connection;
}

// Uploads an interface definition package ("*.n4_Server_lu", a zip) into the root database:
// the collector's definition row (N4_SERVER_LU), its feature rows (n4_LU_F_LU) and its help file
// and browser program as stored files (FILES). The main window makes one object per upload.
class CommonDefUpload {
public:
    // The collector, locale and version keys that identify a definition.
    struct DefinitionKeys {
        QString collector;
        QString locale;
        QString version;
    };

    // Unpacked sizes a package may reach: each entry (a stored file is read whole into memory,
    // so no more than the stored-file limit), and all entries together.
    static constexpr qint64 MaxEntryBytes = qint64(64) * 1024 * 1024;
    static constexpr qint64 MaxPackageBytes = qint64(128) * 1024 * 1024;

    explicit CommonDefUpload(IDefinitionPackageChooser& chooser);
    ~CommonDefUpload();
    CommonDefUpload(const CommonDefUpload&) = delete;
    CommonDefUpload& operator=(const CommonDefUpload&) = delete;

    // Lets the user pick a package and stores its definition; true when it was stored. Every
    // failure has shown its box (except "no file chosen") and leaves nothing new stored.
    bool UploadCurrentDefinition();

    // The folder the package is unpacked below ("<folder>/temp", emptied again after every
    // upload); the program's folder unless set.
    void setProgramFolder(const QString& folder) { m_programFolder = folder; }

    // The first field of a key file's first line: up to the first comma, without enclosing quotes.
    static QString FirstField(const QString& line);
    // False for a key that cannot name a folder below the temporary folder.
    static bool isSafeKey(const QString& key);

private:
    bool connectRoot();
    bool ExtractDefinitionFiles(const QString& package);
    // "True" (already stored), "False" or "Error" (after its box).
    QString ReadDefinitionKeys(DefinitionKeys& keys);
    void ExtractBinaryFiles(const QString& package, const QString& binaryFolder);
    bool InsertDefinitionRecords(const DefinitionKeys& keys, qint32 chmFileId, qint32 browserFileId);
    bool uploadChosen(const QString& package);
    // Whether stored files of that directory name belong to a definition already: names made of
    // keys joined with "-" can coincide for different keys ("a-b","c" and "a","b-c").
    bool filesBelongToADefinition(const QString& dirName);
    void emptyTempFolder(const QString& keep) const;
    void insertDefinitionRow(const XmlTree& definition, const DefinitionKeys& keys, qint32 chmFileId,
                             qint32 browserFileId);
    void insertFeatureRow(const XmlTree& feature, const DefinitionKeys& keys);
    void deleteDefinitionRows(const DefinitionKeys& keys);
    void deleteStoredFile(qint32 id);

    IDefinitionPackageChooser& m_chooser;
    QString m_programFolder;
    QString m_tempFolder;
    std::unique_ptr<ConnectionManager> m_manager;
    std::unique_ptr<ado::Connection> m_connection;
};
