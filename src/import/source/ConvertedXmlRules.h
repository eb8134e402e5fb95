#pragma once

#include <QString>
#include <array>
#include <optional>
#include <string_view>

// What the readers of the helper's two XML dialects do with each item, whichever way the XML is
// walked (a loaded tree, or a stream that holds one item at a time): the root tag, the five
// children an item must have, which items are kept, the records they fill and the log lines.
class ConvertedXmlRules {
public:
    enum class Dialect { Data, Meta };
    static constexpr int kChildCount = 5;
    // The texts of an item's five children in the dialect's order; none for a missing child.
    using Children = std::array<std::optional<std::string_view>, kChildCount>;

    // sourceFile: the export file the items came from, named in the lines about its points.
    explicit ConvertedXmlRules(Dialect dialect, QString sourceFile = QString());

    static const char* rootTag(Dialect dialect);
    static const char* itemTag(Dialect dialect);
    static const std::array<const char*, kChildCount>& childTags(Dialect dialect);

    static bool isRoot(Dialect dialect, std::string_view tag) { return tag == rootTag(dialect); }
    // False, with the dialect's line, for another root tag.
    bool acceptRoot(std::string_view tag) const;
    void logRootRefused() const;
    // Reads one item into its cache. False on a run-time error (a missing child, a value that
    // is no number): the item and the rest of the file are not read, and failure() says why.
    bool readItem(const Children& children);
    // The run-time error's line ("Failed in LOAD... operation due to ...").
    void logFailure() const;
    // The closing line ("... valid records out of <total> total records").
    void logTotal(qint32 total) const;
    qint32 valid() const { return m_valid; }
    // The data points passed over because their time stamp is no date the program can take.
    qint32 stampsRefused() const { return m_stampsRefused; }
    const QString& failure() const { return m_failure; }

private:
    void readDataPoint(const Children& children);
    void readMetaPacket(const Children& children);
    void refuseTimeStamp(std::string_view location, std::string_view timeStamp, std::string_view valueText);

    Dialect m_dialect;
    QString m_sourceFile;
    qint32 m_valid = 0;
    qint32 m_stampsRefused = 0;
    QString m_failure;
};
