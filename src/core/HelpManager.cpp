#include "core/HelpManager.h"

#include "core/ProgramGlobals.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

namespace {

QString& helpFile() {
    static QString path;
    return path;
}

IHelpViewer*& installedViewer() {
    static IHelpViewer* viewer = nullptr;
    return viewer;
}

// The desktop's handler for HTML files, started directly with the page as its one argument.
class XdgOpenViewer : public IHelpViewer {
public:
    bool openPage(const QString& htmlFile) override {
        return QProcess::startDetached(QStringLiteral("xdg-open"), {htmlFile});
    }
};

} // namespace

void CommonGlobals::SetHelpFilePath() {
    try {
        SetHelpFilePath(ProgramInfo::exeFolder());
    } catch (...) {
        // A help file that cannot be placed only means no help.
    }
}

void CommonGlobals::SetHelpFilePath(const QString& folder) {
    helpFile() = folder + (folder.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) +
                 QStringLiteral("help.chm");
}

QString CommonGlobals::HelpFilePath() {
    return helpFile();
}

// The topic becomes part of a path: only plain page names are taken.
QString CommonGlobals::HelpTopicFile(const QString& topic) {
    static const QRegularExpression plain(QStringLiteral("\\A[A-Za-z0-9_-]+\\z"));
    if (helpFile().isEmpty() || !plain.match(topic).hasMatch())
        return QString();
    return QFileInfo(helpFile()).absolutePath() + QStringLiteral("/help/") + topic + QStringLiteral(".html");
}

bool CommonGlobals::ShowHelpTopic(const QString& topic) {
    return HtmlHelpShowTopic(topic);
}

bool CommonGlobals::HtmlHelpShowTopic(const QString& topic) {
    try {
        const QString page = HelpTopicFile(topic);
        if (page.isEmpty() || !QFileInfo(page).isFile())
            return false;
        static XdgOpenViewer fallback;
        IHelpViewer* viewer = installedViewer() != nullptr ? installedViewer() : &fallback;
        return viewer->openPage(page);
    } catch (...) {
        // Help never interrupts the caller; it only answers that nothing was shown.
        return false;
    }
}

void CommonGlobals::setHelpViewer(IHelpViewer* viewer) {
    installedViewer() = viewer;
}
