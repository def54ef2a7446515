/*
 * Reads a command line against the options a ProgramHelp lists, plus help and version from
 * allOptions, in one pass in the constructor, keeping option values, plain arguments and the first
 * mistake found. answer() turns that state into help, version or usage text and an exit code;
 * isSet and value read the kept values afterwards.
 */
#include "programarguments.h"

#include <QTextStream>

#include <cstdio>

namespace vela::app {

namespace {

QStringList argumentsOf(int argc, char **argv)
{
    QStringList arguments;
    // Starts at 1 to leave out the program's name; arguments are decoded with the local 8-bit
    // encoding.
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

} // namespace

ProgramArguments::ProgramArguments(const ProgramHelp &help, int argc, char **argv)
    : ProgramArguments(help, argumentsOf(argc, argv))
{}

ProgramArguments::ProgramArguments(const ProgramHelp &help, const QStringList &arguments)
    : m_help(help)
    , m_options(allOptions(help))
{
    bool optionsEnd = false;
    // The loop stops at the first mistake, so only that one is reported.
    for (qsizetype i = 0; i < arguments.size() && m_mistake.isEmpty(); ++i) {
        const QString &a = arguments[i];
        // A lone "-" is a plain argument, and after "--" every argument is, e.g. "-- --pdf" gives
        // the plain argument "--pdf".
        if (optionsEnd || !a.startsWith(u'-') || a == u"-") {
            m_plain << a;
            continue;
        }
        if (a == u"--") {
            optionsEnd = true;
            continue;
        }
        QString name;
        std::optional<QString> value;
        if (a.startsWith(u"--")) {
            name = a.mid(2);
            // Split at the first "=", so "--pdf=a=b" gives the name pdf and the value "a=b".
            if (const qsizetype equals = name.indexOf(u'='); equals >= 0) {
                value = name.mid(equals + 1);
                name.truncate(equals);
            }
        } else if (a.size() == 2) {
            for (const ProgramOption &o : m_options)
                if (o.shortName == a.at(1))
                    name = o.name;
        }
        const ProgramOption *o = name.isEmpty() ? nullptr : option(name);
        if (!o) {
            m_mistake = QStringLiteral("知らないオプションです: %1").arg(a);
        } else if (o->valueName.isEmpty()) {
            if (value)
                m_mistake = QStringLiteral("--%1 は値を取りません。").arg(o->name);
            else
                m_values.insert(o->name, QString());
        } else if (value) {
            m_values.insert(o->name, *value);
        } else if (i + 1 < arguments.size()) {
            // The next argument is taken even when it starts with "-", e.g. "--pdf --help" sets
            // pdf to "--help".
            m_values.insert(o->name, arguments[++i]);
        } else {
            m_mistake = QStringLiteral("--%1 には%2が必要です。").arg(o->name, o->valueName);
        }
    }
    // The count of plain arguments is not checked for --help or --version, so they answer even
    // when required arguments are missing.
    if (!m_mistake.isEmpty() || isSet(QStringLiteral("help")) || isSet(QStringLiteral("version")))
        return;
    // Example: with two arguments expected and three given, the third is named as extra; with one
    // given, the second argument's name is asked for.
    if (m_plain.size() > help.arguments.size())
        m_mistake = QStringLiteral("余分な引数があります: %1")
                            .arg(m_plain.mid(help.arguments.size()).join(u' '));
    else if (m_plain.size() < help.arguments.size())
        m_mistake = QStringLiteral("%1を指定してください。").arg(help.arguments.at(m_plain.size()));
}

const ProgramOption *ProgramArguments::option(const QString &name) const
{
    for (const ProgramOption &o : m_options)
        if (o.name == name)
            return &o;
    // The pointer points into m_options and stays valid as long as this object.
    return nullptr;
}

std::optional<int> ProgramArguments::answer(QTextStream &out, QTextStream &err) const
{
    // A mistake is answered before --help or --version, even when those were given too.
    if (!m_mistake.isEmpty()) {
        err << m_help.name << QStringLiteral(": ") << m_mistake << u'\n' << usageText(m_help)
            << QStringLiteral("%1 --help で説明を表示します。\n").arg(m_help.name);
        err.flush();
        return usageMistake;
    }
    if (isSet(QStringLiteral("help"))) {
        out << helpText(m_help);
        out.flush();
        return answered;
    }
    if (isSet(QStringLiteral("version"))) {
        out << versionText(m_help);
        out.flush();
        return answered;
    }
    return std::nullopt;
}

std::optional<int> ProgramArguments::answer() const
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    return answer(out, err);
}

bool ProgramArguments::isSet(const QString &name) const
{
    return m_values.contains(name);
}

QString ProgramArguments::value(const QString &name) const
{
    // A given value, even an empty one, wins over the default.
    if (const auto found = m_values.find(name); found != m_values.end())
        return found.value();
    const ProgramOption *o = option(name);
    return o ? o->defaultValue : QString();
}

} // namespace vela::app
