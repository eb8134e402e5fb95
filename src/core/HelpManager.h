#pragma once

#include <QString>

// Opens one help page. The user interface installs one that uses the desktop's browser; without
// it the page goes to xdg-open.
class IHelpViewer {
public:
    virtual ~IHelpViewer() = default;
    // Answers false when the page could not be handed on.
    virtual bool openPage(const QString& htmlFile) = 0;
};

// Help: the help file is "help.chm" in the program's folder (the name the log and the message
// boxes show); its topics are the pages "<topic>.html" in the folder "help" beside it.
namespace CommonGlobals {

// Sets the help file from the program's folder. Errors are ignored.
void SetHelpFilePath();
// The same with a given folder (tests, and callers that know the folder already).
void SetHelpFilePath(const QString& folder);
QString HelpFilePath();
// The page of a topic, or empty when the topic is no plain page name (letters, digits, "_", "-").
QString HelpTopicFile(const QString& topic);

// Opens the topic's page and answers whether it was handed to a viewer: false for a topic that is
// no page name, a missing page, or a viewer that could not take it (no browser or desktop
// launcher). Nothing is shown and nothing is raised here; the windows tell the user.
bool ShowHelpTopic(const QString& topic);
bool HtmlHelpShowTopic(const QString& topic);

// Not owned; nullptr restores the default (xdg-open).
void setHelpViewer(IHelpViewer* viewer);

} // namespace CommonGlobals
