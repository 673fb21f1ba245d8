#pragma once
// An XML document with path selection (pugixml's XPath: qualified names such as "dc:date" match
// as written, with no namespace binding). `Load` fetches an address itself with a GET; the
// encoding the document declares (UTF-8, Shift_JIS, EUC-JP) is honoured.
#include <memory>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "platform/context.h"

namespace velkarin {

class XmlNode {
public:
    XmlNode() = default;
    explicit XmlNode(pugi::xml_node node) : node_(node) {}

    explicit operator bool() const { return static_cast<bool>(node_); }
    // The text of the node and all its descendants, joined.
    std::string Text() const;
    XmlNode SelectSingleNode(const std::string& path) const;
    std::vector<XmlNode> SelectNodes(const std::string& path) const;

private:
    pugi::xml_node node_;
};

class XmlDocument {
public:
    // Fetches `url` with a GET and parses it. False when it cannot be fetched, the answer has an
    // HTTP error status, or it is not well-formed XML; ParseErrorReason() then says why.
    bool Load(const RunContext& ctx, const std::string& url);
    // Parses text already in hand (bytes in their declared encoding).
    bool LoadXml(const std::string& bytes, const std::string& contentType = {});

    const std::string& ParseErrorReason() const { return reason_; }

    XmlNode Root() const { return XmlNode(doc_.document_element()); }
    XmlNode SelectSingleNode(const std::string& path) const;
    std::vector<XmlNode> SelectNodes(const std::string& path) const;

private:
    pugi::xml_document doc_;
    std::string reason_;
};

}  // namespace velkarin
