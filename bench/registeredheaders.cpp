/*
 * Fills the estimate database with generated registered headers and lines, repeatable from a seed.
 * Header dates are drawn over the last ten years and sorted, so M_NO 1..count rises with the date.
 * Each header's job name, status and deletion flag are also kept in memory, so cases can count
 * what a listing should show. Lines are written client-side for the lowest-numbered header only
 * and then copied on the server to all the others.
 */
#include "registeredheaders.h"

#include "dice.h"

#include "db/transaction.h"
#include "schema/tablelayouts.h"

#include <QDateTime>

#include <algorithm>

namespace vela::bench {

namespace {

// How far back from today the generated estimate dates reach.
constexpr int yearsOfEstimates = 10;

// The buildings the office works on again and again; the first is the fragment the name
// search looks for, and no other word of these lists contains it.
const char16_t *const buildings[] = {
        u"青葉台ハイツ",     u"山田ビル",         u"グリーンコート",
        u"桜ヶ丘マンション", u"中央第一ビル",     u"みなと倉庫",
        u"ひまわり保育園",   u"東町公民館",       u"北斗工業 第二工場",
        u"駅前テナントビル", u"緑町アパート",     u"丸一商店",
        u"さくら歯科医院",   u"メゾン西原",       u"光が丘団地 3号棟",
        u"本町事務所",       u"リバーサイド荘",   u"第二富士ビル",
        u"かえで幼稚園",     u"港南物流センター", u"朝日台クリニック",
        u"新栄ハイム",       u"大和町集会所",     u"松風ビル",
        u"若葉寮",           u"ことぶき荘",       u"旭町店舗",
        u"南部ガレージ",     u"白樺山荘",         u"城北テラス",
};
// Private clients, whose job names read "<surname>様邸 <kind of work>".
const char16_t *const surnames[] = {u"田中",
                                    u"佐藤",
                                    u"鈴木",
                                    u"高橋",
                                    u"伊藤",
                                    u"渡辺",
                                    u"山本",
                                    u"中村",
                                    u"小林",
                                    u"加藤",
                                    u"吉田",
                                    u"松本"};
const char16_t *const kindsOfWork[] = {
        u"新築工事",
        u"外壁改修工事",
        u"屋根葺き替え工事",
        u"内装改修工事",
        u"耐震補強工事",
        u"防水改修工事",
        u"解体工事",
        u"外構工事",
        u"給排水設備改修工事",
        u"空調設備更新工事",
        u"店舗内装工事",
        u"増築工事",
        u"バリアフリー改修工事",
        u"塗装工事",
        u"水回りリフォーム工事",
};
// Companies carry a customer code, which goes into T_CD. Private clients have none and get 0
// there.
struct Customer
{
    int code;
    const char16_t *name;
};
const Customer companies[] = {
        {1, u"株式会社 山田不動産"},
        {2, u"有限会社 鈴木工務店"},
        {4, u"株式会社 みどり住宅"},
        {6, u"青葉建設 株式会社"},
        {7, u"医療法人 朝日会"},
        {8, u"社会福祉法人 ひかり会"},
        {9, u"港南運輸 株式会社"},
};
const char16_t *const places[] = {u"東京都新宿区",
                                  u"東京都世田谷区",
                                  u"神奈川県横浜市西区",
                                  u"神奈川県川崎市中原区",
                                  u"埼玉県さいたま市浦和区",
                                  u"千葉県千葉市中央区",
                                  u"東京都八王子市",
                                  u"神奈川県相模原市"};
struct Staff
{
    int code;
    const char16_t *name;
};
// Each staff member has the code stored in TANTOU_CD1 or TANTOU_CD2 and the name stored in NAME07
// or NAME08.
const Staff staff[] = {{1, u"山本 浩"}, {2, u"佐藤 健一"}, {3, u"高橋 美咲"}, {4, u"伊藤 誠"}};
const char16_t *const validity[] = {u"発行日より30日", u"発行日より60日", u"別途協議"};
const char16_t *const payments[]
        = {u"契約時30%、上棟時40%、完成時30%", u"月末締め 翌月末現金払い", u"完成後 一括払い"};
const char16_t *const periods[] = {u"契約後 約3ヶ月", u"着工より 約45日", u"着工より 約2週間"};

QString text(const char16_t *s)
{
    return QString::fromUtf16(s);
}

// Consumption tax at the date of the estimate, in hundredths of a percent.
qint64 rateOn(const QDate &date)
{
    // The value is used twice: tax = (amount − discount) × rate / 10000, and ZEI_RITU.
    return date < QDate(2019, 10, 1) ? 800 : 1000;
}

} // namespace

// Counts the generated headers the predicate accepts, checked against the in-memory copy rather
// than the database.
int RegisteredHeaders::count(const std::function<bool(const RegisteredHeader &)> &listed) const
{
    return int(std::count_if(headers.begin(), headers.end(), listed));
}

QString jobNameFragment()
{
    // The first three characters of the first building. Buildings are picked only for company
    // jobs, because private jobs use a surname instead.
    return text(buildings[0]).left(3);
}

RegisteredHeaders
generateRegisteredHeaders(db::Transaction &estimate, int count, quint32 seed, const QDate &today)
{
    Dice dice(seed);
    // The dates run from ten years back up to today. The span in days is the upper bound of the
    // offset drawn for each date.
    const QDate first = today.addYears(-yearsOfEstimates);
    const int days = int(first.daysTo(today));
    std::vector<QDate> dates(static_cast<size_t>(count));
    for (QDate &date : dates)
        date = first.addDays(dice.between(1, days));
    // Sorting before numbering gives header i the number i + 1 in date order. The order in which
    // the dates were drawn is discarded.
    std::sort(dates.begin(), dates.end());

    db::Statement insert = estimate.prepare(
            u"insert into DAT_MITUMORI_H (M_NO, T_CD, CD_SITEN, NAME01, NAME02, NAME03, NAME04, "
            "NAME07, NAME08, MEMO03, MEMO04, MEMO05, TANTOU_CD1, TANTOU_CD2, JU_BAN, KIN_01, "
            "KIN_02, KIN_03, KIN_04, KIN_05, ZEI_RITU, KU_TAX_K, MITU_KU, E_DATE01, E_DATE02, "
            "E_DATE03, E_DATE04, PC_NAME) values (:M_NO, :T_CD, :CD_SITEN, :NAME01, :NAME02, "
            ":NAME03, :NAME04, :NAME07, :NAME08, :MEMO03, :MEMO04, :MEMO05, :TANTOU_CD1, "
            ":TANTOU_CD2, :JU_BAN, :KIN_01, :KIN_02, :KIN_03, :KIN_04, :KIN_05, :ZEI_RITU, "
            ":KU_TAX_K, :MITU_KU, :E_DATE01, :E_DATE02, :E_DATE03, :E_DATE04, :PC_NAME)"_qs);
    RegisteredHeaders out;
    out.headers.reserve(dates.size());
    for (size_t i = 0; i < dates.size(); ++i) {
        RegisteredHeader h;
        h.number = qint64(i) + 1;
        h.estimateDate = dates[i];

        // Every value below comes from the same dice, in a fixed order of calls. Adding or
        // reordering a draw changes all later headers for the same seed.
        const bool privateClient = dice.chance(35);
        const QString surname = text(dice.pick(surnames));
        const Customer &company = dice.pick(companies);
        const QString building = privateClient ? surname + u"様邸" : text(dice.pick(buildings));
        h.jobName = building + u' ' + text(dice.pick(kindsOfWork));
        const QString customer
                = privateClient ? surname + u' ' + text(dice.pick(surnames)) : text(company.name);
        const QString place
                = text(dice.pick(places))
                  + QStringLiteral("%1-%2").arg(dice.between(1, 9)).arg(dice.between(1, 30));
        // Out of the 100 values below 100, the bands give 45 no status, 30 status 0, 15 status 1,
        // 6 status -1 and 4 status -2.
        const int roll = dice.below(100);
        if (roll < 45)
            h.status = std::nullopt; // registered before statuses were given
        else if (roll < 75)
            h.status = 0;
        else if (roll < 90)
            h.status = 1;
        else if (roll < 96)
            h.status = -1;
        else
            h.status = -2;
        h.deleted = dice.chance(1);

        // The amount is in thousands. For example, with a draw of 1234 the amount is 1,234,000.
        // When a discount is drawn it is amount % 100000 = 34,000. At a rate of 1000 the tax is
        // 1,200,000 × 1000 / 10000 = 120,000, and KIN_04 becomes 1,320,000.
        const qint64 amount = qint64(dice.between(300, 80000)) * 1000;
        const qint64 discount = dice.chance(40) ? amount % 100000 : 0;
        const qint64 rate = rateOn(h.estimateDate);
        const qint64 tax = (amount - discount) * rate / 10000;
        // The budget is 70 to 92 percent of the amount before discount.
        const qint64 budget = amount * dice.between(70, 92) / 100;
        const Staff &estimator = dice.pick(staff);
        const Staff &salesperson = dice.pick(staff);
        // The change date is clamped to today, so a recent estimate never gets a change date in
        // the future.
        const QDate changed = std::min(today, h.estimateDate.addDays(dice.between(0, 30)));
        // An order number (JU_BAN) is bound only for status 1 or -2: the year followed by the
        // number padded to six digits, e.g. number 42 ends in -000042. The deletion time,
        // E_DATE04, is set only for deleted headers, at 9:00 on the change date.
        insert.bind(
                {{u"M_NO"_qs, h.number},
                 {u"T_CD"_qs, privateClient ? 0 : company.code},
                 {u"CD_SITEN"_qs, dice.between(1, 2)},
                 {u"NAME01"_qs, customer},
                 {u"NAME02"_qs, h.jobName},
                 {u"NAME03"_qs, place},
                 {u"NAME04"_qs, text(dice.pick(periods))},
                 {u"NAME07"_qs, text(salesperson.name)},
                 {u"NAME08"_qs, text(estimator.name)},
                 {u"MEMO03"_qs, text(dice.pick(validity))},
                 {u"MEMO04"_qs, text(dice.pick(payments))},
                 {u"MEMO05"_qs,
                  dice.chance(30) ? db::Value(u"既存建物の解体は別途とします。"_qs) : db::Value()},
                 {u"TANTOU_CD1"_qs, salesperson.code},
                 {u"TANTOU_CD2"_qs, estimator.code},
                 {u"JU_BAN"_qs,
                  h.status == 1 || h.status == -2
                          ? db::Value(QStringLiteral("J%1-%2")
                                              .arg(h.estimateDate.year())
                                              .arg(h.number, 6, 10, QLatin1Char('0')))
                          : db::Value()},
                 {u"KIN_01"_qs, amount},
                 {u"KIN_02"_qs, discount},
                 {u"KIN_03"_qs, tax},
                 {u"KIN_04"_qs, amount - discount + tax},
                 {u"KIN_05"_qs, budget},
                 {u"ZEI_RITU"_qs, db::Numeric{rate, 2}},
                 {u"KU_TAX_K"_qs, -1},
                 {u"MITU_KU"_qs, h.status},
                 {u"E_DATE01"_qs, h.estimateDate},
                 {u"E_DATE02"_qs, changed},
                 {u"E_DATE03"_qs, h.estimateDate},
                 {u"E_DATE04"_qs,
                  h.deleted ? db::Value(QDateTime(changed, QTime(9, 0))) : db::Value()},
                 {u"PC_NAME"_qs,
                  QStringLiteral("PC-%1").arg(dice.between(1, 4), 2, 10, QLatin1Char('0'))}});
        insert.execute();
        out.headers.push_back(h);
    }
    // Restarts the sequence at count, which is also the highest M_NO inserted. With count 0 no
    // header is written, and the sequence restarts at 0.
    estimate.exec(u"ALTER SEQUENCE MITUMORI_H_ID RESTART WITH %1"_qs.arg(count));
    return out;
}

qint64 generateRegisteredLines(db::Transaction &estimate)
{
    // Without any header there is nothing to attach lines to. The function then inserts nothing
    // and returns 0.
    const std::optional<qint64> first
            = estimate.queryOne(u"select min(M_NO) as N from DAT_MITUMORI_H"_qs).int64(u"N"_qs);
    if (!first)
        return 0;
    const QStringList columns = {u"M_NO"_qs,
                                 u"CNT"_qs,
                                 u"L_KUBUN"_qs,
                                 u"M_KUBUN"_qs,
                                 u"S_KUBUN"_qs,
                                 u"NAME01"_qs,
                                 u"NAME02"_qs,
                                 u"TAN"_qs,
                                 u"M_KAZU"_qs,
                                 u"J_KAZU"_qs,
                                 u"KIN_01"_qs,
                                 u"KIN_02"_qs,
                                 u"KIN_03"_qs,
                                 u"KIN_04"_qs,
                                 u"KAMOKU"_qs,
                                 u"S_CD"_qs};
    db::Statement insert = estimate.prepare(schema::insertStatement(u"DAT_MITUMORI_M"_qs, columns));
    const char16_t *const workTypes[] = {u"仮設工事", u"外壁改修工事", u"諸経費"};
    const char16_t *const items[] = {u"枠組足場", u"高圧洗浄", u"シーリング打替え", u"外壁塗装"};
    const char16_t *const parts[] = {u"単管", u"クランプ", u"ジャッキベース"};
    int cnt = 0;
    // CNT increases across all template lines, so they are numbered 1 to 33 in insertion order.
    // clearBindings keeps a column left out of one call from inheriting the previous line's value.
    const auto line = [&](int l, int m, int s, const char16_t *name, db::Params values) {
        insert.clearBindings();
        insert.bind({{u"M_NO"_qs, *first},
                     {u"CNT"_qs, ++cnt},
                     {u"L_KUBUN"_qs, l},
                     {u"M_KUBUN"_qs, m},
                     {u"S_KUBUN"_qs, s},
                     {u"NAME01"_qs, QString::fromUtf16(name)}});
        insert.bind(values).execute();
    };
    // Each of the 3 work types gets a heading line, 4 items, and 3 parts under each of the first
    // two items: 1 + 4 + 6 = 11 lines. That makes 33 in total.
    for (int l = 1; l <= 3; ++l) {
        line(l, 0, 0, workTypes[l - 1], {{u"KAMOKU"_qs, 9999}, {u"KIN_03"_qs, qint64(l) * 120000}});
        for (int m = 1; m <= 4; ++m) {
            line(l,
                 m,
                 0,
                 items[m - 1],
                 {{u"NAME02"_qs, u"W600 外周"_qs},
                  {u"TAN"_qs, u"㎡"_qs},
                  {u"M_KAZU"_qs, db::Numeric{123456 * m, 4}},
                  {u"J_KAZU"_qs, db::Numeric{120001 * m, 4}},
                  {u"KIN_01"_qs, 1200 + m},
                  {u"KIN_02"_qs, 1500 + m},
                  {u"KIN_03"_qs, (1200 + m) * 12 * m},
                  {u"KIN_04"_qs, (1500 + m) * 12 * m}});
            // The m <= 2 test sits in the loop condition, so items 3 and 4 get no part lines.
            for (int s = 1; m <= 2 && s <= 3; ++s)
                line(l,
                     m,
                     s,
                     parts[s - 1],
                     {{u"TAN"_qs, u"本"_qs},
                      {u"M_KAZU"_qs, db::Numeric{100000 * s, 4}},
                      {u"KIN_02"_qs, 350 + s},
                      {u"KIN_04"_qs, (350 + s) * 10 * s},
                      {u"S_CD"_qs, 12}});
        }
    }
    // Every other estimate gets the same lines, each with its own number in the name and the
    // amount, copied on the server: a line sent by the client per row would time the network
    // for a fixture no case measures.
    estimate.exec(
            u"insert into DAT_MITUMORI_M select "_qs
                    + schema::lineColumnsSelected({{u"M_NO"_qs, u"h.M_NO"_qs},
                                                   {u"NAME02"_qs, u"t.NAME02 || ' ' || h.M_NO"_qs},
                                                   {u"KIN_03"_qs, u"t.KIN_03 + h.M_NO"_qs}},
                                                  u"t."_qs)
                    + u" from DAT_MITUMORI_H h join DAT_MITUMORI_M t on t.M_NO = :FIRST "
                      "where h.M_NO <> :FIRST"_qs,
            {{u"FIRST"_qs, *first}});
    // Counts the whole table. If it was empty before, 1000 headers yield 33 × 1000 = 33,000 lines.
    return estimate.queryOne(u"select count(*) as N from DAT_MITUMORI_M"_qs)
            .int64(u"N"_qs)
            .value_or(0);
}

} // namespace vela::bench
