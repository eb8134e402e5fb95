#pragma once

#include <QString>

// Hides the passwords of a connection string ("Password=..." / "PWD=...", any case) before the
// string is shown or logged. Covers every way the connection layer reads a value (plain up to the
// next ";", quoted with '"' or '\'' and a doubled quote inside) and the braced form ("{...}" with
// "}}" inside) that people copy from ODBC strings. Where the readings differ, the longer extent is
// hidden; a part without "=" right after a password is taken for the password's tail and hidden
// too. Everything else stays as written.
class ConnectionStringMask {
public:
    static const QString Mask; // "********"

    static QString maskPasswords(const QString& text);

private:
    // The index of the ";" that ends the value starting at pos, or the text's size.
    static qsizetype quotedValueEnd(const QString& text, qsizetype pos);
    static qsizetype bracedValueEnd(const QString& text, qsizetype pos);
    static bool isPasswordKey(const QString& key);
};
