#pragma once

#include <QByteArray>
#include <QString>

// Authenticated encryption of the configuration's secret part: AES-256-GCM with a key derived
// from a pass phrase by PBKDF2-HMAC-SHA256 over a random salt. The text form carries the
// algorithm, the iteration count, the salt, the nonce and the tag, so that a reader needs only
// the pass phrase. Failures raise QelError (EncryptFailed / DecryptFailed).
class ConfigCipher {
public:
    static constexpr long EncryptFailed = 10790;
    static constexpr long DecryptFailed = 10791;
    static constexpr int Iterations = 200000;
    // The most key-derivation rounds decrypt accepts. The count comes from the text and is used
    // before the text is authenticated: an altered count would otherwise keep the reader busy
    // for as long as it says (minutes for the largest).
    static constexpr int MaxIterations = 10 * Iterations;

    // The printable (ASCII) form of the encrypted bytes.
    static QByteArray encrypt(const QByteArray& plain, const QString& passPhrase);
    // The original bytes; a wrong pass phrase or altered text raises DecryptFailed.
    static QByteArray decrypt(const QByteArray& text, const QString& passPhrase);

    // The name of the systemd credential that holds the pass phrase.
    static constexpr const char* PassPhraseCredential = "K52907_CONFIG_PASSPHRASE";

    // The pass phrase the program uses, from the first of these that is set and not empty: the
    // environment variable K52907_CONFIG_PASSPHRASE; the first line of the credential
    // "$CREDENTIALS_DIRECTORY/K52907_CONFIG_PASSPHRASE" (the service's unit hands it over, and
    // unlike an environment variable no other account can see it); the first line of
    // "<exe folder>/<exe name>.key"; else the built-in value.
    static QString configuredPassPhrase();
    static QString builtInPassPhrase();
    static QString keyFilePath();
    // The credential's file, empty when the program was given no credentials.
    static QString credentialPath();

private:
    // The file's first line without surrounding blanks; empty when it cannot be read.
    static QString firstLine(const QString& path);
};
