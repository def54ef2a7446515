#pragma once

#include <QPageLayout>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QBuffer;
class QPainter;
class QPdfWriter;
class QTextDocument;

namespace vela::output {
class TextLayer;
}

namespace vela::output {

// A4 portrait, without printer margins: the manual draws its own.
QPageLayout portraitA4();

// A heading of the manual where it is printed: level 1 a chapter, 2 a section; its page (from
// 0) and its top on that page, in millimetres from the paper's top.
struct ManualHeading
{
    int level = 1;
    QString title;
    int page = 0;
    double top = 0;
};

// The user manual laid out as A4 pages: a title page, the table of contents with the page of
// every chapter and section, and the chapters (Markdown) one after the other, each on a new
// page, with their pictures. Every page carries its number.
class ManualDocument
{
public:
    // `chapters` are Markdown texts, each beginning with its "# " heading; pictures are read
    // relative to `folder`. Throws base::UserError naming a picture that cannot be read.
    ManualDocument(const QString &title,
                   const QString &subtitle,
                   const QStringList &chapters,
                   const QString &folder);
    ~ManualDocument();
    ManualDocument(const ManualDocument &) = delete;
    ManualDocument &operator=(const ManualDocument &) = delete;

    const QString &title() const { return m_title; }
    int pageCount() const;
    // The chapters and sections in order, the table of contents first.
    const std::vector<ManualHeading> &headings() const { return m_headings; }
    // Paints page `page` (from 0) and notes in `layer`, when given, each character it draws in
    // the glyph its face gives it, in the order it draws them.
    void paintPage(QPainter &painter, int page, TextLayer *layer) const;

private:
    void style();
    void insertContents();
    std::vector<ManualHeading> findHeadings() const;
    void fillPageNumbers();
    // Notes the characters of the lines whose tops lie between `top` and `bottom`.
    void noteLines(TextLayer &layer, double top, double bottom) const;

    QString m_title;
    // The layout's device, counting hundredths of a millimetre; it is never painted on.
    std::unique_ptr<QBuffer> m_sink;
    std::unique_ptr<QPdfWriter> m_measure;
    std::unique_ptr<QTextDocument> m_document;
    std::vector<ManualHeading> m_headings;
    int m_contentsRows = 0;
};

// Writes the manual as a PDF file at `path` (replaced only once the whole file is written):
// the Japanese faces embedded, text that searches and copies as printed, and bookmarks of its
// chapters and sections. Throws base::UserError when it cannot be written.
void writeManualPdf(const QString &path, const ManualDocument &manual);

} // namespace vela::output
