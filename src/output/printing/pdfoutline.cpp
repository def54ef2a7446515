/*
 * Adds bookmarks to a finished PDF inside editPdf. The flat list of levelled entries is first
 * built into a tree. Each node is then written depth first as an outline dictionary linked to its
 * parent, its siblings and a destination on its page. The outline root is hung on the catalogue so
 * that viewers open with the bookmarks shown.
 */
#include "pdfoutline.h"
#include "pdfedit.h"

#include "base/usererror.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <functional>

namespace vela::output {

namespace {

// The root node has no entry; every other node points into the caller's entries, which outlive the
// tree inside addOutline.
struct Node
{
    const OutlineEntry *entry = nullptr;
    std::vector<Node> children;
};

// The entries as a tree: an entry belongs under the nearest entry before it of a lower level.
Node treeOf(const std::vector<OutlineEntry> &entries)
{
    Node root;
    std::vector<Node *> path = {&root};
    std::vector<int> levels = {0};
    for (const OutlineEntry &e : entries) {
        // Example: for levels 1, 2, 2, 1, the second 2 pops the first and settles beside it under
        // the 1, and the last 1 pops back to the root.
        while (levels.back() >= e.level) {
            path.pop_back();
            levels.pop_back();
        }
        path.back()->children.push_back({&e, {}});
        // This pointer stays valid: a parent's vector grows only while the parent ends the path,
        // by which time its older children have been popped.
        path.push_back(&path.back()->children.back());
        levels.push_back(e.level);
    }
    return root;
}

// The entries as the document's bookmarks, shown beside the pages when it is opened.
void addOutline(QPDF &document, const std::vector<OutlineEntry> &entries)
{
    const std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(document).getAllPages();
    const Node tree = treeOf(entries);

    // Items are written depth first; each knows its parent and siblings. Every item is
    // shown open: /Count is the number of items below it.
    std::function<int(const Node &, QPDFObjectHandle)> link = [&](const Node &node,
                                                                  QPDFObjectHandle item) {
        int below = 0;
        QPDFObjectHandle previous;
        for (const Node &child : node.children) {
            const OutlineEntry &e = *child.entry;
            // A page outside the PDF stops the whole edit with a user error, which editPdf passes
            // on as it is.
            if (e.page < 0 || size_t(e.page) >= pages.size())
                throw base::UserError(
                        QStringLiteral("しおり「%1」のページ %2 が PDF にありません。")
                                .arg(e.title)
                                .arg(e.page + 1));
            QPDFObjectHandle page = pages[size_t(e.page)].getObjectHandle();
            const QPDFObjectHandle::Rectangle box = page.getKey("/MediaBox").getArrayAsRectangle();
            QPDFObjectHandle destination = QPDFObjectHandle::newArray();
            destination.appendItem(page);
            destination.appendItem(QPDFObjectHandle::newName("/XYZ"));
            destination.appendItem(QPDFObjectHandle::newReal(box.llx, 2));
            // The /XYZ destination sits at the media box's left edge, with the entry's top turned
            // from points below the page's top into PDF's upward y. The null keeps the viewer's
            // zoom.
            destination.appendItem(QPDFObjectHandle::newReal(box.ury - e.top, 2));
            destination.appendItem(QPDFObjectHandle::newNull());
            QPDFObjectHandle current
                    = document.makeIndirectObject(QPDFObjectHandle::newDictionary());
            current.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(e.title.toStdString()));
            current.replaceKey("/Parent", item);
            current.replaceKey("/Dest", destination);
            if (previous.isInitialized()) {
                previous.replaceKey("/Next", current);
                current.replaceKey("/Prev", previous);
            } else {
                item.replaceKey("/First", current);
            }
            item.replaceKey("/Last", current);
            // Children are linked first, because /Count counts every descendant; a leaf gets no
            // /Count.
            const int inner = link(child, current);
            if (inner > 0)
                current.replaceKey("/Count", QPDFObjectHandle::newInteger(inner));
            // Example: a chapter with two leaf sections returns 2, gets /Count 2, and adds 3 to
            // its parent's total.
            below += 1 + inner;
            previous = current;
        }
        return below;
    };
    QPDFObjectHandle outlines = document.makeIndirectObject(QPDFObjectHandle::newDictionary());
    outlines.replaceKey("/Type", QPDFObjectHandle::newName("/Outlines"));
    const int count = link(tree, outlines);
    outlines.replaceKey("/Count", QPDFObjectHandle::newInteger(count));
    QPDFObjectHandle catalogue = document.getRoot();
    catalogue.replaceKey("/Outlines", outlines);
    catalogue.replaceKey("/PageMode", QPDFObjectHandle::newName("/UseOutlines"));
}

} // namespace

QByteArray withOutline(const QByteArray &pdf, const std::vector<OutlineEntry> &entries)
{
    return editPdf(pdf,
                   QStringLiteral("PDF のしおりを付けられません（%1）。"),
                   [&](QPDF &document) { addOutline(document, entries); });
}

} // namespace vela::output
