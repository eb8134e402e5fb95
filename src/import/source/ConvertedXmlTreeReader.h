#pragma once

#include <QtGlobal>
#include <pugixml.hpp>

// The helper's two XML dialects read from a tree already loaded. The import reads its files with
// ConvertedXmlStreamReader, which never holds a whole tree; these readers stay as the reference
// the stream is held to (the XML tests and fuzz targets compare the two), and both apply the
// same ConvertedXmlRules, so both append the same records to SourceRecordCaches.
namespace ConvertedXmlTreeReader {
// Append to the caches and count the records they added in validRecords; false when the tree is
// not in the dialect or an item is refused.
bool LoadDataXML(const pugi::xml_node& root, qint32& validRecords);
bool LoadMetaXML(const pugi::xml_node& root, qint32& validRecords);
} // namespace ConvertedXmlTreeReader
