#include "import/source/ConvertedXmlTreeReader.h"

#include "import/source/ConvertedXmlRules.h"

#include <cstring>
#include <string_view>

namespace {

// The texts of an item's children in the dialect's order. The helper writes them first and in
// that order (one name comparison each); any other layout is searched by name.
ConvertedXmlRules::Children itemChildren(const pugi::xml_node& item, ConvertedXmlRules::Dialect dialect) {
    const auto& tags = ConvertedXmlRules::childTags(dialect);
    ConvertedXmlRules::Children children;
    pugi::xml_node child = item.first_child();
    std::size_t i = 0;
    for (; i < tags.size() && child; ++i, child = child.next_sibling()) {
        if (child.type() != pugi::node_element || std::strcmp(child.name(), tags[i]) != 0)
            break;
        children[i] = child.text().get();
    }
    if (i == tags.size())
        return children;
    for (std::size_t k = 0; k < tags.size(); ++k)
        if (const pugi::xml_node found = item.child(tags[k]))
            children[k] = found.text().get();
        else
            children[k].reset();
    return children;
}

// The items from `from` to the end of its list; any node of the item's name counts, as a search
// by name finds it.
qint32 countItems(pugi::xml_node from, std::string_view itemTag) {
    qint32 count = 0;
    for (; from; from = from.next_sibling())
        count += std::string_view(from.name()) == itemTag ? 1 : 0;
    return count;
}

// Reads a loaded tree's items with the dialect's rules. The total is the number of items, and
// only the first "total" elements are read, whatever their names. While every element so far is
// an item the element at hand is within the total, so the count is taken on the way; the first
// other element has the rest of the list counted.
bool loadTree(const pugi::xml_node& root, ConvertedXmlRules::Dialect dialect, qint32& validRecords) {
    validRecords = 0;
    ConvertedXmlRules rules(dialect);
    if (!rules.acceptRoot(root.name()))
        return false;
    const std::string_view itemTag = ConvertedXmlRules::itemTag(dialect);
    qint32 total = -1;
    qint32 items = 0;
    qint32 position = 0;
    for (pugi::xml_node item = root.first_child(); item; item = item.next_sibling()) {
        if (total < 0) {
            if (std::string_view(item.name()) == itemTag)
                ++items;
            else if (item.type() == pugi::node_element)
                total = items + countItems(item, itemTag);
        }
        if (item.type() != pugi::node_element)
            continue;
        if (total >= 0 && position >= total)
            break;
        ++position;
        const bool read = rules.readItem(itemChildren(item, dialect));
        validRecords = rules.valid();
        if (!read) {
            rules.logFailure();
            return false;
        }
    }
    rules.logTotal(total < 0 ? items : total);
    return true;
}

} // namespace

namespace ConvertedXmlTreeReader {

bool LoadDataXML(const pugi::xml_node& root, qint32& validRecords) {
    return loadTree(root, ConvertedXmlRules::Dialect::Data, validRecords);
}

bool LoadMetaXML(const pugi::xml_node& root, qint32& validRecords) {
    return loadTree(root, ConvertedXmlRules::Dialect::Meta, validRecords);
}

} // namespace ConvertedXmlTreeReader
