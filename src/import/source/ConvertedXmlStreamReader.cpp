/*
 * Reads a converted XML export in one streaming pass with expat, handing each item's child texts
 * to ConvertedXmlRules when the item closes, so only one item is held at a time. ExpatFile feeds
 * the file in blocks and lets pending events run between them; ItemStream follows element depth
 * and rebuilds each child's first text node the way a loaded tree would. When an element of
 * another name sits under the root, a second parse with ItemCounter finds the total first. Read
 * turns the parse end and the stream's flags into one Outcome.
 */
#include "import/source/ConvertedXmlStreamReader.h"

#include "core/EventPump.h"

#include <QFile>
#include <array>
#include <cstring>
#include <expat.h>
#include <new>
#include <optional>
#include <string>
#include <string_view>

namespace {

// Each block is read straight into expat's own buffer, with no copy in between.
constexpr int kBlockBytes = 256 * 1024;

enum class ParseEnd { Done, NotXml, OutOfMemory, CannotRead, Stopped };

// Feeds a file to an expat parser block by block; the handlers are the caller's.
class ExpatFile {
public:
    // A null encoding lets the document declare its own; a parser that cannot be made counts as a
    // memory shortage.
    ExpatFile() : m_parser(XML_ParserCreate(nullptr)) {
        if (!m_parser)
            throw std::bad_alloc();
    }
    ~ExpatFile() { XML_ParserFree(m_parser); }
    ExpatFile(const ExpatFile&) = delete;
    ExpatFile& operator=(const ExpatFile&) = delete;

    XML_Parser parser() const { return m_parser; }

    // detail is set only for CannotRead and NotXml. An empty read marks the end and is parsed as
    // the final block, so an unclosed document fails as NotXml.
    ParseEnd parse(const QString& path, QString& detail) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            detail = file.errorString();
            return ParseEnd::CannotRead;
        }
        for (;;) {
            // Between two blocks no handler runs, so the windows may be served.
            EventPump::poll();
            void* buffer = XML_GetBuffer(m_parser, kBlockBytes);
            if (!buffer)
                return ParseEnd::OutOfMemory;
            const qint64 got = file.read(static_cast<char*>(buffer), kBlockBytes);
            if (got < 0) {
                detail = file.errorString();
                return ParseEnd::CannotRead;
            }
            const bool last = got == 0;
            if (XML_ParseBuffer(m_parser, static_cast<int>(got), last) == XML_STATUS_ERROR) {
                const XML_Error error = XML_GetErrorCode(m_parser);
                if (error == XML_ERROR_NO_MEMORY)
                    return ParseEnd::OutOfMemory;
                // XML_StopParser from a handler (memory shortage, failed count) surfaces here as
                // Stopped.
                if (error == XML_ERROR_ABORTED)
                    return ParseEnd::Stopped;
                detail = QString::fromUtf8(XML_ErrorString(error));
                return ParseEnd::NotXml;
            }
            if (last)
                return ParseEnd::Done;
        }
    }

private:
    XML_Parser m_parser;
};

// Counts the root's children of the item's name.
class ItemCounter {
public:
    // Registers itself as the parser's user data, so it must outlive the parse. start compares the
    // depth before raising it: the root sees 0, its children 1, so only direct children of the
    // root with the item's name are counted.
    ItemCounter(ExpatFile& file, std::string_view itemTag) : m_itemTag(itemTag) {
        XML_SetUserData(file.parser(), this);
        XML_SetElementHandler(file.parser(), &ItemCounter::start, &ItemCounter::end);
    }
    qint32 count() const { return m_count; }

private:
    static void XMLCALL start(void* self, const XML_Char* name, const XML_Char**) {
        auto* me = static_cast<ItemCounter*>(self);
        if (me->m_depth++ == 1 && me->m_itemTag == name)
            ++me->m_count;
    }
    static void XMLCALL end(void* self, const XML_Char*) { --static_cast<ItemCounter*>(self)->m_depth; }

    std::string_view m_itemTag;
    int m_depth = 0;
    qint32 m_count = 0;
};

// The reading pass. Depths: the root is at 1, an item at 2, an item's child at 3; the text of
// a child is its first text node, as a loaded tree keeps them: a run of character data between
// two pieces of markup, where a run of blanks only counts when it is the child's only content,
// and a CDATA section always counts.
class ItemStream {
public:
    // Keeps a reference to path, which must outlive the stream; all handlers go on the one parser
    // ExpatFile drives.
    ItemStream(ExpatFile& file, const QString& path, ConvertedXmlRules::Dialect dialect,
               const QString& sourceFile)
        : m_parser(file.parser()), m_path(path), m_dialect(dialect), m_rules(dialect, sourceFile),
          m_itemTag(ConvertedXmlRules::itemTag(dialect)), m_childTags(ConvertedXmlRules::childTags(dialect)) {
        XML_SetUserData(m_parser, this);
        XML_SetElementHandler(m_parser, &ItemStream::start, &ItemStream::end);
        XML_SetCharacterDataHandler(m_parser, &ItemStream::characters);
        XML_SetCommentHandler(m_parser, &ItemStream::comment);
        XML_SetProcessingInstructionHandler(m_parser, &ItemStream::instruction);
        XML_SetCdataSectionHandler(m_parser, &ItemStream::cdataStart, &ItemStream::cdataEnd);
        // Entities a document declares for itself are kept as written, not expanded.
        XML_SetDefaultHandler(m_parser, &ItemStream::other);
    }

    bool rootRefused() const { return m_rootRefused; }
    bool itemRefused() const { return m_itemRefused; }
    bool outOfMemory() const { return m_outOfMemory; }
    bool countFailed() const { return m_countFailed; }
    // The counting pass failed because the file could not be read, not because it is no XML.
    bool countCannotRead() const { return m_countCannotRead; }
    const QString& countDetail() const { return m_countDetail; }
    // Without a counting pass the total is the number of item-named elements seen.
    qint32 total() const { return m_total < 0 ? m_items : m_total; }
    const ConvertedXmlRules& rules() const { return m_rules; }

private:
    // Handlers may not let an exception through the parser: a shortage of memory stops it.
    template <typename F> void guarded(F&& f) {
        // Only a memory shortage is caught; the stop is not resumable, and Read reports it ahead
        // of the parse end.
        try {
            f();
        } catch (const std::bad_alloc&) {
            m_outOfMemory = true;
            XML_StopParser(m_parser, XML_FALSE);
        }
    }

    static void XMLCALL start(void* self, const XML_Char* name, const XML_Char**) {
        auto* me = static_cast<ItemStream*>(self);
        me->guarded([&] { me->onStart(name); });
    }
    static void XMLCALL end(void* self, const XML_Char*) {
        auto* me = static_cast<ItemStream*>(self);
        me->guarded([&] { me->onEnd(); });
    }
    // Only text inside a wanted child at depth 3, and only until that child's text is chosen.
    // Expat may split one run across calls, so pieces are appended. A byte count that differs from
    // len means the raw input was written differently, e.g. "&#32;" delivers one blank from five
    // bytes, so the raw bytes are searched for '&'.
    static void XMLCALL characters(void* self, const XML_Char* s, int len) {
        auto* me = static_cast<ItemStream*>(self);
        if (!me->inChildContent() || me->m_text)
            return;
        me->guarded([&] { me->m_run.append(s, static_cast<std::size_t>(len)); });
        // A blank written as a reference ("&#32;") is text, not a blank, to a loaded tree.
        if (!me->m_runHasReference && XML_GetCurrentByteCount(me->m_parser) != len &&
            isBlank({s, std::size_t(len)}))
            me->m_runHasReference = me->rawHasReference();
    }

    static bool isBlank(std::string_view text) {
        return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
    }

    // Looks at the raw bytes of the current event in expat's input context; returns false when
    // they are not available in full.
    bool rawHasReference() const {
        int offset = 0;
        int size = 0;
        const char* context = XML_GetInputContext(m_parser, &offset, &size);
        const int count = XML_GetCurrentByteCount(m_parser);
        if (!context || offset < 0 || count <= 0 || offset + count > size)
            return false;
        return std::string_view(context + offset, static_cast<std::size_t>(count)).find('&') !=
               std::string_view::npos;
    }
    // With expansion off, an entity reference arrives here as written ("&name;") and joins the run
    // as text.
    static void XMLCALL other(void* self, const XML_Char* s, int len) {
        auto* me = static_cast<ItemStream*>(self);
        if (me->inChildContent() && !me->m_text && len > 0 && s[0] == '&')
            me->guarded([&] { me->m_run.append(s, static_cast<std::size_t>(len)); });
    }
    // A comment or instruction closes the run before it without counting as a node, so a blank run
    // after it can still be the child's only content.
    static void XMLCALL comment(void* self, const XML_Char*) {
        auto* me = static_cast<ItemStream*>(self);
        if (me->inChildContent())
            me->endRun(false);
    }
    static void XMLCALL instruction(void* self, const XML_Char*, const XML_Char*) { comment(self, nullptr); }
    static void XMLCALL cdataStart(void* self) {
        auto* me = static_cast<ItemStream*>(self);
        if (me->inChildContent())
            me->endRun(false);
    }
    // CDATA content arrives through characters; it becomes the text even when blank, and marks the
    // child as having content.
    static void XMLCALL cdataEnd(void* self) {
        auto* me = static_cast<ItemStream*>(self);
        if (!me->inChildContent())
            return;
        if (!me->m_text)
            me->guarded([&] { me->keepRun(); });
        me->clearRun();
        me->m_childHasNodes = true;
    }

    bool inChildContent() const { return m_child >= 0 && m_depth == 3; }

    // A wrong root stops reading but not parsing, so the rest is still checked as XML. An element
    // nested inside a child closes the run before it and counts as content.
    void onStart(const char* name) {
        ++m_depth;
        if (m_depth == 1) {
            m_rootRefused = !ConvertedXmlRules::isRoot(m_dialect, name);
            m_reading = !m_rootRefused;
        } else if (m_depth == 2 && m_reading) {
            startItem(name);
        } else if (m_depth == 3 && m_inItem) {
            startChild(name);
        } else if (m_depth == 4 && m_child >= 0) {
            endRun(false);
            m_childHasNodes = true;
        }
    }

    // A child marks itself present only when it was a wanted one; the depth drops after the
    // checks, which use the closing element's own depth.
    void onEnd() {
        if (m_depth == 3 && m_child >= 0) {
            endRun(true);
            m_present[static_cast<std::size_t>(m_child)] = true;
            m_child = -1;
        } else if (m_depth == 4 && m_child >= 0) {
            endRun(false);
        } else if (m_depth == 2 && m_inItem) {
            m_inItem = false;
            endItem();
        }
        --m_depth;
    }

    // Every element under the root is taken as an item, whatever its name, up to the total. Once
    // an element of another name appears, the total comes from a full count, e.g. three item-named
    // elements and one other give 3, so the first three elements are read and the fourth is not.
    void startItem(const char* name) {
        if (m_total < 0) {
            if (m_itemTag == name)
                ++m_items;
            else
                m_total = countAll();
        }
        if (m_total >= 0 && m_position >= m_total) {
            m_reading = false; // the elements beyond the total are never looked at
            return;
        }
        ++m_position;
        m_inItem = true;
        m_present.fill(false);
    }

    // Only the first child of each wanted name is taken; repeats and unknown names leave m_child
    // at -1 and are ignored.
    void startChild(const char* name) {
        for (std::size_t k = 0; k < m_childTags.size(); ++k) {
            if (!m_present[k] && std::strcmp(name, m_childTags[k]) == 0) {
                m_child = static_cast<int>(k);
                m_texts[k].clear();
                m_text = false;
                m_childHasNodes = false;
                clearRun();
                return;
            }
        }
    }

    // A piece of markup ends the run of character data before it; closing: the child's end tag.
    void endRun(bool closing) {
        // Once the child's text is chosen, or outside a wanted child, runs are dropped.
        if (m_text || m_child < 0) {
            clearRun();
            return;
        }
        if (!m_run.empty()) {
            // A nonblank run becomes the text at once; a blank one only at the closing tag when
            // nothing else came before, e.g. "<Id>  </Id>" keeps "  " but "<Id> <b/> </Id>" leaves
            // the text empty.
            const bool blank = !m_runHasReference && isBlank(m_run);
            if (!blank || (closing && !m_childHasNodes))
                keepRun();
            if (!blank)
                m_childHasNodes = true;
        }
        clearRun();
    }

    void clearRun() {
        m_run.clear();
        m_runHasReference = false;
    }

    // assign reuses the string's room from earlier items.
    void keepRun() {
        m_text = true;
        m_texts[static_cast<std::size_t>(m_child)].assign(m_run);
    }

    // A missing child stays empty, which readItem turns into its error; the views point into
    // m_texts, which stay unchanged while readItem runs.
    void endItem() {
        ConvertedXmlRules::Children texts;
        for (std::size_t k = 0; k < m_texts.size(); ++k)
            if (m_present[k])
                texts[k] = std::string_view(m_texts[k]);
        if (!m_rules.readItem(texts)) {
            m_itemRefused = true;
            m_reading = false; // the rest of the file is not read, but it must still be XML
        }
    }

    // The number of items, for a root that also holds other elements: a pass of its own.
    qint32 countAll() {
        ExpatFile file;
        ItemCounter counter(file, m_itemTag);
        switch (file.parse(m_path, m_countDetail)) {
        case ParseEnd::Done:
            return counter.count();
        case ParseEnd::OutOfMemory:
            throw std::bad_alloc();
        case ParseEnd::CannotRead:
            m_countCannotRead = true;
            [[fallthrough]];
        default:
            m_countFailed = true;
            XML_StopParser(m_parser, XML_FALSE);
            return 0;
        }
    }

    XML_Parser m_parser;
    const QString& m_path;
    ConvertedXmlRules::Dialect m_dialect;
    ConvertedXmlRules m_rules;
    std::string_view m_itemTag;
    const std::array<const char*, ConvertedXmlRules::kChildCount>& m_childTags;

    int m_depth = 0;
    bool m_rootRefused = false;
    bool m_reading = false;
    bool m_inItem = false;
    bool m_itemRefused = false;
    bool m_outOfMemory = false;
    bool m_countFailed = false;
    bool m_countCannotRead = false;
    QString m_countDetail;
    // -1 until a counting pass has set the total.
    qint32 m_total = -1;
    qint32 m_items = 0;
    qint32 m_position = 0;

    // The texts of the item's children, kept between items so that their room is reused.
    std::array<std::string, ConvertedXmlRules::kChildCount> m_texts;
    std::array<bool, ConvertedXmlRules::kChildCount> m_present{};
    int m_child = -1;
    bool m_text = false;
    bool m_childHasNodes = false;
    std::string m_run;
    bool m_runHasReference = false;
};

} // namespace

ConvertedXmlStreamReader::Outcome
ConvertedXmlStreamReader::Read(const QString& path, ConvertedXmlRules::Dialect dialect, qint32& valid,
                               QString& detail, const QString& sourceFile, qint32* stampsRefused) {
    // The counts are filled even on failure, so points already added to the caches are reported.
    valid = 0;
    if (stampsRefused)
        *stampsRefused = 0;
    try {
        ExpatFile file;
        // Built after ExpatFile because it registers its handlers on that parser, and destroyed
        // before it.
        ItemStream stream(file, path, dialect, sourceFile);
        const ParseEnd end = file.parse(path, detail);
        valid = stream.rules().valid();
        if (stampsRefused)
            *stampsRefused = stream.rules().stampsRefused();
        // The checks run from most to least severe: memory, the counting pass, reading, XML, wrong
        // root, refused item.
        if (stream.outOfMemory() || end == ParseEnd::OutOfMemory)
            return Outcome::OutOfMemory;
        if (stream.countFailed()) {
            detail = stream.countDetail();
            return stream.countCannotRead() ? Outcome::CannotRead : Outcome::NotXml;
        }
        if (end == ParseEnd::CannotRead)
            return Outcome::CannotRead;
        if (end != ParseEnd::Done)
            return Outcome::NotXml;
        if (stream.rootRefused()) {
            ConvertedXmlRules(dialect).logRootRefused();
            return Outcome::NotInFormat;
        }
        if (stream.itemRefused()) {
            stream.rules().logFailure();
            return Outcome::NotInFormat;
        }
        stream.rules().logTotal(stream.total());
        return Outcome::Read;
    } catch (const std::bad_alloc&) {
        return Outcome::OutOfMemory;
    }
}
