#pragma once

#include "csvreader.h"
#include "wholefile.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <vector>

namespace vela::tools {

// A character the text had that code page 932 cannot hold, and what the file got instead.
struct Substitution
{
    qint64 line = 0;      // from 1
    qsizetype column = 0; // from 1
    QString character;
    QString writtenAs; // its customary spelling (m3 for ㎥), or "?"
    QString context;   // the field around it, at most 30 characters
};

// The spelling inside code page 932 that offices use for a character it lacks (㎥ m3, ㎤ cm3,
// ² 2, ½ 1/2 …); empty for a character without one.
QString cp932Spelling(QStringView character);

// Every text file the programs write goes through this one writer: the whole file or nothing
// (see WholeFile), each line followed by CR LF, in code page 932 or in UTF-8 with a byte-order
// mark (which spreadsheet programs look for). In code page 932 a character it lacks is written
// in its customary spelling where it has one, else as "?"; both are reported, so that the user
// can be told or asked before the file is committed.
class TextFileWriter
{
public:
    TextFileWriter(const QString &path, Encoding encoding);

    bool open();
    bool writeLine(QStringView line);
    // The file replaces the old one only now; without it the old file stays.
    bool commit();
    // "ファイルに書き込めませんでした。" with the name and the reason, once a step failed.
    QString errorText() const { return m_file.errorText(); }

    qint64 lineCount() const { return m_lines; }
    // The first substitutions of each kind, and how many there were in all.
    static constexpr size_t keptSubstitutions = 20;
    const std::vector<Substitution> &respelled() const { return m_respelled; }
    qint64 respelledCount() const { return m_respelledCount; }
    const std::vector<Substitution> &unwritable() const { return m_unwritable; }
    qint64 unwritableCount() const { return m_unwritableCount; }

private:
    QByteArray encode(QStringView line);
    bool flush();

    WholeFile m_file;
    Encoding m_encoding;
    QByteArray m_buffer;
    qint64 m_lines = 0;
    std::vector<Substitution> m_respelled;
    std::vector<Substitution> m_unwritable;
    qint64 m_respelledCount = 0;
    qint64 m_unwritableCount = 0;
};

} // namespace vela::tools
