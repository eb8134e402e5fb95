#pragma once

#include "core/HashTable.h"

#include <QString>

class QELLoggerTXT;
class XmlTree;

// The settings store: declared, upper-cased, backslash-separated keys with text values, kept in
// a HashTable (its bucket order is the order of the file and of the dump), read from and saved
// to the XML configuration file beside the executable. Reading or writing an undeclared key
// raises error 10781.
class QELConfiguration {
public:
    QELConfiguration();

    QString path() const { return m_path; }
    void setPath(const QString& path);
    void setLogHandler(QELLoggerTXT* logger) { m_logger = logger; }
    bool EncryptData() const { return m_encryptData; }
    void setEncryptData(bool on) { m_encryptData = on; }
    bool ChangeWasMade() const { return m_changeWasMade; }
    void setChangeWasMade(bool changed) { m_changeWasMade = changed; }

    void DefineTree(const QString& treePath, const QString& defaultValue);
    QString item(const QString& key) const;
    void setItem(const QString& key, const QString& value);
    bool ItemExists(const QString& key) const;
    // The declared keys in the table's order.
    QStringList Keys() const;

    bool ReadConfig();
    // Why the last ReadConfig failed, for a line an operator reads (the parser's line and column
    // for a damaged file); empty after a successful read.
    QString LastFailure() const { return m_lastFailure; }
    bool SaveConfig();
    void dumpConfiguration() const;

    // The pass phrase of the encrypted data part; starts as ConfigCipher::configuredPassPhrase().
    void setPassPhrase(const QString& passPhrase) { m_passPhrase = passPhrase; }
    // The value as the settings dump shows it: passwords masked.
    static QString maskedValue(const QString& key, const QString& value);

private:
    void log(const QString& line, qint16 level) const;
    void logSeparator() const;
    bool validate(XmlTree& root) const;
    // Names the keys of the file the program does not know (UnknownSettingKeys).
    void nameUnknownKeys(const XmlTree& data) const;
    bool fillFromData(XmlTree& data);
    void hashClearPassword();
    bool buildData(XmlTree& data) const;
    bool writeFile(bool encrypt);

    QString m_passPhrase;
    mutable QString m_lastFailure;
    QString m_path;
    QELLoggerTXT* m_logger = nullptr;
    bool m_encryptData = false;
    bool m_changeWasMade = false;
    HashTable m_tree;
};
