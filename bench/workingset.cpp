/*
 * Builds the lines of one large estimate (M_NO 2401) in M_2W: a summary sheet of twenty work
 * types, a breakdown sheet under each and detail sheets under most breakdown rows, with subtotal
 * groups, percentage rows, credits and re-entered materials. generateWorkingSet drives a Generator
 * in a fixed order: generate fills m_lines and the per-sheet records, insert writes m_lines
 * through one prepared statement, and description counts what was made. All content is drawn from
 * m_dice, while renumbering draws only from m_numbering, so a shape with edited numbering keeps
 * the same rows. Group numbers come from m_lastGroup, which every sheet advances as it is built.
 */
#include "workingset.h"

#include "dice.h"

#include "db/transaction.h"
#include "tools/japanesetext.h"
#include "tools/rounding.h"

#include <QDate>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <tuple>
#include <vector>

namespace vela::bench {

namespace {

using Money = qint64;

// One summary row per work type; generate takes these rows off the line budget before sharing it
// out.
constexpr int workTypeCount = 20;
constexpr qint64 quantityOne = 10000; // NUMERIC(18,4) units of 1.0000
constexpr qint64 hundredth = 100;     // quantity units of 0.01
// KAMOKU of a breakdown row whose amounts are rolled up from its detail sheet.
constexpr int rolledUpBreakdown = 9998;
// KAMOKU of a summary row rolled up from its breakdown sheet.
constexpr int rolledUpSummary = 9999;
// KU_S_KETA of a subtotal row; isOrdinary treats any non-zero kind as not ordinary.
constexpr int subtotalKind = -999;
// M_NO written on every inserted row.
constexpr int estimateNumber = 2401;
// Material codes: detail items count from 1, breakdown items and the credit lie above them.
constexpr int breakdownCodes = 50;
// Detail codes run 1 to 26 and breakdown codes 50 to 55, so this code never collides with either.
constexpr int creditCode = 90;

// A master entry; priceLeaf draws its unit price in tens of yen between lowPrice and highPrice.
struct Item
{
    const char16_t *name;
    const char16_t *spec;
    const char16_t *unit;
    int lowPrice;
    int highPrice;
};

// The code of an entry is its index plus one.
const Item detailItems[] = {
        {u"外部足場組立解体", u"枠組足場 W900", u"m2", 800, 1500},
        {u"養生シート張り", u"防炎1類", u"m2", 200, 420},
        {u"型枠組立解体", u"普通合板型枠", u"m2", 3500, 5600},
        {u"鉄筋加工組立", u"SD295A D10～D16", u"式", 120000, 680000},
        {u"アンカーボルト", u"M16×400", u"本", 800, 1600},
        {u"既製杭打設", u"PHC杭 φ300 L=8m", u"本", 35000, 62000},
        {u"塩ビ管配管", u"VP50", u"m", 1200, 2500},
        {u"鋼製建具取付", u"SD W900×H2100", u"箇所", 45000, 128000},
        {u"石膏ボード張り", u"t=12.5 GL工法", u"m2", 1200, 1850},
        {u"ビニルクロス貼り", u"量産品", u"m2", 900, 1350},
        {u"外壁塗装", u"シリコン樹脂 3回塗り", u"m2", 1800, 2900},
        {u"シーリング打替え", u"変成シリコン 10×10", u"m", 900, 1450},
        {u"床タイル張り", u"300角 磁器質", u"m2", 6500, 9800},
        {u"竪樋取替え", u"塩ビ製 φ75", u"m", 2200, 3400},
        {u"コア抜き", u"φ100 t=150", u"箇所", 8000, 15500},
        {u"墨出し", u"", u"式", 25000, 90000},
        {u"産業廃棄物処分", u"混合廃棄物", u"式", 40000, 260000},
        {u"資材運搬費", u"4tトラック", u"式", 18000, 75000},
        {u"木製巾木", u"H60 ナラ材", u"m", 1100, 1900},
        {u"手摺取付", u"ステンレス φ34", u"m", 9800, 16500},
        {u"ユニットバス据付", u"1616サイズ", u"箇所", 380000, 720000},
        {u"ウレタン塗膜防水", u"X-2 通気緩衝工法", u"m2", 5200, 7800},
        {u"軽量鉄骨下地", u"C-65 @455", u"m2", 2400, 3600},
        {u"フローリング張り", u"複合 t=12 捨張共", u"m2", 7200, 11800},
        {u"換気扇取替え", u"パイプファン φ100", u"箇所", 12000, 28000},
        {u"コンセント増設", u"2口 アース付", u"箇所", 6500, 14000},
};

// Breakdown rows priced on their own, without a detail sheet.
const Item breakdownItems[] = {
        {u"仮設電気設備", u"", u"式", 60000, 240000},
        {u"清掃片付け", u"竣工清掃", u"m2", 300, 700},
        {u"重機回送費", u"0.45m3級", u"式", 45000, 90000},
        {u"安全対策費", u"", u"式", 30000, 150000},
        {u"既存撤去", u"内装材 手壊し", u"m2", 1800, 3500},
        {u"仮囲い", u"万能鋼板 H3.0m", u"m", 7800, 12500},
};

// Negative quantities: material taken back or reused, credited against the estimate.
const Item creditItem = {u"既存材転用控除", u"撤去材再利用", u"m2", 600, 1500};
// Percentage items take their price from the sums above them, so their price range is never used.
const Item detailPercentItem = {u"雑材料費", u"", u"%", 0, 0};
const Item breakdownPercentItem = {u"現場管理費", u"", u"%", 0, 0};

const char16_t *const workTypeNames[workTypeCount] = {
        u"共通仮設工事",   u"直接仮設工事", u"解体撤去工事",     u"土工事",
        u"地業工事",       u"鉄筋工事",     u"コンクリート工事", u"型枠工事",
        u"鉄骨工事",       u"防水工事",     u"タイル工事",       u"木工事",
        u"屋根及び樋工事", u"金属工事",     u"左官工事",         u"建具工事",
        u"塗装工事",       u"内装工事",     u"電気設備工事",     u"給排水衛生設備工事",
};

const char16_t *const locations[]
        = {u"1階", u"2階", u"3階", u"屋上", u"外部", u"共用部", u"基礎", u"付属棟"};
const char16_t *const elementsOfWork[]
        = {u"床仕上", u"壁仕上", u"天井仕上", u"建具", u"躯体", u"設備", u"下地", u"外構"};
const char16_t *const remarks[] = {u"別途見積", u"支給品", u"既存利用", u"夜間作業"};

struct Supplier
{
    int code;
    const char16_t *name;
};
const Supplier suppliers[] = {
        {1, u"山田建材"},
        {2, u"東邦塗装"},
        {3, u"丸一設備工業"},
        {4, u"北斗鋼業"},
        {5, u"さくら内装"},
};

// One M_2W row before insert: a summary row has m and s zero, a breakdown row s zero, a detail row
// s above zero.
struct Line
{
    int cnt = 0;
    int l = 0;
    int m = 0;
    int s = 0;
    QString name01, name02, name03, unit, bCd, keisan1, keisan2, supplierName;
    // kin04 is mKazu × kin02 (estimate) and kin03 is jKazu × kin01 (budget), by lineAmount.
    std::optional<qint64> mKazu, jKazu; // in quantity units
    std::optional<Money> kin01, kin02, kin03, kin04;
    // G_MODE: the subtotal group, numbered uniquely across the whole estimate by reserveGroups.
    std::optional<qint64> group;
    std::optional<int> kamoku, kind, nonTaxable, blKubun, bmKubun, bsKubun, supplierCode;
    std::optional<QDate> confirmed; // E_DATE02

    bool isOrdinary() const { return kind.value_or(0) == 0; }
};

// Amounts of the ordinary rows of one sheet or group, the two chains side by side.
struct Sums
{
    Money price = 0; // KIN_04
    Money cost = 0;  // KIN_03

    // Missing amounts count as zero.
    void add(const Line &line)
    {
        price += line.kin04.value_or(0);
        cost += line.kin03.value_or(0);
    }
};

// The sheet's own rule: quantity × price truncated toward zero, a percentage line ÷100 first.
Money lineAmount(qint64 quantity, Money price, bool percent)
{
    // For example, 123400 units (12.34) at 1455 gives 17955.7, truncated to 17955; a credit of
    // −12.34 gives −17955. As a percentage, 50000 units (5) of 200000 gives 10000.
    double v = double(quantity) / double(quantityOne) * double(price);
    if (percent)
        v /= 100;
    return Money(std::llround(tools::roundAmount(v, tools::RoundingMode::Truncate, -1)));
}

QString text(const char16_t *s)
{
    return QString::fromUtf16(s);
}

// 125 gives "12.5" and 120 gives "12"; only non-negative tenths are passed in.
QString tenthsText(int tenths)
{
    return tenths % 10 == 0 ? QString::number(tenths / 10)
                            : QString::number(tenths / 10) + u'.' + QString::number(tenths % 10);
}

// The place a row takes in a sheet's grouping: a member of a group, its closing subtotal row, or
// neither.
struct Slot
{
    bool subtotal = false;
    int group = 0; // within the sheet; 0 = none
};

// Some sheets hold subtotal groups: two to six ordinary rows followed by their subtotal row.
std::vector<Slot> planSheet(Dice &dice, int rows)
{
    // Sheets under four rows, and about 60 % of the others, have no groups.
    std::vector<Slot> places(static_cast<size_t>(rows));
    if (rows < 4 || !dice.chance(40))
        return places;
    int group = 0;
    // i + 2 < rows leaves room for at least two members and a subtotal row: with rows 10 and i 5,
    // members lie between 2 and min(6, 4), so the subtotal row is at most row 9.
    for (int i = 0; i + 2 < rows;) {
        if (!dice.chance(20)) {
            ++i;
            continue;
        }
        const int members = dice.between(2, std::min(6, rows - i - 1));
        ++group;
        for (int k = 0; k < members; ++k)
            places[size_t(i + k)].group = group;
        places[size_t(i + members)] = {true, group};
        i += members + 1;
    }
    return places;
}

// A large sheet is divided into an odd number of sections of about 250 rows, each but the last
// closed by its subtotal row, so that every row above the last subtotal row belongs to the
// group of the next subtotal row below it, as the sheet's own regrouping leaves them; the
// last section is ungrouped. The middle of the sheet, where the cases edit, lies well inside
// the middle section.
std::vector<Slot> planLargeSheet(Dice &dice, int rows)
{
    std::vector<Slot> places(static_cast<size_t>(rows));
    // Sections are odd and at least three: 1000 rows give 1000 / 250 = 4, made 5 by | 1, each 200
    // long.
    const int sections = std::max(3, (rows / 250) | 1);
    const int length = rows / sections;
    // Under fifteen rows, three sections would be too short to group, so the sheet stays
    // ungrouped.
    if (length < 5)
        return places;
    int first = 0;
    for (int g = 1; g < sections; ++g) {
        // The jitter is at most a fifth of a section either way, so subtotal rows keep their order
        // and the last lies before the sheet's end. With 1000 rows the fourth subtotal row falls
        // between 760 and 840.
        const int end = g * length + dice.between(-length / 5, length / 5); // the subtotal row
        for (int i = first; i < end; ++i)
            places[size_t(i)].group = g;
        places[size_t(end)] = {true, g};
        first = end + 1;
    }
    return places;
}

// One sum per group plus one for the ungrouped rows, if there are any; subtotal rows never count
// as ungrouped. Ten rows holding one group of three, its subtotal row and six loose rows give 2.
int groupSumRows(const std::vector<Slot> &places)
{
    int groups = 0;
    bool ungrouped = false;
    for (const Slot &s : places) {
        groups += s.subtotal ? 1 : 0;
        ungrouped = ungrouped || (!s.subtotal && s.group == 0);
    }
    return groups + (ungrouped ? 1 : 0);
}

int subtotalRows(const std::vector<Slot> &places)
{
    return int(
            std::count_if(places.begin(), places.end(), [](const Slot &s) { return s.subtotal; }));
}

// Numbers for the rows of one sheet, in their order, as editing leaves them: now and then a
// number and a place skipped where rows were deleted, and about one row in eight added later,
// with a number above the sheet's highest.
struct EditedNumbers
{
    std::vector<int> keys;
    std::vector<int> cnts;
};

// cnt rises by one, or by two to four about one time in twenty. Keys rise the same way but skip
// the rows picked as added later (never the first), which get keys above every other key
// afterwards. For four rows with row 2 added later, the keys are 1, 2, 4, 3. Keys stay unique
// within the sheet.
EditedNumbers editedNumbers(Dice &dice, size_t rows)
{
    EditedNumbers n{std::vector<int>(rows), std::vector<int>(rows)};
    std::vector<size_t> addedLater;
    int key = 0;
    int cnt = 0;
    for (size_t i = 0; i < rows; ++i) {
        cnt += dice.chance(5) ? dice.between(2, 4) : 1;
        n.cnts[i] = cnt;
        if (i > 0 && dice.chance(12)) {
            addedLater.push_back(i);
            continue;
        }
        key += dice.chance(8) ? dice.between(2, 4) : 1;
        n.keys[i] = key;
    }
    std::reverse(addedLater.begin(), addedLater.end()); // the last row's number is taken first
    for (const size_t i : addedLater) {
        key += dice.chance(8) ? dice.between(2, 4) : 1;
        n.keys[i] = key;
    }
    return n;
}

// Splits total into parts in proportion to random weights; the parts add up to total exactly.
std::vector<int> split(Dice &dice, int total, int parts, int lowWeight, int highWeight)
{
    std::vector<int> weights(static_cast<size_t>(parts));
    qint64 weightSum = 0;
    for (int &w : weights) {
        w = dice.between(lowWeight, highWeight);
        weightSum += w;
    }
    std::vector<int> out(static_cast<size_t>(parts));
    int given = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        out[i] = int(qint64(total) * weights[i] / weightSum);
        given += out[i];
    }
    for (size_t i = 0; given < total; i = (i + 1) % out.size(), ++given)
        ++out[i];
    return out;
}

// Builds the estimate row by row in m_lines; generate must run before insert and description.
class Generator
{
public:
    // The numbering dice gets the seed xored with a fixed constant, so its draws differ from the
    // content's.
    Generator(quint32 seed, WorkingSetShape shape)
        : m_dice(seed)
        , m_numbering(seed ^ 0x5bd1e995u)
        , m_shape(shape)
    {}

    void generate(int lines);
    void insert(db::Transaction &transaction) const;
    WorkingSet description() const;

private:
    // Row and group counts of one sheet, kept for description; l and m follow renumbering.
    struct SheetRecord
    {
        int l;
        int m;
        int rows;
        int groupSumRows;
        int subtotalRows;
    };

    void workType(int l, int budget);
    qint64 reserveGroups(const std::vector<Slot> &places);
    Sums detailSheet(int l, int m, int rows, std::vector<Line> &out);
    void priceLeaf(Line &line, const Item &item);
    void enterAgain(Line &line, const Line &earlier, const Item &item);
    void percentLeaf(Line &line, const Item &item, const Sums &base, int lowRate, int highRate);
    void describe(Line &line, const Item &item, int code, int l, int m);
    void renumberAsEdited();
    static void subtotal(Line &line, qint64 group, const Sums &sums);
    static void rollUp(Line &line, int account, const Sums &sums);

    Dice m_dice;
    Dice m_numbering; // apart, so that the numbering leaves the rows as they are
    WorkingSetShape m_shape;
    std::vector<Line> m_lines;
    // The highest group number reserved so far over the whole estimate.
    qint64 m_lastGroup = 0;
    std::vector<SheetRecord> m_breakdownSheets;
    std::vector<SheetRecord> m_detailSheets;
    // The large detail sheet: its size and place, and its record once it is made.
    int m_largeRows = 0;
    int m_largeL = 0;
    int m_largeM = 0;
    // Index of the large sheet in m_detailSheets.
    std::optional<size_t> m_largeSheet;
};

// In the large shape, `lines` also sets the large sheet's rows, and those rows replace the share
// of the detail sheet whose place it takes.
void Generator::generate(int lines)
{
    if (m_shape == WorkingSetShape::LargeDetailSheet) {
        m_largeRows = lines;
        m_largeL = m_dice.between(1, workTypeCount);
    }
    // 1000 lines give 980 rows shared over the 20 work types, about 49 each; each work type gets
    // at least one.
    const std::vector<int> budgets
            = split(m_dice, std::max(0, lines - workTypeCount), workTypeCount, 70, 130);
    for (int l = 1; l <= workTypeCount; ++l)
        workType(l, std::max(1, budgets[size_t(l - 1)]));
    // Renumbering runs last because it needs every sheet in place.
    if (m_shape == WorkingSetShape::EditedNumbering)
        renumberAsEdited();
}

void Generator::workType(int l, int budget)
{
    // About √budget × 0.8 to 1.2 breakdown rows: a budget of 49 gives about 7, leaving 42 for
    // detail sheets.
    const int breakdowns = std::clamp(
            int(std::lround(std::sqrt(double(budget)) * m_dice.between(80, 120) / 100.0)),
            1,
            budget);
    const int detailBudget = budget - breakdowns;
    const std::vector<Slot> places = planSheet(m_dice, breakdowns);
    m_breakdownSheets.push_back({l, 0, breakdowns, groupSumRows(places), subtotalRows(places)});

    // places is never empty, because breakdowns is at least one.
    const size_t last = places.size() - 1;
    // A percentage row needs every row above it priced and may not close a group, so it goes only
    // on an ungrouped last row.
    const bool percentAtEnd = breakdowns >= 4 && !places[last].subtotal && places[last].group == 0
                              && m_dice.chance(30);
    std::vector<size_t> parents;
    // About four in five ordinary rows get a detail sheet; subtotal rows and the percentage row
    // never do.
    for (size_t i = 0; i < places.size(); ++i)
        if (!places[i].subtotal && !(percentAtEnd && i == last) && m_dice.chance(80))
            parents.push_back(i);
    // A first row is forced as a parent so the detail budget is placed and the large sheet has a
    // parent.
    if (parents.empty() && (detailBudget > 0 || l == m_largeL))
        parents.push_back(0);
    std::vector<int> detailRows(places.size(), 0);
    if (!parents.empty()) {
        // A parent whose share comes out zero has no detail sheet and is priced as a breakdown
        // item below.
        const std::vector<int> sizes = split(m_dice, detailBudget, int(parents.size()), 30, 170);
        for (size_t k = 0; k < parents.size(); ++k)
            detailRows[parents[k]] = sizes[k];
    }
    if (l == m_largeL) {
        // The large sheet takes the place of a detail sheet in the middle of the work type.
        const size_t parent = parents[parents.size() / 2];
        detailRows[parent] = m_largeRows;
        m_largeM = int(parent) + 1;
    }

    std::vector<Line> breakdownSheet(places.size());
    std::vector<Line> details;
    // Index 0 gathers the ungrouped rows; sheet group numbers run from 1.
    std::vector<Sums> groups(places.size() + 1);
    Sums sheet;
    // Reserved before the loop, so this sheet's groups are numbered before those of the detail
    // sheets made inside it.
    const qint64 groupBase = reserveGroups(places);
    for (size_t i = 0; i < places.size(); ++i) {
        Line &row = breakdownSheet[i];
        row.cnt = int(i) + 1;
        row.l = l;
        row.m = int(i) + 1;
        const Slot &slot = places[i];
        // All members precede their subtotal row, so the group's sums are complete. Subtotal rows
        // are not added to the sheet sums, so they are never counted twice.
        if (slot.subtotal) {
            subtotal(row, groupBase + slot.group, groups[size_t(slot.group)]);
            continue;
        }
        if (detailRows[i] > 0) {
            row.name01 = text(m_dice.pick(locations)) + u'　' + text(m_dice.pick(elementsOfWork));
            // The detail rows go to `details` in the order of their breakdown rows, and the detail
            // sheet's totals become this row's amounts.
            rollUp(row, rolledUpBreakdown, detailSheet(l, row.m, detailRows[i], details));
        } else if (percentAtEnd && i == last) {
            percentLeaf(row, breakdownPercentItem, sheet, 5, 10);
        } else {
            // A breakdown item's code is breakdownCodes plus its index, 50 to 55.
            const int index = m_dice.below(int(std::size(breakdownItems)));
            describe(row, breakdownItems[index], breakdownCodes + index, l, row.m);
            priceLeaf(row, breakdownItems[index]);
        }
        if (slot.group > 0)
            row.group = groupBase + slot.group;
        groups[size_t(slot.group)].add(row);
        sheet.add(row);
    }

    // m and s stay zero, marking a summary row; its place on the summary sheet is the work type's
    // number.
    Line summary;
    summary.cnt = l;
    summary.l = l;
    summary.name01 = text(workTypeNames[l - 1]);
    summary.blKubun = l;
    rollUp(summary, rolledUpSummary, sheet);
    // m_lines interleaves the sheets (summary row, its breakdown sheet, then its detail sheets),
    // so later passes sort rows by their l, m and s, not by position.
    m_lines.push_back(summary);
    m_lines.insert(m_lines.end(), breakdownSheet.begin(), breakdownSheet.end());
    m_lines.insert(m_lines.end(), details.begin(), details.end());
}

// Group numbers are unique over the whole estimate. A breakdown sheet takes its numbers before
// the detail sheets under its rows take theirs.
qint64 Generator::reserveGroups(const std::vector<Slot> &places)
{
    // A sheet with two subtotal rows after 5 reserved groups gets base 5 and uses groups 6 and 7.
    const qint64 base = m_lastGroup;
    m_lastGroup += std::count_if(
            places.begin(), places.end(), [](const Slot &s) { return s.subtotal; });
    return base;
}

Sums Generator::detailSheet(int l, int m, int rows, std::vector<Line> &out)
{
    const bool large = l == m_largeL && m == m_largeM;
    const std::vector<Slot> places = large ? planLargeSheet(m_dice, rows) : planSheet(m_dice, rows);
    if (large)
        m_largeSheet = m_detailSheets.size();
    m_detailSheets.push_back({l, m, rows, groupSumRows(places), subtotalRows(places)});
    const size_t last = places.size() - 1;
    // Detail sheets take a percentage row less often (12 %) than breakdown sheets (30 %) and at a
    // lower rate, 3 to 5 %.
    const bool percentAtEnd
            = rows >= 4 && !places[last].subtotal && places[last].group == 0 && m_dice.chance(12);
    std::vector<Sums> groups(places.size() + 1);
    Sums sheet;
    const qint64 groupBase = reserveGroups(places);
    // On the large sheet, by group: the earlier rows whose material may be entered again.
    std::map<int, std::vector<std::pair<size_t, const Item *>>> entered;
    for (size_t i = 0; i < places.size(); ++i) {
        Line row;
        row.cnt = int(i) + 1;
        row.l = l;
        row.m = m;
        row.s = int(i) + 1;
        const Slot &slot = places[i];
        if (slot.subtotal) {
            subtotal(row, groupBase + slot.group, groups[size_t(slot.group)]);
            out.push_back(row);
            continue;
        }
        if (percentAtEnd && i == last) {
            percentLeaf(row, detailPercentItem, sheet, 3, 5);
        } else {
            std::vector<std::pair<size_t, const Item *>> &earlier = entered[slot.group];
            // About 15 % of large-sheet rows repeat an earlier material of their group, which
            // gives the duplicate materials that description counts.
            if (large && !earlier.empty() && m_dice.chance(15)) {
                const auto &[index, item] = earlier[size_t(m_dice.below(int(earlier.size())))];
                // `index` is that row's position in `out`, recorded just before it was pushed, so
                // it still points at the same row.
                enterAgain(row, out[index], *item);
            } else {
                // Credit lines always use creditItem and code 90; priceLeaf makes their quantities
                // negative.
                const bool credit = m_dice.chance(3);
                const int index = credit ? 0 : m_dice.below(int(std::size(detailItems)));
                const Item &item = credit ? creditItem : detailItems[index];
                describe(row, item, credit ? creditCode : index + 1, l, m);
                priceLeaf(row, item);
                if (large)
                    earlier.push_back({out.size(), &item});
            }
            // Confirmed rows are left out of the example row and the material count in
            // description.
            if (large && m_dice.chance(1))
                row.confirmed = QDate(2024, 5, 20);
        }
        if (slot.group > 0)
            row.group = groupBase + slot.group;
        groups[size_t(slot.group)].add(row);
        sheet.add(row);
        out.push_back(row);
    }
    return sheet;
}

// Names, codes and the supplier of a line taken from the masters; about a third of the lines
// were typed by hand and carry no master codes.
void Generator::describe(Line &line, const Item &item, int code, int l, int m)
{
    // For l 3 and code 7, bCd is "B-03007": l × 1000 + code, padded to five digits.
    QString name = text(item.name);
    if (m_dice.chance(30))
        name = text(m_dice.pick(locations)) + u' ' + name;
    // A location prefix can push the name past the width, so it is cut to nameWidth.
    line.name01 = tools::cutToWidth(name, tools::nameWidth);
    line.name02 = text(item.spec);
    if (m_dice.chance(8))
        line.name03 = text(m_dice.pick(remarks));
    if (m_dice.chance(65)) {
        line.blKubun = l;
        line.bmKubun = m;
        line.bsKubun = code;
        line.bCd = QStringLiteral("B-%1").arg(l * 1000 + code, 5, 10, QLatin1Char('0'));
    }
    if (m_dice.chance(30)) {
        const Supplier &s = m_dice.pick(suppliers);
        line.supplierCode = s.code;
        line.supplierName = text(s.name);
    }
    if (m_dice.chance(70))
        line.kamoku = m_dice.between(1, 5);
    if (m_dice.chance(1))
        line.nonTaxable = 1;
}

// Quantities with two decimals, some of them from a formula whose value is exactly the
// quantity; unit prices in tens of yen, costs 60 to 90 % of the price.
void Generator::priceLeaf(Line &line, const Item &item)
{
    // Only m and m2 are measured; other units take whole quantities, and the 式 unit keeps 1.00.
    line.unit = text(item.unit);
    const bool measured = line.unit == u"m" || line.unit == u"m2";
    qint64 hundredths = 100;
    const bool credit = &item == &creditItem;
    // Tenths times tenths give hundredths exactly, so the formula's value equals the quantity: a
    // 125 and b 40 give "12.5*4" and 5000 hundredths, 50.00.
    if (measured && !credit && m_dice.chance(20)) {
        const int a = m_dice.between(10, 300);
        const int b = m_dice.between(10, 120);
        if (m_dice.chance(50)) {
            hundredths = qint64(a) * b;
            line.keisan1 = tenthsText(a) + u'*' + tenthsText(b);
        } else {
            const int c = m_dice.between(5, 40);
            hundredths = qint64(a + c) * b;
            line.keisan1 = u'(' + tenthsText(a) + u'+' + tenthsText(c) + u")*" + tenthsText(b);
        }
        line.keisan2 = line.keisan1;
    } else if (measured) {
        hundredths = m_dice.between(50, 30000);
    } else if (line.unit != u"式") {
        hundredths = m_dice.between(1, 40) * qint64(100);
    }
    if (credit)
        hundredths = -hundredths;
    qint64 budgetHundredths = hundredths;
    // Only plain measured quantities get the 5 % allowance, by integer division: 1234 hundredths
    // become 1295.
    if (measured && line.keisan1.isEmpty() && m_dice.chance(10))
        budgetHundredths = hundredths * 105 / 100; // the budget allows for cutting loss
    // Hundredths × 100 are NUMERIC(18,4) units.
    line.mKazu = hundredths * hundredth;
    line.jKazu = budgetHundredths * hundredth;

    const Money price = Money(m_dice.between(item.lowPrice / 10, item.highPrice / 10)) * 10;
    // Truncated to tens: 1450 at 73 % gives 1058, then 1050.
    const Money cost = price * m_dice.between(60, 90) / 100 / 10 * 10;
    line.kin02 = price;
    line.kin01 = cost;
    line.kin04 = lineAmount(*line.mKazu, price, false);
    line.kin03 = lineAmount(*line.jKazu, cost, false);
}

// The material of an earlier row entered again with a quantity of its own: the same names,
// master codes, supplier, unit, price and cost.
void Generator::enterAgain(Line &line, const Line &earlier, const Item &item)
{
    // The item must be the earlier row's own, so the unit matches.
    line.name01 = earlier.name01;
    line.name02 = earlier.name02;
    line.name03 = earlier.name03;
    line.blKubun = earlier.blKubun;
    line.bmKubun = earlier.bmKubun;
    line.bsKubun = earlier.bsKubun;
    line.bCd = earlier.bCd;
    line.supplierCode = earlier.supplierCode;
    line.supplierName = earlier.supplierName;
    line.kamoku = earlier.kamoku;
    line.nonTaxable = earlier.nonTaxable;
    // priceLeaf draws a fresh quantity; its price and cost draws are replaced just below by the
    // earlier row's.
    priceLeaf(line, item);
    line.kin02 = earlier.kin02;
    line.kin01 = earlier.kin01;
    line.kin04 = lineAmount(*line.mKazu, *line.kin02, false);
    line.kin03 = lineAmount(*line.jKazu, *line.kin01, false);
}

// A rate of the rows above it: the price is their estimate total, the cost their budget
// total, and the quantity the percentage.
void Generator::percentLeaf(
        Line &line, const Item &item, const Sums &base, int lowRate, int highRate)
{
    line.name01 = text(item.name);
    line.unit = text(item.unit);
    // A whole percentage: 7 becomes 70000 units, and 7 % of a 1000000 price gives 70000.
    const qint64 rate = m_dice.between(lowRate, highRate) * quantityOne;
    line.mKazu = rate;
    line.jKazu = rate;
    line.kin02 = base.price;
    line.kin01 = base.cost;
    line.kin04 = lineAmount(rate, base.price, true);
    line.kin03 = lineAmount(rate, base.cost, true);
    line.kamoku = 5;
}

void Generator::subtotal(Line &line, qint64 group, const Sums &sums)
{
    // Only the estimate and budget amounts are set; the unit price and cost stay empty.
    line.name02 = QStringLiteral("***　小　　計　***");
    line.kind = subtotalKind;
    line.group = group;
    line.mKazu = quantityOne;
    line.jKazu = quantityOne;
    line.unit = QStringLiteral("式");
    line.kin04 = sums.price;
    line.kin03 = sums.cost;
}

void Generator::rollUp(Line &line, int account, const Sums &sums)
{
    // Quantity is 1, so the unit price equals the amount and the cost equals the budget amount.
    line.kamoku = account;
    line.mKazu = quantityOne;
    line.jKazu = quantityOne;
    line.unit = QStringLiteral("式");
    line.kin02 = sums.price;
    line.kin04 = sums.price;
    line.kin01 = sums.cost;
    line.kin03 = sums.cost;
}

db::Value quantity(const std::optional<qint64> &units)
{
    // Scale 4 matches the units: 123400 is written as 12.3400.
    return units ? db::Value(db::Numeric{*units, 4}) : db::Value();
}

void Generator::insert(db::Transaction &transaction) const
{
    // One statement is prepared and executed once per row, in m_lines order, inside the caller's
    // transaction; nothing here commits.
    db::Statement insert = transaction.prepare(
            u"insert into M_2W (CNT, M_NO, L_KUBUN, M_KUBUN, S_KUBUN, BL_KUBUN, BM_KUBUN, "
            "BS_KUBUN, NAME01, NAME02, NAME03, B_CD, TAN, J_KAZU, M_KAZU, KIN_01, KIN_02, "
            "KIN_03, KIN_04, G_MODE, KAMOKU, S_CD, KEISAN_1, KEISAN_2, KU_S_KETA, KU_TAX, "
            "S_NAME, E_DATE01, E_DATE02, PC_NAME) "
            "values (:CNT, :M_NO, :L_KUBUN, :M_KUBUN, :S_KUBUN, :BL_KUBUN, :BM_KUBUN, "
            ":BS_KUBUN, :NAME01, :NAME02, :NAME03, :B_CD, :TAN, :J_KAZU, :M_KAZU, :KIN_01, "
            ":KIN_02, :KIN_03, :KIN_04, :G_MODE, :KAMOKU, :S_CD, :KEISAN_1, :KEISAN_2, "
            ":KU_S_KETA, :KU_TAX, :S_NAME, :E_DATE01, :E_DATE02, :PC_NAME)"_qs);
    // A fixed entry date and PC name keep repeated runs alike.
    const QDate entered(2024, 4, 1);
    for (const Line &r : m_lines) {
        insert.bind({{u"CNT"_qs, r.cnt},
                     {u"M_NO"_qs, estimateNumber},
                     {u"L_KUBUN"_qs, r.l},
                     {u"M_KUBUN"_qs, r.m},
                     {u"S_KUBUN"_qs, r.s},
                     {u"BL_KUBUN"_qs, r.blKubun},
                     {u"BM_KUBUN"_qs, r.bmKubun},
                     {u"BS_KUBUN"_qs, r.bsKubun},
                     {u"NAME01"_qs, db::textOrNull(r.name01)},
                     {u"NAME02"_qs, db::textOrNull(r.name02)},
                     {u"NAME03"_qs, db::textOrNull(r.name03)},
                     {u"B_CD"_qs, db::textOrNull(r.bCd)},
                     {u"TAN"_qs, db::textOrNull(r.unit)},
                     {u"J_KAZU"_qs, quantity(r.jKazu)},
                     {u"M_KAZU"_qs, quantity(r.mKazu)},
                     {u"KIN_01"_qs, r.kin01},
                     {u"KIN_02"_qs, r.kin02},
                     {u"KIN_03"_qs, r.kin03},
                     {u"KIN_04"_qs, r.kin04},
                     {u"G_MODE"_qs, r.group},
                     {u"KAMOKU"_qs, r.kamoku},
                     {u"S_CD"_qs, r.supplierCode},
                     {u"KEISAN_1"_qs, db::textOrNull(r.keisan1)},
                     {u"KEISAN_2"_qs, db::textOrNull(r.keisan2)},
                     {u"KU_S_KETA"_qs, r.kind},
                     {u"KU_TAX"_qs, r.nonTaxable},
                     {u"S_NAME"_qs, db::textOrNull(r.supplierName)},
                     {u"E_DATE01"_qs, entered},
                     {u"E_DATE02"_qs, r.confirmed},
                     {u"PC_NAME"_qs, u"PC-01"_qs}});
        insert.execute();
    }
}

// Every sheet numbered as editing leaves it (see editedNumbers). Each row keeps its place; the
// rows below a parent follow the parent's new number.
void Generator::renumberAsEdited()
{
    // The rows of each sheet in their order: the summary sheet is (0, 0), a breakdown sheet
    // (L, 0), a detail sheet (L, M).
    std::map<std::pair<int, int>, std::vector<size_t>> sheets;
    // Summary rows all share key (0, 0), so the summary sheet is numbered as one sheet.
    for (size_t i = 0; i < m_lines.size(); ++i) {
        const Line &r = m_lines[i];
        sheets[{r.m == 0 ? 0 : r.l, r.s == 0 ? 0 : r.m}].push_back(i);
    }
    std::map<int, int> newL;
    std::map<std::pair<int, int>, int> newM;
    std::map<std::tuple<int, int, int>, int> newS;
    std::vector<int> newCnt(m_lines.size());
    for (const auto &[sheet, rows] : sheets) {
        // Sheets draw from m_numbering in map key order, so the same seed gives the same numbers.
        const EditedNumbers numbers = editedNumbers(m_numbering, rows.size());
        for (size_t k = 0; k < rows.size(); ++k) {
            const Line &r = m_lines[rows[k]];
            newCnt[rows[k]] = numbers.cnts[k];
            if (r.m == 0)
                newL[r.l] = numbers.keys[k];
            else if (r.s == 0)
                newM[{r.l, r.m}] = numbers.keys[k];
            else
                newS[{r.l, r.m, r.s}] = numbers.keys[k];
        }
    }
    // Lookups use the old l and m saved in the locals, so the order of the three assignments does
    // not matter.
    for (size_t i = 0; i < m_lines.size(); ++i) {
        Line &r = m_lines[i];
        const int l = r.l;
        const int m = r.m;
        if (r.s > 0)
            r.s = newS.at({l, m, r.s});
        if (r.m > 0)
            r.m = newM.at({l, m});
        r.l = newL.at(l);
        r.cnt = newCnt[i];
    }
    for (SheetRecord &b : m_breakdownSheets)
        b.l = newL.at(b.l);
    for (SheetRecord &d : m_detailSheets) {
        // d.m must be looked up while d.l still holds the old number.
        d.m = newM.at({d.l, d.m});
        d.l = newL.at(d.l);
    }
}

WorkingSet Generator::description() const
{
    // Every non-ordinary row is a subtotal row, since only subtotal sets kind.
    WorkingSet w;
    w.shape = m_shape;
    for (const Line &r : m_lines) {
        if (r.m == 0)
            ++w.summaryRows;
        else if (r.s == 0)
            ++w.breakdownRows;
        else
            ++w.detailRows;
        if (!r.isOrdinary())
            ++w.subtotalRows;
    }
    w.groups = int(m_lastGroup);
    w.summarySheet = {w.summaryRows, 1, 0};

    const SheetRecord *breakdown = nullptr;
    const SheetRecord *detail = nullptr;
    // The large sheet is the example when there is one. Otherwise the largest breakdown sheet (the
    // first of equals) and its largest detail sheet (again the first of equals) are used.
    if (m_largeSheet) {
        detail = &m_detailSheets[*m_largeSheet];
        for (const SheetRecord &b : m_breakdownSheets)
            if (b.l == detail->l)
                breakdown = &b;
    } else {
        const auto byRows = [](const SheetRecord &a, const SheetRecord &b) {
            return a.rows < b.rows;
        };
        breakdown = &*std::max_element(m_breakdownSheets.begin(), m_breakdownSheets.end(), byRows);
        for (const SheetRecord &d : m_detailSheets)
            if (d.l == breakdown->l && (!detail || d.rows > detail->rows))
                detail = &d;
    }
    w.exampleL = breakdown->l;
    w.exampleBreakdownSheet = {breakdown->rows, breakdown->groupSumRows, breakdown->subtotalRows};
    // A breakdown sheet without detail sheets leaves the example row unset.
    if (!detail)
        return w;
    w.exampleM = detail->m;
    w.exampleDetailSheet = {detail->rows, detail->groupSumRows, detail->subtotalRows};

    std::vector<const Line *> sheet;
    for (const Line &r : m_lines)
        if (r.l == w.exampleL && r.m == w.exampleM && r.s > 0)
            sheet.push_back(&r);
    std::optional<size_t> example;
    int bestDistance = std::numeric_limits<int>::max();
    // The chosen row is the ordinary, non-percentage, unconfirmed row nearest the middle position
    // (size + 1) / 2, counted from 1; equals keep the earlier row. Nine rows aim at position 5,
    // index 4.
    for (size_t i = 0; i < sheet.size(); ++i) {
        const Line &r = *sheet[i];
        if (!r.isOrdinary() || r.unit.contains(u'%') || r.confirmed)
            continue;
        const int distance = std::abs(int(i) + 1 - (int(sheet.size()) + 1) / 2);
        if (distance < bestDistance) {
            bestDistance = distance;
            example = i;
        }
    }
    if (!example)
        return w;
    w.exampleS = sheet[*example]->s;
    w.exampleCnt = sheet[*example]->cnt;
    // exampleRowsFrom counts the example row and every row below it. The loop then counts the
    // ordinary rows directly above it, up to a subtotal row or the top of the sheet.
    w.exampleRowsFrom = int(sheet.size() - *example);
    for (size_t i = *example; i > 0 && sheet[i - 1]->isOrdinary(); --i)
        ++w.exampleRowsSinceSubtotal;

    // The columns the material merge compares, as this generator fills them.
    using Material = std::tuple<QString,
                                QString,
                                QString,
                                std::optional<Money>,
                                std::optional<Money>,
                                std::optional<int>,
                                std::optional<int>,
                                QString,
                                std::optional<qint64>,
                                bool>;
    // Three unconfirmed rows sharing one material add 3 to duplicateRows and 1 to
    // duplicateMaterials; a material on one row adds nothing.
    std::map<Material, int> materials;
    for (const Line *r : sheet)
        if (!r->confirmed)
            ++materials[{r->name01,
                         r->name02,
                         r->unit,
                         r->kin01,
                         r->kin02,
                         r->kind,
                         r->supplierCode,
                         r->supplierName,
                         r->group,
                         r->nonTaxable.value_or(0) > 0}];
    for (const auto &[material, rows] : materials) {
        if (rows > 1) {
            w.duplicateRows += rows;
            ++w.duplicateMaterials;
        }
    }
    return w;
}

} // namespace

// The rows stay in the caller's transaction; the description reflects any renumbering, because it
// runs after generate.
WorkingSet
generateWorkingSet(db::Transaction &transaction, int lines, quint32 seed, WorkingSetShape shape)
{
    Generator generator(seed, shape);
    generator.generate(lines);
    generator.insert(transaction);
    return generator.description();
}

} // namespace vela::bench
