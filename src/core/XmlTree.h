#pragma once

#include <QString>
#include <memory>
#include <pugixml.hpp>

// One element of an XML document, used as an object: created empty, or bound to the root by
// LoadXmlFile, or handed out by the navigation members. Copies share the same element.
// Navigation to a missing element and the encryption operations raise QelError; load and save
// answer 0 on failure with the reason in LastError.
class XmlTree {
public:
    static constexpr long NoSuchElement = 10785;
    static constexpr long XmlFailure = 10786;

    // A new empty element in a document of its own.
    XmlTree();
    explicit XmlTree(const QString& tag);

    // False for the result of NextSibling/FindInSubtree when there is none.
    bool isValid() const { return static_cast<bool>(m_node); }

    // 1 when the file was parsed and this object became its root element, else 0.
    int LoadXmlFile(const QString& path);
    // Writes the element and its subtree as a UTF-8 document, through a new temporary file renamed
    // over the target so that a failed or interrupted save leaves the old file intact. A target
    // that is a link is refused (never written through). With ownerOnly the file is readable and
    // writable by its owner alone. 1 on success, else 0.
    int SaveXML(const QString& path, bool ownerOnly = false);
    QString LastError() const { return *m_lastError; }
    // "line <l>, column <c>" of a byte offset into a document, as a parser's error names it.
    static QString PlaceOf(const QByteArray& data, std::ptrdiff_t offset);

    QString tag() const;
    void setTag(const QString& tag);
    // The element's own text (empty when it has none); setting "" removes it.
    QString content() const;
    void setContent(const QString& text);

    void AddAttribute(const QString& name, const QString& value);
    int AttributeEquals(const QString& name, const QString& value) const;
    void UpdateAttribute(const QString& name, const QString& value);
    QString attribute(const QString& name) const;

    // Appends a copy of the element's subtree as the last child; answers the appended child.
    XmlTree AddChild(const XmlTree& element);
    // Appends a new empty element as the last child; answers it.
    XmlTree AddChild(const QString& tag);

    int CountChildrenWithTag(const QString& tag) const;
    XmlTree ChildWithTag(const QString& tag) const;
    XmlTree ChildByIndex(int index) const;
    int ChildCount() const;
    QString ChildContentByTag(const QString& tag) const;
    // The first element named tag below start (depth first); invalid when there is none.
    static XmlTree FindInSubtree(const XmlTree& start, const QString& tag);
    XmlTree NextSibling() const;

    // Replaces the element's subtree by its encrypted text (see ConfigCipher).
    void EncryptTree(const QString& passPhrase);
    // Rebuilds the subtree from the encrypted text; on failure the element is left unchanged.
    void DecryptTree(const QString& passPhrase);

    // The element and its subtree as XML text (no declaration).
    QString toXmlText(bool indent = false) const;

private:
    XmlTree(std::shared_ptr<pugi::xml_document> doc, pugi::xml_node node);
    void requireValid() const;

    std::shared_ptr<pugi::xml_document> m_doc;
    pugi::xml_node m_node;
    std::shared_ptr<QString> m_lastError = std::make_shared<QString>();
};
