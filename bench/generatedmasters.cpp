/*
 * Fills MAS_BUZAI and MAS_TOKUI of an Estimate database with generated materials and customers,
 * drawing every choice from one Dice created from the seed. All materials are inserted first and
 * then all customers, so any change to the number of draws for a material also shifts every
 * customer that follows. Each row goes through a single prepared statement that is rebound and
 * executed, inside the caller's transaction. Alongside the inserts, the function builds vectors
 * with the fields the searches look at, in code order; the count helpers filter these vectors with
 * a predicate.
 */
#include "generatedmasters.h"

#include "dice.h"

#include "db/transaction.h"

#include <algorithm>

namespace vela::bench {

namespace {

const char16_t *const materialNames[] = {
        u"石膏ボード",
        u"強化石膏ボード",
        u"ケイカル板",
        u"構造用合板",
        u"ラワン合板",
        u"フローリング",
        u"クッションフロア",
        u"ビニルクロス",
        u"グラスウール",
        u"ロックウール",
        u"杉 間柱",
        u"桧 土台",
        u"米松 梁",
        u"集成材 柱",
        u"野縁",
        u"胴縁",
        u"ガルバリウム鋼板",
        u"ルーフィング",
        u"軒樋",
        u"竪樋",
        u"外壁サイディング",
        u"防水シート",
        u"透湿防水シート",
        u"シーリング",
        u"モルタル",
        u"生コンクリート",
        u"鉄筋 SD295A",
        u"型枠",
        u"砕石",
        u"残土処分",
        u"VVFケーブル",
        u"LEDダウンライト",
        u"コンセント",
        u"スイッチ",
        u"分電盤",
        u"架橋ポリエチレン管",
        u"塩ビ管",
        u"給湯器",
        u"システムキッチン",
        u"ユニットバス",
        u"洗面化粧台",
        u"便器",
        u"アルミサッシ",
        u"玄関ドア",
        u"室内ドア",
        u"巾木",
        u"廻り縁",
        u"窓枠",
        u"大工手間",
        u"左官手間",
        u"塗装 外壁",
        u"塗装 木部",
        u"足場",
        u"養生",
        u"清掃",
        u"運搬費",
        u"産廃処分",
        u"ケイ酸カルシウムボード",
        u"タイル",
        u"カーペット",
};
const char16_t *const units[] = {u"枚", u"㎡", u"m", u"本", u"個", u"台", u"式", u"人工", u"㎥"};
const char16_t *const grades[] = {u"普通品", u"上級品", u"防火", u"不燃", u"準不燃", u"耐水"};

// Readings of customers in half-width katakana, with the names they stand for.
struct Reading
{
    // Half-width katakana reading, stored as T_KEY.
    const char16_t *key;
    const char16_t *name;
};
const Reading surnames[] = {
        {u"ﾀﾅｶ", u"田中"},   {u"ｻﾄｳ", u"佐藤"},   {u"ｽｽﾞｷ", u"鈴木"},  {u"ﾀｶﾊｼ", u"高橋"},
        {u"ｲﾄｳ", u"伊藤"},   {u"ﾜﾀﾅﾍﾞ", u"渡辺"}, {u"ﾔﾏﾓﾄ", u"山本"},  {u"ﾅｶﾑﾗ", u"中村"},
        {u"ｺﾊﾞﾔｼ", u"小林"}, {u"ｶﾄｳ", u"加藤"},   {u"ﾖｼﾀﾞ", u"吉田"},  {u"ﾔﾏﾀﾞ", u"山田"},
        {u"ｻｻｷ", u"佐々木"}, {u"ﾏﾂﾓﾄ", u"松本"},  {u"ｲﾉｳｴ", u"井上"},  {u"ｷﾑﾗ", u"木村"},
        {u"ﾊﾔｼ", u"林"},     {u"ｼﾐｽﾞ", u"清水"},  {u"ﾔﾏｸﾞﾁ", u"山口"}, {u"ﾓﾘ", u"森"},
};
const Reading companies[] = {
        {u"ｱｵﾊﾞ", u"青葉"},
        {u"ﾐﾄﾞﾘ", u"みどり"},
        {u"ﾋｶﾘ", u"ひかり"},
        {u"ｻｸﾗ", u"さくら"},
        {u"ﾀﾞｲﾜ", u"大和"},
        {u"ﾄｳﾜ", u"東和"},
        {u"ﾎｸｼﾝ", u"北辰"},
        {u"ﾁｭｳｵｳ", u"中央"},
        {u"ﾌｼﾞ", u"富士"},
        {u"ﾐﾅﾄ", u"みなと"},
        {u"ｱｻﾋ", u"朝日"},
        {u"ﾔﾏﾄ", u"やまと"},
};
const char16_t *const trades[]
        = {u"不動産", u"工務店", u"住宅", u"建設", u"商事", u"ハウス", u"興産", u"物産"};
const char16_t *const places[] = {u"東京都新宿区",
                                  u"東京都世田谷区",
                                  u"神奈川県横浜市西区",
                                  u"神奈川県川崎市中原区",
                                  u"埼玉県さいたま市浦和区",
                                  u"千葉県千葉市中央区"};

// Turns a null-terminated UTF-16 literal from the tables above into a QString.
QString text(const char16_t *s)
{
    return QString::fromUtf16(s);
}

QString specification(Dice &dice)
{
    // There are five forms with equal odds. For example, case 2 draws a diameter of 10 to 150 and
    // a length of 1 to 12 times 500, which gives something like "φ40 L=3000"; the default form is
    // a grade alone.
    switch (dice.below(5)) {
    case 0:
        // The chained `.arg` calls are sequenced left to right, so the dice are drawn for
        // thickness, then width, then length.
        return QStringLiteral("t%1 %2×%3")
                .arg(dice.pick({9, 12, 15, 21, 24}))
                .arg(dice.pick({455, 606, 910}))
                .arg(dice.pick({1820, 2420, 2730}));
    case 1:
        return QStringLiteral("%1mm %2").arg(dice.between(5, 300)).arg(text(dice.pick(grades)));
    case 2:
        return QStringLiteral("φ%1 L=%2").arg(dice.between(10, 150)).arg(dice.between(1, 12) * 500);
    case 3:
        return QStringLiteral("%1×%2 %3")
                .arg(dice.between(30, 240))
                .arg(dice.between(30, 240))
                .arg(text(dice.pick(grades)));
    default:
        return text(dice.pick(grades));
    }
}

} // namespace

int GeneratedMasters::countMaterials(
        const std::function<bool(const GeneratedMaterial &)> &listed) const
{
    // Returns how many generated materials the predicate accepts, counted over the vector and not
    // the database.
    return int(std::count_if(materials.begin(), materials.end(), listed));
}

int GeneratedMasters::countCustomers(
        const std::function<bool(const GeneratedCustomer &)> &listed) const
{
    return int(std::count_if(customers.begin(), customers.end(), listed));
}

GeneratedMasters generateMasters(db::Transaction &estimate, int count, quint32 seed)
{
    Dice dice(seed);
    GeneratedMasters out;
    // Reserving up front avoids reallocation; a negative count would wrap in the size_t
    // conversion.
    out.materials.reserve(size_t(count));
    out.customers.reserve(size_t(count));
    db::Statement material = estimate.prepare(
            u"insert into MAS_BUZAI (BL_KUBUN,BM_KUBUN,BS_KUBUN,NAME01,NAME02,NAME03,B_CD,TANI,"
            "KIN_01,KIN_02,KIN_06,KU_KAMOKU,S_CD,KETA,E_DATE02,E_DATE04,PC_NAME) values "
            "(:BL,:BM,:BS,:NAME01,:NAME02,:NAME03,:B_CD,:TANI,:KIN_01,:KIN_02,:KIN_06,:KU_KAMOKU,"
            ":S_CD,:KETA,:E_DATE02,:E_DATE04,'BENCH')"_qs);
    for (int i = 1; i <= count; ++i) {
        GeneratedMaterial m;
        m.bl = dice.between(1, 10);
        m.bm = dice.between(1, 10);
        // BS takes the loop index, so it runs 1 to count and is unique, while BL and BM are random
        // from 1 to 10.
        m.bs = i;
        m.name01 = text(dice.pick(materialNames));
        m.name02 = specification(dice);
        // The cost runs from 10 to 20000 in steps of 10.
        const qint64 cost = dice.between(1, 2000) * 10;
        // The elements of a braced list are evaluated in order, so the draws inside this list
        // happen top to bottom. The B_CD for i = 42 is B-000042. KIN_02 marks the cost up by
        // 110–160% in integer arithmetic: a cost of 1230 at 125 gives 1537. E_DATE02 falls within
        // 2000 days after 2020-01-01.
        material.bind({{u"BL"_qs, m.bl},
                       {u"BM"_qs, m.bm},
                       {u"BS"_qs, m.bs},
                       {u"NAME01"_qs, m.name01},
                       {u"NAME02"_qs, m.name02},
                       {u"NAME03"_qs, dice.chance(20) ? db::Value(u"メーカー品"_qs) : db::Value()},
                       {u"B_CD"_qs, QStringLiteral("B-%1").arg(i, 6, 10, QLatin1Char('0'))},
                       {u"TANI"_qs, text(dice.pick(units))},
                       {u"KIN_01"_qs, double(cost)},
                       {u"KIN_02"_qs, double(cost * dice.between(110, 160) / 100)},
                       {u"KIN_06"_qs, double(cost * 2)},
                       {u"KU_KAMOKU"_qs, dice.between(1, 5)},
                       {u"S_CD"_qs, dice.between(1, 20)},
                       {u"KETA"_qs, dice.chance(80) ? db::Value(2) : db::Value()},
                       {u"E_DATE02"_qs, QDate(2020, 1, 1).addDays(dice.below(2000))},
                       {u"E_DATE04"_qs, db::Value()}});
        material.execute();
        out.materials.push_back(std::move(m));
    }

    db::Statement customer = estimate.prepare(
            u"insert into MAS_TOKUI (T_CD,CD_SITEN,T_KEY,T_NAME01,T_NAME02,T_NAME03,T_ZIP_CD,"
            "T_ADD_1,T_TEL,CD_TANTOU_1) values (:T_CD,1,:T_KEY,:T_NAME01,:T_NAME02,null,"
            ":T_ZIP_CD,:T_ADD_1,:T_TEL,:CD_TANTOU_1)"_qs);
    for (int i = 1; i <= count; ++i) {
        GeneratedCustomer c;
        c.code = i;
        // 60% of customers are people and the rest are companies. For a person, both name parts
        // are drawn from the surname table and only the family name's reading becomes the key.
        if (dice.chance(60)) {
            const Reading &family = dice.pick(surnames);
            const Reading &given = dice.pick(surnames);
            c.key = text(family.key);
            c.name01 = text(family.name) + u' ' + text(given.name);
        } else {
            const Reading &company = dice.pick(companies);
            c.key = text(company.key);
            // The company form is 株式会社 in 70% of cases, and otherwise 有限会社.
            const QString form = dice.chance(70) ? u"株式会社 "_qs : u"有限会社 "_qs;
            c.name01 = form + text(company.name) + text(dice.pick(trades));
        }
        // The area code is 3 to 99 after a leading 0, and the last group is zero-padded to four
        // digits, for example 045-1234-0007.
        c.tel = QStringLiteral("0%1-%2-%3")
                        .arg(dice.between(3, 99))
                        .arg(dice.between(100, 9999))
                        .arg(dice.between(0, 9999), 4, 10, QLatin1Char('0'));
        // CD_SITEN is fixed at 1 and T_NAME03 at null in the SQL, so only the bound fields vary.
        customer.bind({{u"T_CD"_qs, c.code},
                       {u"T_KEY"_qs, c.key},
                       {u"T_NAME01"_qs, c.name01},
                       {u"T_NAME02"_qs, dice.chance(30) ? db::Value(u"様邸"_qs) : db::Value()},
                       {u"T_ZIP_CD"_qs,
                        QStringLiteral("%1-%2")
                                .arg(dice.between(100, 999))
                                .arg(dice.between(0, 9999), 4, 10, QLatin1Char('0'))},
                       {u"T_ADD_1"_qs,
                        QString(text(dice.pick(places))
                                + QStringLiteral("%1-%2")
                                          .arg(dice.between(1, 9))
                                          .arg(dice.between(1, 30)))},
                       {u"T_TEL"_qs, c.tel},
                       {u"CD_TANTOU_1"_qs, dice.between(1, 10)}});
        customer.execute();
        out.customers.push_back(std::move(c));
    }
    return out;
}

} // namespace vela::bench
