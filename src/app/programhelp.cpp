#include "programhelp.h"

#include "version.h"

#include "tools/japanesetext.h"

#include <algorithm>

namespace vela::app {

namespace {

// Lines of --help are kept within a terminal of 80 half-width columns.
constexpr int lineWidth = 80;
// Where the texts of the options start, unless an option's form is longer.
constexpr int optionColumn = 26;

// A run of lines of one kind: running text, or literal lines (indented by two spaces), which
// keep their breaks.
struct Block
{
    QStringList lines;
    bool literal = false;
    bool afterEmptyLine = false; // the text sets it apart from the block before
};

std::vector<Block> blocksOf(const QString &text)
{
    std::vector<Block> blocks;
    bool emptyBefore = false;
    for (const QString &line : text.split(u'\n')) {
        if (line.trimmed().isEmpty()) {
            emptyBefore = !blocks.empty();
            continue;
        }
        const bool literal = line.startsWith(u"  ");
        if (blocks.empty() || emptyBefore || blocks.back().literal != literal)
            blocks.push_back({{}, literal, emptyBefore});
        blocks.back().lines << line;
        emptyBefore = false;
    }
    return blocks;
}

// Japanese text may break before any full-width character but closing punctuation; Latin text
// breaks at spaces.
bool mayBreakBefore(const QString &text, qsizetype at)
{
    static const QString closing = QStringLiteral("、。，．」』）】・ー〕");
    const QChar c = text.at(at);
    const QChar before = text.at(at - 1);
    if (before == u' ')
        return true;
    return tools::textWidth(QString(c)) == 2 && !closing.contains(c)
           && !QStringLiteral("「『（【〔").contains(before);
}

// Running text broken into lines: the first `firstWidth` half-width columns wide, the others
// `width`.
QStringList wrapped(const QString &text, int firstWidth, int width)
{
    QStringList lines;
    QString rest = text;
    int room = firstWidth;
    while (tools::textWidth(rest) > room) {
        qsizetype cut = 0;
        int used = 0;
        for (qsizetype i = 0; i < rest.size(); ++i) {
            used += tools::textWidth(QString(rest.at(i)));
            if (used > room)
                break;
            if (i > 0 && mayBreakBefore(rest, i))
                cut = i;
        }
        if (cut == 0)
            break; // one word longer than the line: left whole
        lines << rest.left(cut).trimmed();
        rest = rest.mid(cut).trimmed();
        room = width;
    }
    lines << rest;
    return lines;
}

void appendText(QString &out, const QString &text, int indent)
{
    const QString margin(indent, u' ');
    for (const Block &b : blocksOf(text)) {
        if (b.afterEmptyLine)
            out += u'\n';
        for (const QString &line : b.lines) {
            if (b.literal) {
                out += margin + line + u'\n';
                continue;
            }
            for (const QString &part : wrapped(line, lineWidth - indent, lineWidth - indent))
                out += margin + part + u'\n';
        }
    }
}

QString optionForm(const ProgramOption &o)
{
    QString form = o.shortName.isNull() ? QStringLiteral("    ")
                                        : QStringLiteral("-%1, ").arg(o.shortName);
    form += QStringLiteral("--") + o.name;
    if (!o.valueName.isEmpty())
        form += u' ' + o.valueName;
    return form;
}

QString optionText(const ProgramOption &o)
{
    return o.defaultValue.isEmpty() ? o.text
                                    : o.text + QStringLiteral("（既定は %1）").arg(o.defaultValue);
}

// roff: a backslash is \e, a minus is \-, and a line may not begin with a control character.
QString roff(const QString &text)
{
    QString out = text;
    out.replace(u'\\', QStringLiteral("\\e"));
    out.replace(u'-', QStringLiteral("\\-"));
    if (out.startsWith(u'.') || out.startsWith(u'\''))
        out.prepend(QStringLiteral("\\&"));
    return out;
}

// Running text: roff breaks lines only at spaces, and Japanese has none, so every place
// between two characters where a Japanese line may break is marked (\:, a break of no width).
QString roffText(const QString &text)
{
    const QString escaped = roff(text);
    QString out;
    for (qsizetype i = 0; i < escaped.size(); ++i) {
        out += escaped.at(i);
        if (i + 1 < escaped.size() && mayBreakBefore(escaped, i + 1) && escaped.at(i + 1) != u' '
            && escaped.at(i) != u' ')
            out += QStringLiteral("\\:");
    }
    return out;
}

void appendRoff(QString &out, const QString &text)
{
    for (const Block &b : blocksOf(text)) {
        if (b.afterEmptyLine)
            out += QStringLiteral(".PP\n");
        if (b.literal) {
            out += QStringLiteral(".RS 4\n.nf\n");
            for (const QString &line : b.lines)
                out += roff(line.mid(2)) + u'\n';
            out += QStringLiteral(".fi\n.RE\n");
        } else {
            // One input line per block: roff would join lines with a space, which Japanese
            // does not have between them.
            QString joined;
            for (const QString &line : b.lines) {
                const QString part = line.trimmed();
                if (!joined.isEmpty() && tools::textWidth(joined.right(1)) == 1
                    && tools::textWidth(part.left(1)) == 1)
                    joined += u' ';
                joined += part;
            }
            out += roffText(joined) + u'\n';
        }
    }
}

} // namespace

std::vector<ProgramOption> allOptions(const ProgramHelp &help)
{
    std::vector<ProgramOption> options = {
            {QStringLiteral("help"),
             {},
             QStringLiteral("この説明を表示して終了します。"),
             {},
             u'h'},
            {QStringLiteral("version"), {}, QStringLiteral("版を表示して終了します。"), {}, u'v'},
    };
    options.insert(options.end(), help.options.begin(), help.options.end());
    return options;
}

QString usageText(const ProgramHelp &help)
{
    QString out;
    const QString lead = QStringLiteral("使い方: ");
    const QString margin(tools::textWidth(lead), u' ');
    const QStringList forms = help.usage.isEmpty() ? QStringList{QString()} : help.usage;
    for (qsizetype i = 0; i < forms.size(); ++i)
        out += (i == 0 ? lead : margin) + help.name
               + (forms[i].isEmpty() ? QString() : u' ' + forms[i]) + u'\n';
    return out;
}

QString helpText(const ProgramHelp &help)
{
    QString out = usageText(help);
    out += help.summary + u'\n';
    if (!help.description.isEmpty()) {
        out += u'\n';
        appendText(out, help.description, 0);
    }
    out += QStringLiteral("\nオプション:\n");
    const std::vector<ProgramOption> options = allOptions(help);
    for (const ProgramOption &o : options) {
        const QString form = QStringLiteral("  ") + optionForm(o);
        const int width = tools::textWidth(form);
        const int column = std::max(optionColumn, width + 2);
        const QStringList text
                = wrapped(optionText(o), lineWidth - column, lineWidth - optionColumn);
        out += form + QString(column - width, u' ') + text.value(0) + u'\n';
        for (qsizetype i = 1; i < text.size(); ++i)
            out += QString(optionColumn, u' ') + text[i] + u'\n';
    }
    bool more = false;
    for (const HelpSection &s : help.sections) {
        if (s.manualPageOnly) {
            more = true;
            continue;
        }
        out += u'\n' + s.title + QStringLiteral(":\n");
        appendText(out, s.text, 2);
    }
    if (more)
        out += QStringLiteral("\n詳しくは man %1 をご覧ください。\n").arg(help.name);
    return out;
}

QString versionText(const ProgramHelp &help)
{
    return QStringLiteral("%1 (%2) %3\n").arg(help.name, productName(), productVersion());
}

QString manualPage(const ProgramHelp &help)
{
    QString out = QStringLiteral(".TH %1 1 \"\" \"%2 %3\" \"%2\"\n")
                          .arg(roff(help.name.toUpper()), productName(), productVersion());
    // Japanese is set ragged: a line of it has too few spaces to be stretched to the margin.
    out += QStringLiteral(".ad l\n.nh\n");
    out += QStringLiteral(".SH 名前\n") + roff(help.name) + QStringLiteral(" \\- ")
           + roffText(help.summary) + u'\n';
    out += QStringLiteral(".SH 書式\n");
    const QStringList forms = help.usage.isEmpty() ? QStringList{QString()} : help.usage;
    for (qsizetype i = 0; i < forms.size(); ++i) {
        if (i > 0)
            out += QStringLiteral(".br\n");
        out += QStringLiteral(".B ") + roff(help.name) + u'\n';
        if (!forms[i].isEmpty())
            out += roff(forms[i]) + u'\n';
    }
    if (!help.description.isEmpty()) {
        out += QStringLiteral(".SH 説明\n");
        appendRoff(out, help.description);
    }
    out += QStringLiteral(".SH オプション\n");
    for (const ProgramOption &o : allOptions(help)) {
        out += QStringLiteral(".TP\n");
        const QString names
                = (o.shortName.isNull() ? QString() : QStringLiteral("-%1, ").arg(o.shortName))
                  + QStringLiteral("--") + o.name;
        out += o.valueName.isEmpty()
                       ? QStringLiteral(".B ") + roff(names) + u'\n'
                       : QStringLiteral(".BI \"%1 \" \"%2\"\n").arg(roff(names), roff(o.valueName));
        out += roffText(optionText(o)) + u'\n';
    }
    for (const HelpSection &s : help.sections) {
        out += QStringLiteral(".SH ") + roff(s.title) + u'\n';
        appendRoff(out, s.text);
    }
    return out;
}

} // namespace vela::app
