/*
 * Decides which ".ready" entries of a folder the scan may take, and why it leaves the others.
 * Entries are judged with lstat, so links are described but never followed. Names are checked as
 * UTF-8 bytes taken straight from readdir. Mangled skips a name that did not survive decoding, and
 * NamesNotText lists it with its bad bytes escaped.
 */
#include "import/source/ReadyFileFilter.h"

#include "import/source/SourceFileOps.h"

#include <QFile>
#include <QStringDecoder>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

namespace {

// Stateless, so each call judges its bytes alone and keeps nothing for a later call.
bool validText(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    return !decoder.hasError();
}

// Valid stretches as they are, every byte of an invalid one as "\xNN".
QString shown(const QByteArray& bytes) {
    QString out;
    qsizetype i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        // The lead byte sets the length: below 0x80 is 1, 0xC0 is 2, 0xE0 is 3, and 0xF0 or above
        // is 4. A continuation byte (0x80-0xBF) gets 0 and is always escaped. For "\xC3(" the
        // two-byte piece fails, so "\xc3" is written and "(" follows as itself.
        const qsizetype length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
        const QByteArray piece = length > 0 ? bytes.mid(i, length) : QByteArray();
        if (length > 0 && piece.size() == length && validText(piece)) {
            out += QString::fromUtf8(piece);
            i += length;
        } else {
            // Two lowercase hex digits. Only one byte is skipped, so a valid sequence after a bad
            // lead is still shown as text.
            out += QStringLiteral("\\x%1").arg(lead, 2, 16, QLatin1Char('0'));
            ++i;
        }
    }
    return out;
}

QString typeName(mode_t mode, bool regularToo = false) {
    if (regularToo && S_ISREG(mode))
        return QStringLiteral("a regular file");
    if (S_ISFIFO(mode))
        return QStringLiteral("a FIFO");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("a device");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    return QStringLiteral("no regular file");
}

} // namespace

QString ReadyFileFilter::WhyNotRegular(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    // lstat describes the entry itself, so a link is judged as a link.
    struct stat own {};
    if (::lstat(native.constData(), &own) != 0)
        return QStringLiteral("it cannot be examined (%1)").arg(SourceFileOps::SystemErrorText(errno));
    if (S_ISREG(own.st_mode))
        return QString();
    if (!S_ISLNK(own.st_mode))
        return QStringLiteral("it is %1, not a regular file").arg(typeName(own.st_mode));
    // Whoever may write into the folder may link to a file only the program's account reads: what
    // a link names is never read, whatever it is.
    struct stat st {};
    // stat follows the link only to name its target in the message; any stat failure is reported
    // as nothing that exists.
    const QString target = ::stat(native.constData(), &st) == 0 ? typeName(st.st_mode, true)
                                                                : QStringLiteral("nothing that exists");
    return QStringLiteral("it is a link to %1, and links are never followed").arg(target);
}

bool ReadyFileFilter::Mangled(const QString& folder, const QString& name) {
    // A decoded name holding U+FFFD that no longer finds an entry once re-encoded is mangled. If
    // lstat still finds the entry, the name really holds that character.
    if (!name.contains(QChar::ReplacementCharacter))
        return false;
    struct stat st {};
    return ::lstat(QFile::encodeName(folder + name).constData(), &st) != 0;
}

QStringList ReadyFileFilter::NamesNotText(const QString& folder) {
    QStringList names;
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (dir == nullptr)
        return names;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        // Hidden names, names not ending in ".ready" (ASCII case folded) and valid UTF-8 names are
        // left to the normal listing.
        if (name.startsWith('.') || !name.toLower().endsWith(".ready") || validText(name))
            continue;
        names.append(shown(name));
    }
    ::closedir(dir);
    names.sort();
    return names;
}

// "x_META_1.ready" gives true and "Meta_1.ready" gives false: the marker may stand anywhere, but
// the metadata listing takes only names that start with it.
bool ReadyFileFilter::MetaNameOfNeitherListing(const QString& name) {
    return name.toUpper().contains(QStringLiteral("META_")) &&
           !name.startsWith(QStringLiteral("meta_"), Qt::CaseInsensitive);
}
