/*
 * Fills an empty estimate database with sample masters, past order and purchase prices, and three
 * registered estimates, all in one transaction. loadDemoData checks that MAS_KOUSYU_01 is empty,
 * then calls insertMasters, insertPastPrices and insertEstimate three times in that order before
 * committing. The order matters: insertEstimate reads customer names from MAS_TOKUI and each
 * material's BS_KUBUN from MAS_BUZAI, both written by insertMasters. The in-memory workTypes() and
 * materials() tables drive both the master rows and the estimate lines, so the two stay
 * consistent.
 */
#include "demodata.h"

#include "db/connection.h"
#include "db/transaction.h"

#include <QDate>

#include <map>
#include <tuple>
#include <vector>

namespace vela::schema {

namespace {

using db::Numeric;
using db::Statement;
using db::Transaction;

// Every SQL text, parameter name and text value in this file passes through here to become a
// QString read as UTF-8.
QString s(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// One price-list entry. workType and subType are its BL and BM codes, cost and price are whole yen
// per unit, account is its KAMOKU, and supplier is a MAS_SIIRE code where 0 means none and is
// written as null.
struct Material
{
    int workType;
    int subType;
    const char *name;
    const char *spec;
    const char *unit;
    int cost;
    int price;
    int account;
    int supplier;
};

// work type → (name, sub types)
struct WorkType
{
    int code;
    const char *name;
    std::vector<const char *> subTypes;
};

const std::vector<WorkType> &workTypes()
{
    static const std::vector<WorkType> types = {
            {1, "仮設工事", {"共通仮設", "直接仮設"}},
            {2, "基礎工事", {"土工事", "コンクリート工事"}},
            {3, "木工事", {"構造材", "造作材"}},
            {4, "屋根工事", {"屋根葺き", "雨樋"}},
            {5, "内装工事", {"床仕上げ", "壁・天井仕上げ"}},
            {6, "電気設備工事", {"配線", "器具"}},
            {7, "給排水設備工事", {"給水", "排水"}},
            {8, "諸経費", {"現場管理費", "一般管理費"}},
    };
    return types;
}

const std::vector<Material> &materials()
{
    // The demo estimates in loadDemoData pick entries by index (0 to 27), so new entries belong at
    // the end; inserting above them would shift those estimates' lines.
    static const std::vector<Material> list = {
            {1, 1, "仮設電気", "工事期間中", "式", 30000, 45000, 4, 1},
            {1, 1, "仮設トイレ", "水洗式", "月", 12000, 18000, 4, 1},
            {1, 2, "外部足場", "くさび緊結式", "㎡", 800, 1200, 3, 1},
            {1, 2, "養生シート", "防炎", "㎡", 150, 250, 1, 1},
            {2, 1, "根切り", "機械掘削", "m3", 2500, 3800, 3, 2},
            {2, 1, "残土処分", "場外搬出", "m3", 4000, 5500, 3, 2},
            {2, 2, "生コンクリート", "Fc24 S15", "m3", 16000, 19500, 1, 2},
            {2, 2, "鉄筋", "D13 SD295A", "t", 98000, 125000, 1, 2},
            {2, 2, "型枠", "基礎", "㎡", 3200, 4500, 3, 2},
            {3, 1, "土台", "桧 120×120", "本", 6800, 8900, 1, 3},
            {3, 1, "柱", "杉 105×105", "本", 3900, 5200, 1, 3},
            {3, 1, "梁", "米松 120×240", "本", 14500, 18800, 1, 3},
            {3, 2, "大工手間", "造作", "人工", 22000, 28000, 2, 3},
            {3, 2, "巾木", "集成材", "m", 650, 980, 1, 3},
            {4, 1, "ガルバリウム鋼板", "立平葺き", "㎡", 5200, 7400, 1, 4},
            {4, 1, "ルーフィング", "改質アスファルト", "㎡", 600, 950, 1, 4},
            {4, 2, "軒樋", "半丸 105", "m", 1800, 2600, 1, 4},
            {5, 1, "フローリング", "複合 12mm", "㎡", 4800, 6900, 1, 5},
            {5, 1, "クッションフロア", "1.8mm", "㎡", 1900, 2800, 1, 5},
            {5, 2, "石膏ボード", "12.5mm", "枚", 620, 980, 1, 5},
            {5, 2, "ビニルクロス", "量産品", "㎡", 750, 1150, 3, 5},
            {6, 1, "VVFケーブル", "2.0-3C", "m", 180, 290, 1, 5},
            {6, 2, "LEDダウンライト", "φ100", "台", 4200, 6500, 1, 5},
            {6, 2, "コンセント", "2口 接地付", "個", 900, 1500, 1, 5},
            {7, 1, "架橋ポリエチレン管", "13A", "m", 520, 850, 1, 5},
            {7, 2, "塩ビ管", "VU75", "m", 880, 1300, 1, 5},
            {8, 1, "現場管理費", "", "式", 0, 150000, 5, 0},
            {8, 2, "一般管理費", "", "式", 0, 100000, 5, 0},
            // The rest of the office's price list: enough that each picker page has a choice.
            {1, 1, "仮設水道", "工事期間中", "式", 25000, 38000, 4, 1},
            {1, 1, "現場事務所", "ユニットハウス 2坪", "月", 28000, 42000, 4, 1},
            {1, 1, "工事看板", "", "式", 8000, 15000, 4, 1},
            {1, 2, "内部足場", "脚立足場", "㎡", 450, 700, 3, 1},
            {1, 2, "防音パネル", "", "㎡", 900, 1400, 3, 1},
            {1, 2, "クリーニング", "竣工時", "㎡", 250, 400, 3, 1},
            {2, 1, "遣り方", "", "式", 35000, 50000, 3, 2},
            {2, 1, "砕石敷き", "RC-40 t=100", "㎡", 900, 1300, 3, 2},
            {2, 1, "防湿シート", "t=0.15", "㎡", 150, 250, 1, 2},
            {2, 2, "捨てコンクリート", "t=50", "㎡", 1200, 1800, 3, 2},
            {2, 2, "アンカーボルト", "M12 L=400", "本", 350, 600, 1, 2},
            {2, 2, "ベタ基礎", "一式", "㎡", 14000, 19000, 3, 2},
            {3, 1, "大引", "桧 90×90", "本", 2900, 3900, 1, 3},
            {3, 1, "根太", "杉 45×60", "本", 600, 900, 1, 3},
            {3, 1, "間柱", "杉 30×105", "本", 520, 800, 1, 3},
            {3, 1, "構造用合板", "t=12 910×1820", "枚", 1750, 2600, 1, 3},
            {3, 1, "筋かい", "杉 45×90", "本", 900, 1300, 1, 3},
            {3, 1, "ホールダウン金物", "HD-B15", "個", 1800, 2800, 1, 3},
            {3, 2, "窓枠", "集成材 W=140", "m", 1900, 2900, 1, 3},
            {3, 2, "廻り縁", "集成材", "m", 480, 750, 1, 3},
            {3, 2, "階段", "箱型 ストレート", "式", 150000, 210000, 1, 3},
            {3, 2, "造作棚", "", "式", 30000, 45000, 2, 3},
            {4, 1, "化粧スレート", "コロニアル", "㎡", 3600, 5200, 1, 4},
            {4, 1, "棟板金", "ガルバリウム", "m", 2200, 3300, 1, 4},
            {4, 1, "野地板", "構造用合板 t=12", "㎡", 1300, 1900, 1, 4},
            {4, 2, "竪樋", "丸 φ60", "m", 1500, 2200, 1, 4},
            {4, 2, "集水器", "", "個", 3200, 4800, 1, 4},
            {5, 1, "畳", "置き畳", "枚", 9000, 13000, 1, 5},
            {5, 1, "タイルカーペット", "500角", "㎡", 3300, 4800, 1, 5},
            {5, 1, "フロアタイル", "2.5mm", "㎡", 3000, 4400, 1, 5},
            {5, 2, "強化石膏ボード", "15mm", "枚", 950, 1450, 1, 5},
            {5, 2, "ケイカル板", "6mm", "枚", 1300, 1950, 1, 5},
            {5, 2, "グラスウール", "16K 100mm", "㎡", 800, 1200, 1, 5},
            {5, 2, "塗装 壁", "AEP 2回塗", "㎡", 1100, 1700, 3, 5},
            {6, 1, "CD管", "φ16", "m", 150, 260, 1, 5},
            {6, 1, "分電盤", "主幹50A 16回路", "面", 42000, 62000, 1, 5},
            {6, 1, "電気工事手間", "", "人工", 24000, 32000, 2, 5},
            {6, 2, "スイッチ", "片切 ほたる", "個", 700, 1200, 1, 5},
            {6, 2, "シーリングライト", "LED 8畳", "台", 9000, 14000, 1, 5},
            {6, 2, "換気扇", "パイプファン φ100", "台", 6500, 9800, 1, 5},
            {7, 1, "給湯器", "エコジョーズ 24号", "台", 150000, 210000, 1, 5},
            {7, 1, "水栓", "シングルレバー混合栓", "個", 18000, 27000, 1, 5},
            {7, 2, "排水桝", "塩ビ φ150", "個", 9000, 14000, 1, 5},
            {7, 2, "便器", "節水型 温水洗浄便座付", "台", 110000, 158000, 1, 5},
            {7, 2, "ユニットバス", "1616サイズ", "式", 520000, 720000, 1, 5},
            {8, 1, "法定福利費", "", "式", 0, 80000, 5, 0},
            {8, 2, "確認申請費", "", "式", 0, 120000, 5, 0},
    };
    return list;
}

// Finishing sets (仕上) by part: the components of one ㎡ of a floor, wall or ceiling finish with
// their factors (board, paint or sheet, labour). Each set's cost and price are the sums of its
// components' amounts per ㎡, truncated to whole yen like every line amount.
struct FinishingComponent
{
    const char *name;
    const char *spec;
    const char *unit;
    // For example, 10500 is 1.05 units per ㎡ of the set, and 800 is 0.08.
    int factor; // ten-thousandths per ㎡ of the set
    int cost;
    int price;
    int account;
};

struct FinishingSet
{
    int part;
    const char *name;
    const char *spec;
    std::vector<FinishingComponent> components;
};

// Writes the three parts (BUI 1 to 3), then for each set its component rows in MAS_SIAGE02,
// followed by one head row in MAS_SIAGE01.
void seedFinishingSets(Transaction &tx)
{
    tx.exec(s("INSERT INTO MAS_BUI (BUI,NAME_01,CNT) VALUES (1,'床',1)"));
    tx.exec(s("INSERT INTO MAS_BUI (BUI,NAME_01,CNT) VALUES (2,'壁',2)"));
    tx.exec(s("INSERT INTO MAS_BUI (BUI,NAME_01,CNT) VALUES (3,'天井',3)"));
    const std::vector<FinishingSet> sets = {
            {1,
             "フローリング張り",
             "下地合板共",
             {{"構造用合板", "t=12", "㎡", 10500, 960, 1430, 1},
              {"フローリング", "複合 12mm", "㎡", 10500, 4800, 6900, 1},
              {"大工手間", "床張り", "人工", 800, 22000, 28000, 2}}},
            {1,
             "クッションフロア張り",
             "1.8mm",
             {{"クッションフロア", "1.8mm", "㎡", 11000, 1900, 2800, 1},
              {"接着剤", "CF用", "㎡", 10000, 120, 200, 1},
              {"内装工", "床", "人工", 500, 20000, 26000, 2}}},
            {2,
             "クロス張り",
             "石膏ボード下地共",
             {{"石膏ボード", "12.5mm", "枚", 6000, 620, 980, 1},
              {"ビニルクロス", "量産品", "㎡", 11000, 750, 1150, 1},
              {"内装工", "ボード・クロス", "人工", 600, 20000, 26000, 2}}},
            {2,
             "EP塗装",
             "石膏ボード下地共",
             {{"石膏ボード", "12.5mm", "枚", 6000, 620, 980, 1},
              {"パテ処理", "全面", "㎡", 10000, 350, 550, 1},
              {"EP塗料", "2回塗", "㎡", 10000, 420, 650, 1},
              {"塗装工", "", "人工", 500, 21000, 27000, 2}}},
            {3,
             "岩綿吸音板張り",
             "石膏ボード下地共",
             {{"石膏ボード", "9.5mm", "枚", 6000, 520, 820, 1},
              {"岩綿吸音板", "t=12", "㎡", 10500, 1100, 1650, 1},
              {"内装工", "天井", "人工", 800, 20000, 26000, 2}}},
            {3,
             "クロス張り",
             "石膏ボード下地共",
             {{"石膏ボード", "9.5mm", "枚", 6000, 520, 820, 1},
              {"ビニルクロス", "量産品", "㎡", 11000, 750, 1150, 1},
              {"内装工", "天井クロス", "人工", 700, 20000, 26000, 2}}},
    };
    // The head's CNT is bound from :BANGOU as well, so a set's CNT equals its number within its
    // part. Its unit is always ㎡.
    Statement head = tx.prepare(
            s("INSERT INTO MAS_SIAGE01 (CNT,BUI,BANGOU,NAME_01,NAME_02,KIN_01,KIN_02,TAN) "
              "VALUES (:BANGOU,:BUI,:BANGOU,:NAME_01,:NAME_02,:KIN_01,:KIN_02,'㎡')"));
    Statement part = tx.prepare(
            s("INSERT INTO MAS_SIAGE02 (CNT,BUI,BANGOU,KAMOKU,NAME_01,NAME_02,TAN_SUU,TAN,"
              "KIN_01,KIN_02,KIN_03,KIN_04) VALUES (:CNT,:BUI,:BANGOU,:KAMOKU,:NAME_01,:NAME_02,"
              ":TAN_SUU,:TAN,:KIN_01,:KIN_02,:KIN_03,:KIN_04)"));
    // Counts the sets per part: the two floor sets get BANGOU 1 and 2, and the wall sets start
    // again at 1.
    std::map<int, int> numbers;
    for (const FinishingSet &set : sets) {
        const int bangou = ++numbers[set.part];
        qint64 cost = 0;
        qint64 price = 0;
        int cnt = 0;
        for (const FinishingComponent &c : set.components) {
            // Integer division truncates to whole yen. For example, 10500 × 960 / 10000 = 1008,
            // and 10500 × 1430 / 10000 = 1501 (from 1501.5). Adding the flooring (5040) and the
            // labour (800 × 22000 / 10000 = 1760) gives the first set a cost of 7808.
            const qint64 budget = qint64(c.factor) * c.cost / 10000;
            const qint64 estimate = qint64(c.factor) * c.price / 10000;
            cost += budget;
            price += estimate;
            const QString spec = s(c.spec);
            // CNT numbers the components 1, 2, … within each set. TAN_SUU carries the factor as a
            // decimal, and KIN_03 and KIN_04 carry the truncated amounts that are summed into the
            // head.
            part.bind({{s("CNT"), ++cnt},
                       {s("BUI"), set.part},
                       {s("BANGOU"), bangou},
                       {s("KAMOKU"), c.account},
                       {s("NAME_01"), s(c.name)},
                       {s("NAME_02"), spec.isEmpty() ? db::Value() : db::Value(spec)},
                       {s("TAN_SUU"), double(c.factor) / 10000},
                       {s("TAN"), s(c.unit)},
                       {s("KIN_01"), double(c.cost)},
                       {s("KIN_02"), double(c.price)},
                       {s("KIN_03"), double(budget)},
                       {s("KIN_04"), double(estimate)}});
            part.execute();
        }
        // The head comes after its components because its KIN_01 and KIN_02 are the totals of
        // their amounts.
        head.bind({{s("BUI"), set.part},
                   {s("BANGOU"), bangou},
                   {s("NAME_01"), s(set.name)},
                   {s("NAME_02"), s(set.spec)},
                   {s("KIN_01"), double(cost)},
                   {s("KIN_02"), double(price)}});
        head.execute();
    }
}

// Writes every master table in one pass: work types and sub types, materials, customers, suppliers
// and their work-type links, staff, postal codes, branches, cover phrases, and last the finishing
// sets.
void insertMasters(Transaction &tx, const QString &userName)
{
    Statement wt = tx.prepare(s("INSERT INTO MAS_KOUSYU_01 (CNT,BL_KUBUN,NAME01) "
                                "VALUES (:CNT,:BL_KUBUN,:NAME01)"));
    Statement st = tx.prepare(s("INSERT INTO MAS_KOUSYU_02 (CNT,BL_KUBUN,BM_KUBUN,NAME01) "
                                "VALUES (:CNT,:BL_KUBUN,:BM_KUBUN,:NAME01)"));
    for (const WorkType &w : workTypes()) {
        // CNT and BL_KUBUN both take the work type's code.
        wt.bind({{s("CNT"), w.code}, {s("BL_KUBUN"), w.code}, {s("NAME01"), s(w.name)}});
        wt.execute();
        for (size_t i = 0; i < w.subTypes.size(); ++i) {
            // Sub types are numbered 1, 2, … within each work type, in CNT and in BM_KUBUN alike.
            st.bind({{s("CNT"), int(i) + 1},
                     {s("BL_KUBUN"), w.code},
                     {s("BM_KUBUN"), int(i) + 1},
                     {s("NAME01"), s(w.subTypes[i])}});
            st.execute();
        }
    }

    // BS_KUBUN comes from the BUZAI_ID generator, so each material gets the next generator value.
    // insertEstimate later finds that value again by the material's name.
    Statement material = tx.prepare(
            s("INSERT INTO MAS_BUZAI (BL_kubun,BM_kubun,BS_KUBUN,NAME01,NAME02,KETA,TANI,"
              "KU_KAMOKU,KIN_01,KIN_02,KIN_06,NAME03,e_date02,PC_NAME,B_CD,S_CD) "
              "VALUES (:BL,:BM,GEN_ID(BUZAI_ID,1),:NAME01,:NAME02,0,:TANI,:KAMOKU,:KIN_01,"
              ":KIN_02,0,null,:E_DATE02,'DEMO',:B_CD,:S_CD)"));
    // Incremented before use, so the B_CD codes run B-1001, B-1002, … in list order.
    int article = 1000;
    for (const Material &m : materials()) {
        material.bind({{s("BL"), m.workType},
                       {s("BM"), m.subType},
                       {s("NAME01"), s(m.name)},
                       {s("NAME02"), *m.spec ? db::Value(s(m.spec)) : db::Value()},
                       {s("TANI"), s(m.unit)},
                       {s("KAMOKU"), m.account},
                       {s("KIN_01"), double(m.cost)},
                       {s("KIN_02"), double(m.price)},
                       {s("E_DATE02"), QDate(2026, 4, 1)},
                       {s("B_CD"), QStringLiteral("B-%1").arg(++article)},
                       {s("S_CD"), m.supplier > 0 ? db::Value(m.supplier) : db::Value()}});
        material.execute();
    }

    // Every customer is filed under branch 1 with staff code 1.
    Statement customer
            = tx.prepare(s("INSERT INTO MAS_TOKUI (T_CD,CD_SITEN,T_KEY,T_NAME01,T_NAME02,T_NAME03,"
                           "T_ZIP_CD,T_ADD_1,T_TEL,CD_TANTOU_1) VALUES (:T_CD,1,:T_KEY,:T_NAME01,"
                           ":T_NAME02,:T_NAME03,:T_ZIP_CD,:T_ADD_1,:T_TEL,1)"));
    const std::vector<std::vector<const char *>> customers = {
            {"ﾔﾏﾀﾞ",
             "株式会社 山田不動産",
             "",
             "",
             "160-0022",
             "東京都新宿区新宿3-1-1",
             "03-1111-2222"},
            {"ｽｽﾞｷ",
             "有限会社 鈴木工務店",
             "",
             "鈴木工務店",
             "330-0063",
             "埼玉県さいたま市浦和区高砂2-5",
             "048-333-4444"},
            {"ﾀﾅｶ", "田中 一郎", "", "", "220-0011", "神奈川県横浜市西区高島1-2", "045-555-6666"},
            {"ﾐﾄﾞﾘ",
             "株式会社 みどり住宅",
             "横浜支店",
             "",
             "231-0023",
             "神奈川県横浜市中区山下町10",
             "045-777-8888"},
            {"ｻﾄｳ", "佐藤 花子", "", "", "260-0013", "千葉県千葉市中央区中央4-3", "043-999-0000"},
            {"ｱｵﾊﾞ",
             "青葉建設 株式会社",
             "",
             "青葉建設",
             "227-0062",
             "神奈川県横浜市青葉区青葉台1-6",
             "045-981-1234"},
            {"ﾀｶﾊｼ", "高橋 誠", "", "", "158-0094", "東京都世田谷区玉川2-21", "03-3700-5678"},
            {"ﾋｶﾘ",
             "社会福祉法人 ひかり会",
             "ひかり保育園",
             "",
             "210-0005",
             "神奈川県川崎市川崎区東田町8",
             "044-222-3344"},
            {"ﾅｶﾑﾗ",
             "中村 真理子",
             "",
             "",
             "330-0846",
             "埼玉県さいたま市大宮区大門町2-1",
             "048-641-9012"},
            {"ﾐﾅﾄ",
             "港南運輸 株式会社",
             "本社",
             "",
             "108-0075",
             "東京都港区港南2-16",
             "03-5460-1111"},
            {"ｲﾄｳ", "伊藤 健太", "", "", "260-0028", "千葉県千葉市中央区新町18", "043-204-7788"},
            {"ｻｸﾗ",
             "株式会社 さくら不動産",
             "",
             "さくら不動産",
             "160-0023",
             "東京都新宿区西新宿6-5",
             "03-3345-2468"},
            {"ﾜﾀﾅﾍﾞ",
             "渡辺 美香",
             "",
             "",
             "231-0062",
             "神奈川県横浜市中区桜木町1-1",
             "045-201-3579"},
            {"ｱｻﾋ",
             "医療法人 朝日会",
             "朝日台クリニック",
             "",
             "192-0083",
             "東京都八王子市旭町9-1",
             "042-626-1234"},
            {"ﾔﾏﾓﾄ",
             "山本 修",
             "",
             "",
             "252-0231",
             "神奈川県相模原市中央区相模原3-8",
             "042-752-4321"},
            {"ﾀﾞｲﾜ",
             "有限会社 大和ハウジング",
             "",
             "",
             "231-0023",
             "神奈川県横浜市中区山下町2",
             "045-662-1212"},
            {"ｺﾊﾞﾔｼ",
             "小林 正人",
             "",
             "",
             "338-0001",
             "埼玉県さいたま市中央区上落合5-17",
             "048-855-6060"},
            {"ﾌｼﾞ",
             "富士商事 株式会社",
             "",
             "富士商事",
             "101-0021",
             "東京都千代田区外神田4-14",
             "03-3251-1234"},
            {"ﾏﾂﾓﾄ", "松本 由美", "", "", "273-0005", "千葉県船橋市本町1-3", "047-424-5555"},
            {"ｷﾑﾗ",
             "木村 大輔",
             "",
             "",
             "211-0004",
             "神奈川県川崎市中原区新丸子東3",
             "044-411-2345"},
    };
    // Customer codes run from 1 to 20 in list order. loadDemoData's estimates refer to customers
    // by these numbers.
    int code = 0;
    for (const auto &c : customers) {
        customer.bind({{s("T_CD"), ++code},
                       {s("T_KEY"), s(c[0])},
                       {s("T_NAME01"), s(c[1])},
                       {s("T_NAME02"), *c[2] ? db::Value(s(c[2])) : db::Value()},
                       {s("T_NAME03"), *c[3] ? db::Value(s(c[3])) : db::Value()},
                       {s("T_ZIP_CD"), s(c[4])},
                       {s("T_ADD_1"), s(c[5])},
                       {s("T_TEL"), s(c[6])}});
        customer.execute();
    }

    Statement supplier = tx.prepare(
            s("INSERT INTO MAS_SIIRE (T_CD,CD_SITEN,T_KEY,T_NAME01,T_NAME03,T_TEL,T_FAX,"
              "KU_KOUSYU) VALUES (:T_CD,1,:T_KEY,:T_NAME01,:T_NAME03,:T_TEL,:T_FAX,:KU_KOUSYU)"));
    // The work type each is filed under (KU_KOUSYU = large × 100 + middle); 0 for none.
    const std::vector<std::pair<std::vector<const char *>, int>> suppliers = {
            {{"ｱｼﾊﾞ", "株式会社 東和足場", "東和足場", "03-1234-0001"}, 102},
            {{"ｷｿ", "株式会社 北辰基礎", "北辰基礎", "03-1234-0002"}, 202},
            {{"ﾓｸｻﾞｲ", "有限会社 杉本木材", "杉本木材", "03-1234-0003"}, 301},
            {{"ﾔﾈ", "株式会社 青空板金", "青空板金", "03-1234-0004"}, 401},
            {{"ｾﾂﾋﾞ", "株式会社 中央設備", "中央設備", "03-1234-0005"}, 701},
            {{"ﾃﾞﾝｷ", "有限会社 光電気商会", "", "03-1234-0006"}, 601},
            {{"ﾅｲｿｳ", "株式会社 内装プロ", "内装プロ", "03-1234-0007"}, 502},
            {{"ﾄｿｳ", "丸山塗装 株式会社", "丸山塗装", "03-1234-0008"}, 0},
            {{"ｶﾞｲｺｳ", "有限会社 緑化エクステリア", "", "03-1234-0009"}, 0},
            {{"ｻﾝｷﾞｮｳ", "株式会社 三協建材", "三協建材", "03-1234-0010"}, 0},
            {{"ｻｶﾝ", "左官工業 株式会社", "左官工業", "03-1234-0011"}, 0},
            {{"ｻｯｼ", "株式会社 東京サッシ", "東京サッシ", "03-1234-0012"}, 0},
    };
    code = 0;
    // Supplier codes run from 1 to 12 in list order. insertPastPrices draws codes 1 to 12 for
    // materials that have no supplier, so this list has to keep at least twelve entries.
    for (const auto &[c, kousyu] : suppliers) {
        ++code;
        supplier.bind({{s("T_CD"), code},
                       {s("T_KEY"), s(c[0])},
                       {s("T_NAME01"), s(c[1])},
                       {s("T_NAME03"), *c[2] ? db::Value(s(c[2])) : db::Value()},
                       {s("T_TEL"), s(c[3])},
                       {s("T_FAX"), QString(s(c[3]).chopped(1) + u'9')},
                       {s("KU_KOUSYU"), kousyu > 0 ? db::Value(kousyu) : db::Value()}});
        supplier.execute();
    }
    // Order lines of some work types, so that a work type lists the suppliers who took them.
    for (const auto &[job, supplierCode, kousyu] :
         std::vector<std::tuple<const char *, int, int>>{{"2025-031", 8, 502},
                                                         {"2025-031", 7, 502},
                                                         {"2025-044", 8, 502},
                                                         {"2025-052", 3, 302},
                                                         {"2025-052", 10, 301}})
        tx.exec(s("INSERT INTO DAT_JIKKOU (K_NO,T_CD_2,KOUSYU) VALUES (:K_NO,:T_CD_2,:KOUSYU)"),
                {{s("K_NO"), s(job)}, {s("T_CD_2"), supplierCode}, {s("KOUSYU"), kousyu}});

    // CD_SORT repeats :CD, and KU_S is 1 for every staff member.
    Statement staff = tx.prepare(s("INSERT INTO MAS_SYAIN (CD,CD_SITEN,CD_SORT,CD_KEY,NAME,"
                                   "KU_E,KU_S) VALUES (:CD,:CD_SITEN,:CD,:CD_KEY,:NAME,:KU_E,1)"));
    // Readings in half-width katakana; the first is this workstation's user.
    const std::vector<std::pair<QString, QString>> staffNames = {{userName.left(20), s("ﾕｰｻﾞｰ")},
                                                                 {s("佐藤 健一"), s("ｻﾄｳ")},
                                                                 {s("高橋 美咲"), s("ﾀｶﾊｼ")},
                                                                 {s("伊藤 誠"), s("ｲﾄｳ")}};
    for (int i = 0; i < int(staffNames.size()); ++i) {
        // Codes run from 1 to 4. The first two staff belong to branch 1 and the others to branch
        // 2; KU_E is 1 for the second and fourth and null for the rest.
        staff.bind({{s("CD"), i + 1},
                    {s("CD_SITEN"), i < 2 ? 1 : 2},
                    {s("CD_KEY"), staffNames[size_t(i)].second},
                    {s("NAME"), staffNames[size_t(i)].first},
                    {s("KU_E"), i == 1 || i == 3 ? db::Value(1) : db::Value()}});
        staff.execute();
    }

    // A few entries of the postal-code dictionary around the office; the whole of Japan comes
    // with 郵便番号データー取込.
    Statement zip = tx.prepare(s("INSERT INTO LOOK_ZIP (ZIP_CD,KEN_NAME,TIKU_NAME1,TIKU_NAME2,"
                                 "TI_MEI,YOMI,TIKU_CD) VALUES (:ZIP,:KEN,:CITY,:TOWN,:ADDRESS,"
                                 ":YOMI,:AREA)"));
    const std::vector<std::vector<const char *>> zips = {
            {"1600022", "東京都", "新宿区", "新宿", "ﾄｳｷｮｳﾄｼﾝｼﾞｭｸｸｼﾝｼﾞｭｸ", "13104"},
            {"1600023", "東京都", "新宿区", "西新宿", "ﾄｳｷｮｳﾄｼﾝｼﾞｭｸｸﾆｼｼﾝｼﾞｭｸ", "13104"},
            {"1600021", "東京都", "新宿区", "歌舞伎町", "ﾄｳｷｮｳﾄｼﾝｼﾞｭｸｸｶﾌﾞｷﾁｮｳ", "13104"},
            {"1580094", "東京都", "世田谷区", "玉川", "ﾄｳｷｮｳﾄｾﾀｶﾞﾔｸﾀﾏｶﾞﾜ", "13112"},
            {"2200011", "神奈川県", "横浜市西区", "高島", "ｶﾅｶﾞﾜｹﾝﾖｺﾊﾏｼﾆｼｸﾀｶｼﾏ", "14103"},
            {"2200012", "神奈川県", "横浜市西区", "みなとみらい", "ｶﾅｶﾞﾜｹﾝﾖｺﾊﾏｼﾆｼｸﾐﾅﾄﾐﾗｲ", "14103"},
            {"2310023", "神奈川県", "横浜市中区", "山下町", "ｶﾅｶﾞﾜｹﾝﾖｺﾊﾏｼﾅｶｸﾔﾏｼﾀﾁｮｳ", "14104"},
            {"2600013", "千葉県", "千葉市中央区", "中央", "ﾁﾊﾞｹﾝﾁﾊﾞｼﾁｭｳｵｳｸﾁｭｳｵｳ", "12101"},
            {"3300063", "埼玉県", "さいたま市浦和区", "高砂", "ｻｲﾀﾏｹﾝｻｲﾀﾏｼｳﾗﾜｸﾀｶｻｺﾞ", "11107"},
    };
    for (const auto &z : zips) {
        zip.bind({{s("ZIP"), s(z[0])},
                  {s("KEN"), s(z[1])},
                  {s("CITY"), s(z[2])},
                  {s("TOWN"), s(z[3])},
                  {s("ADDRESS"), QString(s(z[1]) + s(z[2]) + s(z[3]))},
                  {s("YOMI"), s(z[4])},
                  {s("AREA"), s(z[5])}});
        zip.execute();
    }

    // Branch codes 1 and 2 are the CD_SITEN values given to the customers, suppliers and staff
    // above.
    tx.exec(s("INSERT INTO LOOK_SITEN (CD,NAME,DAIHYOU,ZIP,ADD1,ADD2,TEL,FAX) VALUES "
              "(1,'本社','代表取締役 山本 浩','160-0023','東京都新宿区西新宿1-1-1',"
              "'ベラビル5F','03-0000-1111','03-0000-1112')"));
    tx.exec(s("INSERT INTO LOOK_SITEN (CD,NAME,DAIHYOU,ZIP,ADD1,ADD2,TEL,FAX) VALUES "
              "(2,'横浜支店','支店長 小林 直樹','220-0012','神奈川県横浜市西区みなとみらい2-2',"
              "null,'045-000-2222','045-000-2223')"));

    Statement memo = tx.prepare(s("Insert into LOOK_MEMO (CD,CNT,NAME) Values (:CD,:CNT,:NAME)"));
    // Phrases for the cover page's text fields, by the group each field opens.
    const std::vector<std::pair<int, const char *>> memos = {
            {101, "住宅新築工事"},
            {101, "外壁改修工事"},
            {201, "東京都新宿区内"},
            {203, "発行日より30日"},
            {204, "契約時30%、上棟時40%、完成時30%"},
            {204, "月末締め 翌月末現金払い"},
            {205, "既存建物の解体は別途とします。"},
            {205, "電気・ガスの引込工事は別途とします。"},
            {206, "本見積の有効期限は発行日より30日とします。"},
            {207, "契約後 約3ヶ月"},
            {207, "着工より 約45日"},
    };
    // CNT counts within each group: the two phrases of group 101 get 1 and 2, and the single
    // phrase of 201 gets 1.
    std::map<int, int> order;
    for (const auto &[group, text] : memos) {
        memo.bind({{s("CD"), group}, {s("CNT"), ++order[group]}, {s("NAME"), s(text)}});
        memo.execute();
    }

    seedFinishingSets(tx);
}

// One registered estimate with its three levels of lines; amounts follow the same rules as the
// sheets: quantity × price truncated to whole yen, parents the sums of their lower sheet.
struct DemoLine
{
    // This must equal the material's own work type for the line to be written, because
    // insertEstimate matches on it together with the material's sub type.
    int workType;
    int material;    // index into materials()
    // For example, 32000 is 320.00 and 100 is 1.00.
    qint64 quantity; // hundredths
};

void insertEstimate(Transaction &tx,
                    int customer,
                    const QString &job,
                    const QString &site,
                    const QDate &date,
                    int status,
                    const std::vector<DemoLine> &lines)
{
    // The header's M_NO comes from the MITUMORI_H_ID generator and is read back through RETURNING.
    // NAME01 copies the customer's T_NAME01, and the one :D parameter fills all three dates.
    const qint64 number = *tx.execReturning(s("INSERT INTO DAT_MITUMORI_H (M_NO,T_CD,CD_SITEN,"
                                              "NAME01,NAME02,NAME03,NAME07,NAME08,TANTOU_CD1,"
                                              "TANTOU_CD2,MITU_KU,ZEI_RITU,KU_TAX_K,E_DATE01,"
                                              "E_DATE02,E_DATE03,PC_NAME) VALUES "
                                              "(GEN_ID(MITUMORI_H_ID,1),:T_CD,1,:NAME01,"
                                              ":NAME02,:NAME03,:NAME07,:NAME08,2,3,:MITU_KU,"
                                              "10,-1,:D,:D,:D,'DEMO') RETURNING M_NO"),
                                            {{s("T_CD"), customer},
                                             {s("NAME01"),
                                              tx.queryOne(s("select T_NAME01 from MAS_TOKUI "
                                                            "where T_CD=:T"),
                                                          {{s("T"), customer}})
                                                      .text(s("T_NAME01"))},
                                             {s("NAME02"), job},
                                             {s("NAME03"), site},
                                             {s("NAME07"), s("佐藤 健一")},
                                             {s("NAME08"), s("高橋 美咲")},
                                             {s("MITU_KU"), status},
                                             {s("D"), date}})
                                   .int64(s("M_NO"));

    Statement line = tx.prepare(
            s("INSERT INTO DAT_MITUMORI_M (CNT,M_NO,L_kubun,M_kubun,S_kubun,BL_kubun,BM_kubun,"
              "BS_kubun,NAME01,NAME02,TAN,J_KAZU,M_KAZU,KIN_01,KIN_02,KIN_03,KIN_04,KAMOKU,S_CD,"
              "PC_NAME) VALUES (:CNT,:M_NO,:L,:M,:S,:BL,:BM,:BS,:NAME01,:NAME02,:TAN,:J_KAZU,"
              ":M_KAZU,:KIN_01,:KIN_02,:KIN_03,:KIN_04,:KAMOKU,:S_CD,'DEMO')"));
    // Binds and executes one DAT_MITUMORI_M row. The same quantity goes into both J_KAZU and
    // M_KAZU as Numeric{qty, 2}, matching the hundredths.
    auto write = [&](int cnt,
                     int l,
                     int m,
                     int sub,
                     const QString &name,
                     const db::Value &spec,
                     const QString &unit,
                     qint64 qty,
                     qint64 cost,
                     qint64 price,
                     qint64 budget,
                     qint64 amount,
                     int account,
                     const db::Value &supplier,
                     int bl,
                     int bm,
                     const db::Value &bs) {
        line.bind({{s("CNT"), cnt},
                   {s("M_NO"), number},
                   {s("L"), l},
                   {s("M"), m},
                   {s("S"), sub},
                   {s("BL"), bl},
                   {s("BM"), bm},
                   {s("BS"), bs},
                   {s("NAME01"), name},
                   {s("NAME02"), spec},
                   {s("TAN"), unit},
                   {s("J_KAZU"), Numeric{qty, 2}},
                   {s("M_KAZU"), Numeric{qty, 2}},
                   {s("KIN_01"), cost},
                   {s("KIN_02"), price},
                   {s("KIN_03"), budget},
                   {s("KIN_04"), amount},
                   {s("KAMOKU"), account},
                   {s("S_CD"), supplier}});
        line.execute();
    };

    // Looks up by name the BS_KUBUN that the generator gave the material when insertMasters
    // inserted it.
    const auto bsOf = [&](const Material &m) {
        return tx
                .queryOne(s("select BS_KUBUN from MAS_BUZAI where NAME01=:N"),
                          {{s("N"), s(m.name)}})
                .int64(s("BS_KUBUN"));
    };

    // Lines are written level by level. For each sub type come its detail lines (S numbered from
    // 1) and then its breakdown row (S = 0); after all sub types of a work type comes its summary
    // row (M = 0, S = 0). Each level keeps its own CNT count.
    int summaryCnt = 0;
    for (const WorkType &w : workTypes()) {
        qint64 workBudget = 0, workAmount = 0;
        int breakdownCnt = 0;
        for (size_t sub = 0; sub < w.subTypes.size(); ++sub) {
            qint64 budget = 0, amount = 0;
            int detailCnt = 0;
            // The lines are scanned once per sub type in the order given, so within a sub type the
            // detail CNT follows the order of the lines vector.
            for (const DemoLine &d : lines) {
                const Material &m = materials()[size_t(d.material)];
                if (d.workType != w.code || m.subType != int(sub) + 1)
                    continue;
                // Hundredths times yen, divided by 100 and truncated. For example, 125 (1.25) at a
                // cost of 98000 gives a budget of 122500, and 32000 (320.00) at a price of 1200
                // gives an amount of 384000.
                const qint64 b = d.quantity * m.cost / 100;
                const qint64 a = d.quantity * m.price / 100;
                ++detailCnt;
                write(detailCnt,
                      w.code,
                      int(sub) + 1,
                      detailCnt,
                      s(m.name),
                      *m.spec ? db::Value(s(m.spec)) : db::Value(),
                      s(m.unit),
                      d.quantity,
                      m.cost,
                      m.price,
                      b,
                      a,
                      m.account,
                      m.supplier > 0 ? db::Value(m.supplier) : db::Value(),
                      m.workType,
                      m.subType,
                      bsOf(m));
                budget += b;
                amount += a;
            }
            // A sub type with no lines gets no breakdown row and adds nothing to its work type's
            // totals.
            if (detailCnt == 0)
                continue;
            ++breakdownCnt;
            // A breakdown row is one 式 (quantity 100, that is 1.00) whose unit cost and price
            // equal its totals. It carries KAMOKU 9998 and has no spec, supplier or BS_KUBUN.
            write(breakdownCnt,
                  w.code,
                  int(sub) + 1,
                  0,
                  s(w.subTypes[sub]),
                  db::Value(),
                  s("式"),
                  100,
                  budget,
                  amount,
                  budget,
                  amount,
                  9998,
                  db::Value(),
                  w.code,
                  int(sub) + 1,
                  db::Value());
            workBudget += budget;
            workAmount += amount;
        }
        // A work type with no breakdown rows gets no summary row either.
        if (breakdownCnt == 0)
            continue;
        ++summaryCnt;
        // The summary row has M = 0, sums its breakdown rows and carries KAMOKU 9999.
        write(summaryCnt,
              w.code,
              0,
              0,
              s(w.name),
              db::Value(),
              s("式"),
              100,
              workBudget,
              workAmount,
              workBudget,
              workAmount,
              9999,
              db::Value(),
              w.code,
              0,
              db::Value());
    }

    // Only the summary rows (M_KUBUN = 0) are summed, so detail and breakdown amounts are not
    // counted twice. KIN_01 takes the KIN_04 (金額) total, KIN_05 takes the KIN_03 (実行予算) total, and
    // KIN_02 is set to 0.
    tx.exec(s("UPDATE DAT_MITUMORI_H h set KIN_01=(select sum(KIN_04) from DAT_MITUMORI_M m "
              "where m.M_NO=h.M_NO and m.M_KUBUN=0), KIN_05=(select sum(KIN_03) from "
              "DAT_MITUMORI_M m where m.M_NO=h.M_NO and m.M_KUBUN=0), KIN_02=0 where M_NO=:N"),
            {{s("N"), number}});
    // tax at 10 %, truncated
    tx.exec(s("UPDATE DAT_MITUMORI_H set KIN_03=KIN_01/10, KIN_04=KIN_01+KIN_01/10 "
              "where M_NO=:N"),
            {{s("N"), number}});
}

// Past order lines (発注, DAT_JIKKOU_MEISAI) and purchase lines (仕入, DAT_MEISAI03), as the
// ordering and purchasing programs of the office file them: the demo's materials bought for
// thirty jobs over two years, at prices that drift around the list price. 過去単価参照 looks
// them up.
void insertPastPrices(Transaction &tx)
{
    // Thirty jobs are written to DAT_KOUJI; their K_NO values are the numbers the order and
    // purchase rows point to.
    Statement job = tx.prepare(s("INSERT INTO DAT_KOUJI (K_NO,K_NAME1) VALUES (:K_NO,:K_NAME1)"));
    const std::vector<const char *> clients = {"田中様邸",
                                               "鈴木様邸",
                                               "山田ビル",
                                               "高橋様邸",
                                               "青葉台ハイツ",
                                               "伊藤様邸",
                                               "中央クリニック",
                                               "佐藤様邸",
                                               "みなと保育園",
                                               "渡辺様邸"};
    const std::vector<const char *> works = {"新築工事", "内装改修工事", "外壁塗装工事"};
    std::vector<QString> jobs;
    for (int i = 0; i < 30; ++i) {
        // The first 15 jobs share one prefix and the next 15 take that prefix plus one, while the
        // suffix counts from 101 to 130.
        const QString number = QStringLiteral("%1-%2").arg(2025 + i / 15).arg(101 + i);
        // The client name cycles every 10 jobs and the work name every 3, so job 4 pairs
        // clients[4] with works[1].
        const QString name = s(clients[size_t(i) % clients.size()]) + QStringLiteral(" ")
                             + s(works[size_t(i) % works.size()]);
        jobs.push_back(number);
        job.bind({{s("K_NO"), number}, {s("K_NAME1"), name}});
        job.execute();
    }
    Statement order = tx.prepare(
            s("INSERT INTO DAT_JIKKOU_MEISAI (T_NAME01,T_NAME02,TAN,T_CD_2,K_NO,H_DATE,J_KAZU,"
              "M_KAZU,KIN_01,KIN_02) VALUES (:NAME01,:NAME02,:TAN,:T_CD_2,:K_NO,:DATE,:KAZU,"
              ":KAZU,:KIN_01,:KIN_02)"));
    Statement purchase = tx.prepare(
            s("INSERT INTO DAT_MEISAI03 (NAME01,NAME02,TANI,T_CD_2,K_NO,E_DATE,J_KAZU,M_KAZU,"
              "KIN_01,KIN_02) VALUES (:NAME01,:NAME02,:TAN,:T_CD_2,:K_NO,:DATE,:KAZU,:KAZU,"
              ":KIN_01,:KIN_02)"));
    const std::vector<Material> &list = materials();
    // A fixed seed makes every run write the same rows.
    quint32 seed = 17;
    const auto next = [&seed](quint32 range) {
        // A linear congruential step. The quint32 arithmetic wraps modulo 2^32, and the upper 16
        // bits are taken before the remainder.
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % range;
    };
    const QDate first(2025, 1, 6);
    for (int i = 0; i < 360; ++i) {
        const Material &m = list[next(quint32(list.size()))];
        // Within 15 % of the list cost, in tens of yen above a thousand.
        const double drift = 0.85 + double(next(31)) / 100;
        // A cost above 1000 is truncated to tens: 4800 at a drift of 0.93 gives about 4464, which
        // becomes 4460. A cost of 800 at 1.1 stays 880, and cost 0 stays 0.
        const qint64 cost
                = qint64(m.cost * drift) / (m.cost > 1000 ? 10 : 1) * (m.cost > 1000 ? 10 : 1);
        // The price is truncated to whole yen only, not to tens.
        const qint64 price = qint64(m.price * drift);
        // A braced list evaluates its elements left to right, so the next() calls in it always run
        // in the same order and keep the rows reproducible.
        const db::Params values = {{s("NAME01"), s(m.name)},
                                   {s("NAME02"), *m.spec ? db::Value(s(m.spec)) : db::Value()},
                                   {s("TAN"), s(m.unit)},
                                   {s("T_CD_2"), m.supplier > 0 ? m.supplier : 1 + int(next(12))},
                                   {s("K_NO"), jobs[next(quint32(jobs.size()))]},
                                   {s("DATE"), first.addDays(qint64(i) * 2 + next(2))},
                                   {s("KAZU"), double(1 + next(40))},
                                   {s("KIN_01"), double(cost)},
                                   {s("KIN_02"), double(price)}};
        // Every third row (i = 2, 5, 8, …) becomes a purchase and the rest orders: 120 purchases
        // and 240 orders. Both statements use the same parameter names, so one values list fits
        // either.
        Statement &into = i % 3 == 2 ? purchase : order;
        into.bind(values);
        into.execute();
    }
}

} // namespace

// Returns false without writing anything when MAS_KOUSYU_01 already has rows, and true once
// everything is committed.
bool loadDemoData(db::Connection &estimate, const QString &userName)
{
    Transaction tx(estimate);
    // A null count reads as 0, which counts as empty.
    if (tx.queryOne(s("select count(*) as N from MAS_KOUSYU_01")).int64(s("N")).value_or(0) > 0)
        return false;
    insertMasters(tx, userName);
    insertPastPrices(tx);
    // The arguments are customer 3, the job and site, the date and status 0, followed by lines
    // given as {work type, material index, quantity in hundredths}.
    insertEstimate(tx,
                   3,
                   s("田中様邸 新築工事"),
                   s("神奈川県横浜市西区高島1-2"),
                   QDate(2026, 10, 5),
                   0,
                   {{1, 0, 100},
                    {1, 2, 32000},
                    {2, 4, 4550},
                    {2, 6, 1820},
                    {2, 7, 125},
                    {3, 9, 2400},
                    {3, 10, 3200},
                    {3, 12, 1550},
                    {4, 14, 9600},
                    {4, 16, 3400},
                    {5, 17, 8800},
                    {5, 20, 31500},
                    {6, 21, 12000},
                    {6, 22, 1800},
                    {7, 24, 6500},
                    {8, 26, 100},
                    {8, 27, 100}});
    insertEstimate(tx,
                   1,
                   s("山田ビル 3階 内装改修工事"),
                   s("東京都新宿区新宿3-1-1"),
                   QDate(2026, 11, 12),
                   1,
                   {{1, 3, 12000},
                    {5, 18, 8500},
                    {5, 19, 22000},
                    {5, 20, 41000},
                    {6, 22, 2400},
                    {6, 23, 1600},
                    {8, 26, 100}});
    insertEstimate(tx,
                   5,
                   s("佐藤様邸 屋根葺き替え工事"),
                   s("千葉県千葉市中央区中央4-3"),
                   QDate(2026, 12, 1),
                   0,
                   {{1, 2, 18000},
                    {1, 3, 18000},
                    {4, 14, 11250},
                    {4, 15, 11250},
                    {4, 16, 4200},
                    {8, 26, 100}});
    // Every row written above is committed together here.
    tx.commit();
    return true;
}

} // namespace vela::schema
