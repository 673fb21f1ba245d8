/*
 * Loads XML and selects nodes from it by XPath. Load fetches the bytes and hands them to LoadXml,
 * which decodes them to UTF-8 and lets pugixml parse them into doc_. A failed load returns false
 * with its cause in reason_, whereas a malformed path throws a VelkarinError. An XmlNode only
 * points into doc_, so it must not be used after the next load or after the document is gone.
 */
#include "net/xml_document.h"

#include "net/http_request.h"
#include "net/text_decode.h"
#include "net/url.h"
#include "platform/error.h"

namespace velkarin {

namespace {

// Walks the tree depth first, so text comes out in document order: <a>x<b>y</b>z</a> gives "xyz".
// Comments and processing instructions add nothing.
void CollectText(pugi::xml_node node, std::string& out) {
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        switch (child.type()) {
            case pugi::node_pcdata:
            case pugi::node_cdata: out += child.value(); break;
            case pugi::node_element: CollectText(child, out); break;
            default: break;
        }
    }
}

XmlNode SelectOne(pugi::xml_node ctx, const std::string& path) {
    try {
        // No match gives an empty XmlNode, which tests as false. So does a path that selects an
        // attribute, because node() is null for those.
        return XmlNode(ctx.select_node(path.c_str()).node());
    } catch (const pugi::xpath_exception& e) {
        throw VelkarinError("XML のパス指定が正しくありません: " + path + " (" + e.what() + ")", "xml");
    }
}

std::vector<XmlNode> SelectAll(pugi::xml_node ctx, const std::string& path) {
    std::vector<XmlNode> out;
    try {
        for (const pugi::xpath_node& n : ctx.select_nodes(path.c_str())) out.emplace_back(n.node());
    } catch (const pugi::xpath_exception& e) {
        throw VelkarinError("XML のパス指定が正しくありません: " + path + " (" + e.what() + ")", "xml");
    }
    return out;
}

}  // namespace

std::string XmlNode::Text() const {
    if (!node_) return {};
    // A text node has no children for CollectText to visit, so its own value is returned.
    if (node_.type() == pugi::node_pcdata || node_.type() == pugi::node_cdata) return node_.value();
    std::string out;
    CollectText(node_, out);
    return out;
}

XmlNode XmlNode::SelectSingleNode(const std::string& path) const {
    if (!node_) return {};
    return SelectOne(node_, path);
}

std::vector<XmlNode> XmlNode::SelectNodes(const std::string& path) const {
    if (!node_) return {};
    return SelectAll(node_, path);
}

bool XmlDocument::Load(const RunContext& ctx, const std::string& url) {
    doc_.reset();
    reason_.clear();
    HttpRequest req(ctx);
    req.Open("GET", url);
    try {
        req.Send();
    } catch (const Cancelled&) {
        // Cancelling leaves as an exception; returning false would make it look like a failed
        // load.
        throw;
    } catch (const VelkarinError& e) {
        reason_ = e.what();
        return false;
    }
    if (req.Status() >= 400) {
        reason_ = HostOf(url) + " が HTTP " + std::to_string(req.Status()) + " を返しました。";
        return false;
    }
    return LoadXml(req.ResponseBytes(), req.ContentType());
}

bool XmlDocument::LoadXml(const std::string& bytes, const std::string& contentType) {
    doc_.reset();
    reason_.clear();
    std::string utf8;
    try {
        utf8 = DecodeToUtf8(bytes, contentType);
    } catch (const VelkarinError& e) {
        reason_ = e.what();  // a charset that cannot be read: the document is not loaded
        return false;
    }
    // The text is UTF-8 by now even if its declaration still says Shift_JIS, so the encoding is
    // forced and not detected. parse_declaration keeps the declaration as a node, which
    // parse_default drops.
    pugi::xml_parse_result r =
        doc_.load_buffer(utf8.data(), utf8.size(), pugi::parse_default | pugi::parse_declaration, pugi::encoding_utf8);
    if (!r) {
        // pugixml may keep the part it parsed before the error, hence the reset. The offset counts
        // bytes of the converted text, not of the original.
        reason_ = std::string(r.description()) + " (offset " + std::to_string(r.offset) + ")";
        doc_.reset();
        return false;
    }
    if (!doc_.document_element()) {
        reason_ = "no document element";
        return false;
    }
    return true;
}

XmlNode XmlDocument::SelectSingleNode(const std::string& path) const { return SelectOne(doc_, path); }

std::vector<XmlNode> XmlDocument::SelectNodes(const std::string& path) const { return SelectAll(doc_, path); }

}  // namespace velkarin
