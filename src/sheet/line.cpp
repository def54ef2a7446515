/*
 * Converts between working-table rows and Line values. lineFromRow() finds each column by name
 * through a layout worked out per result, so a result may hold columns in any order or lack some
 * of them. lineParams() and keyParams() turn a Line back into named parameters. The layout takes
 * its column names from lineParams() itself, so the Column enum must list them in the same order.
 * Quantities travel as four-decimal numerics and come back as integers at quantityScale.
 */
#include "line.h"

#include <array>
#include <memory>

namespace vela::sheet {

namespace {
bool blankText(const std::optional<QString> &text)
{
    return !text || text->isEmpty();
}

std::optional<qint64> integerOf(const db::Value &v)
{
    // Integer columns may arrive as numerics; these are rescaled to no decimals.
    if (const auto *i = std::get_if<qint64>(&v.variant()))
        return *i;
    if (const auto *n = std::get_if<db::Numeric>(&v.variant()))
        return n->rescaled(0).units;
    return std::nullopt;
}

std::optional<qint64> quantityOf(const db::Value &v)
{
    // A numeric quantity is rescaled to four decimals, so 2.5 becomes 25000 units; a plain integer
    // 3 becomes 30000.
    if (const auto *n = std::get_if<db::Numeric>(&v.variant()))
        return n->rescaled(4).units;
    if (const auto *i = std::get_if<qint64>(&v.variant()))
        return *i * quantityScale;
    return std::nullopt;
}

std::optional<QString> textOf(const db::Value &v)
{
    if (const auto *t = std::get_if<QString>(&v.variant()))
        return *t;
    return std::nullopt;
}

std::optional<QDate> dateOf(const db::Value &v)
{
    if (const auto *d = std::get_if<QDate>(&v.variant()))
        return *d;
    // A timestamp keeps only its date.
    if (const auto *t = std::get_if<QDateTime>(&v.variant()))
        return t->date();
    return std::nullopt;
}

// Where each column of a line stands in a result, worked out once per result.
enum Column {
    CNT,
    M_NO,
    L_KUBUN,
    M_KUBUN,
    S_KUBUN,
    BL_KUBUN,
    BM_KUBUN,
    BS_KUBUN,
    S_KETA,
    NAME01,
    NAME02,
    NAME03,
    B_CD,
    TAN,
    J_KAZU,
    M_KAZU,
    KIN_01,
    KIN_02,
    KIN_03,
    KIN_04,
    KIN_05,
    KIN_06,
    G_MODE,
    KAMOKU,
    S_CD,
    KEISAN_1,
    KEISAN_2,
    KU_S_KETA,
    KU_TAX,
    KU_TAX_K,
    S_NAME,
    E_DATE01,
    E_DATE02,
    E_DATE03,
    E_DATE04,
    PC_NAME,
    columnCount
};

struct LineLayout
{
    // The column set the positions were worked out for, compared by pointer identity.
    std::shared_ptr<const db::Columns> columns;
    std::array<int, columnCount> position{};
};

const LineLayout &layoutOf(const db::Row &row)
{
    // One layout is kept per thread and recomputed only when a row from a different column set
    // arrives, so alternating between two results recomputes each time.
    thread_local LineLayout layout;
    if (layout.columns != row.columns()) {
        // Built once from a default Line's parameters; entry c here must be the name of Column
        // value c.
        static const QStringList names = [] {
            QStringList n;
            for (const auto &column : lineParams(Line{}))
                n.append(column.first);
            return n;
        }();
        layout.columns = row.columns();
        for (int c = 0; c < columnCount; ++c)
            layout.position[size_t(c)] = int(layout.columns->index.value(names[c], -1));
    }
    return layout;
}
} // namespace

QString subtotalCaption()
{
    // The NAME02 text the page buttons compare against; its full-width spaces are part of it.
    return QStringLiteral("***　小　　計　***");
}

QString subtotalRuleText()
{
    return QString(40, u'-');
}

QString subtotalLabelText()
{
    return QStringLiteral("------------　小　　計　----------------");
}

bool Line::isBlank() const
{
    // Null and empty texts count alike, and null numbers count as 0; the other amounts and all
    // codes do not matter.
    return blankText(name01) && blankText(name02) && blankText(name03) && blankText(tan)
           && mKazu.value_or(0) == 0 && jKazu.value_or(0) == 0 && kin01.value_or(0) == 0
           && kin02.value_or(0) == 0;
}

Line lineFromRow(const db::Row &row)
{
    const LineLayout &layout = layoutOf(row);
    // A shared null value stands in for absent columns, so the accessor can always return a
    // reference.
    static const db::Value missing;
    const auto v = [&](Column c) -> const db::Value & {
        const int at = layout.position[size_t(c)];
        return at < 0 ? missing : row.at(at);
    };
    const auto i = [&](Column c) {
        return integerOf(v(c));
    };
    const auto t = [&](Column c) {
        return textOf(v(c));
    };
    const auto d = [&](Column c) {
        return dateOf(v(c));
    };
    Line line;
    // Null key parts become 0, and a 0 in both M_KUBUN and S_KUBUN places the line at the summary
    // level.
    line.key = {i(L_KUBUN).value_or(0),
                i(M_KUBUN).value_or(0),
                i(S_KUBUN).value_or(0),
                i(CNT).value_or(0)};
    line.mNo = i(M_NO);
    line.blKubun = i(BL_KUBUN);
    line.bmKubun = i(BM_KUBUN);
    line.bsKubun = i(BS_KUBUN);
    line.sKeta = i(S_KETA);
    line.name01 = t(NAME01);
    line.name02 = t(NAME02);
    line.name03 = t(NAME03);
    line.bCd = t(B_CD);
    line.tan = t(TAN);
    // Quantities go through quantityOf, not integerOf, to keep their four decimals.
    line.jKazu = quantityOf(v(J_KAZU));
    line.mKazu = quantityOf(v(M_KAZU));
    line.kin01 = i(KIN_01);
    line.kin02 = i(KIN_02);
    line.kin03 = i(KIN_03);
    line.kin04 = i(KIN_04);
    line.kin05 = i(KIN_05);
    line.kin06 = i(KIN_06);
    line.gMode = i(G_MODE);
    line.kamoku = i(KAMOKU);
    line.sCd = i(S_CD);
    line.keisan1 = t(KEISAN_1);
    line.keisan2 = t(KEISAN_2);
    line.kuSKeta = i(KU_S_KETA);
    line.kuTax = i(KU_TAX);
    line.kuTaxK = i(KU_TAX_K);
    line.sName = t(S_NAME);
    line.eDate01 = d(E_DATE01);
    line.eDate02 = d(E_DATE02);
    line.eDate03 = d(E_DATE03);
    line.eDate04 = d(E_DATE04);
    line.pcName = t(PC_NAME);
    return line;
}

db::Params keyParams(const LineKey &key)
{
    return {{QStringLiteral("L_KUBUN"), key.l},
            {QStringLiteral("M_KUBUN"), key.m},
            {QStringLiteral("S_KUBUN"), key.s},
            {QStringLiteral("CNT"), key.cnt}};
}

db::Params lineParams(const Line &line)
{
    // The order here is the table's column order, which the Column enum and layoutOf() rely on.
    return {{QStringLiteral("CNT"), line.key.cnt},
            {QStringLiteral("M_NO"), line.mNo},
            {QStringLiteral("L_KUBUN"), line.key.l},
            {QStringLiteral("M_KUBUN"), line.key.m},
            {QStringLiteral("S_KUBUN"), line.key.s},
            {QStringLiteral("BL_KUBUN"), line.blKubun},
            {QStringLiteral("BM_KUBUN"), line.bmKubun},
            {QStringLiteral("BS_KUBUN"), line.bsKubun},
            {QStringLiteral("S_KETA"), line.sKeta},
            {QStringLiteral("NAME01"), line.name01},
            {QStringLiteral("NAME02"), line.name02},
            {QStringLiteral("NAME03"), line.name03},
            {QStringLiteral("B_CD"), line.bCd},
            {QStringLiteral("TAN"), line.tan},
            {QStringLiteral("J_KAZU"), quantityValue(line.jKazu)},
            {QStringLiteral("M_KAZU"), quantityValue(line.mKazu)},
            {QStringLiteral("KIN_01"), line.kin01},
            {QStringLiteral("KIN_02"), line.kin02},
            {QStringLiteral("KIN_03"), line.kin03},
            {QStringLiteral("KIN_04"), line.kin04},
            {QStringLiteral("KIN_05"), line.kin05},
            {QStringLiteral("KIN_06"), line.kin06},
            {QStringLiteral("G_MODE"), line.gMode},
            {QStringLiteral("KAMOKU"), line.kamoku},
            {QStringLiteral("S_CD"), line.sCd},
            {QStringLiteral("KEISAN_1"), line.keisan1},
            {QStringLiteral("KEISAN_2"), line.keisan2},
            {QStringLiteral("KU_S_KETA"), line.kuSKeta},
            {QStringLiteral("KU_TAX"), line.kuTax},
            {QStringLiteral("KU_TAX_K"), line.kuTaxK},
            {QStringLiteral("S_NAME"), line.sName},
            {QStringLiteral("E_DATE01"), line.eDate01},
            {QStringLiteral("E_DATE02"), line.eDate02},
            {QStringLiteral("E_DATE03"), line.eDate03},
            {QStringLiteral("E_DATE04"), line.eDate04},
            {QStringLiteral("PC_NAME"), line.pcName}};
}

db::Value quantityValue(std::optional<qint64> units)
{
    // A null quantity stays null rather than becoming 0.
    if (!units)
        return {};
    return db::Numeric{*units, 4};
}

} // namespace vela::sheet
