/*
 * Describes each master table the editor works on as data. That covers its database table, its
 * fields in the order a MasterRecord holds their values, its key and code columns, and where new
 * codes come from. It also gives how rows are ordered and searched, and the queries that find
 * where a row is still used. Small builders with the required, lookup and detailOnly modifiers
 * make the fields; each table function fills one MasterTable, and masterTable builds them all
 * once. A second list maps the master program's pages to their command-line names and titles.
 */
#include "mastertable.h"

#include <algorithm>

#include <stdexcept>

namespace vela::masters {

int MasterTable::fieldIndex(const QString &column) const
{
    // Linear search over the fields: the first field with the column wins, and -1 means the table
    // has no such column.
    for (int i = 0; i < int(fields.size()); ++i)
        if (fields[size_t(i)].column == column)
            return i;
    return -1;
}

const MasterField &MasterTable::field(const QString &column) const
{
    const int i = fieldIndex(column);
    // An unknown column is not told to the user; it throws std::logic_error with the column's name
    // instead of returning a field.
    if (i < 0)
        throw std::logic_error("no such master column: " + column.toStdString());
    return fields[size_t(i)];
}

namespace {

// The largest 16-bit signed value, the range of a SMALLINT column. It is used as the maximum of
// the number fields kept in such columns.
constexpr qint64 smallMax = 32767;

// The base of every builder sets column, caption, kind and grid width. Every other member keeps
// MasterField's defaults until a builder or modifier sets it.
MasterField field(const char *column, const QString &caption, FieldKind kind, int width)
{
    MasterField f;
    f.column = QLatin1String(column);
    f.caption = caption;
    f.kind = kind;
    f.width = width;
    return f;
}

// Makes a text field with its length. With no width, length 100 gives min(max(100, 4), 20)*12+8 =
// 248 and length 2 gives 4*12+8 = 56; a given width such as 220 is used as is.
MasterField text(const char *column, const QString &caption, int length, int width = 0)
{
    // without a width given, a column wide enough for about twenty characters at most
    MasterField f = field(column,
                          caption,
                          FieldKind::Text,
                          width > 0 ? width : std::min(std::max(length, 4), 20) * 12 + 8);
    f.length = length;
    return f;
}

// An integer field capped at maximum. It is 64 wide unless a width is given, such as KETA's 40 or
// the staff flags' 48.
MasterField number(const char *column, const QString &caption, qint64 maximum, int width = 64)
{
    MasterField f = field(column, caption, FieldKind::Integer, width);
    f.maximum = maximum;
    return f;
}

MasterField yen(const char *column, const QString &caption)
{
    // Yen amounts are 96 wide and capped at twelve nines, 999,999,999,999.
    MasterField f = field(column, caption, FieldKind::Yen, 96);
    f.maximum = 999999999999;
    return f;
}

// Rate and date fields set no maximum; they give only their kind and a fixed width of 64 or 96.
MasterField rate(const char *column, const QString &caption)
{
    return field(column, caption, FieldKind::Rate, 64);
}

MasterField date(const char *column, const QString &caption)
{
    return field(column, caption, FieldKind::Date, 96);
}

// The modifiers take a field by value and return the changed copy, so they nest around a builder,
// as in required(text(...)) or detailOnly(lookup(number(...), ...)).
MasterField required(MasterField f)
{
    f.required = true;
    return f;
}

MasterField lookup(MasterField f, Lookup list)
{
    f.lookup = list;
    // A lookup column is at least 140 wide. A 64-wide field such as KU_KAMOKU or TANI becomes 140,
    // and a wider field keeps its width.
    if (f.width < 140)
        f.width = 140;
    return f;
}

MasterField detailOnly(MasterField f)
{
    // The field keeps its place among the record's values; only inGrid is cleared.
    f.inGrid = false;
    return f;
}

// Shared by several tables' references as the text told when a row is found on estimate lines or
// on estimates.
const QString usedOnLines = QStringLiteral("登録済みの見積の明細で使われています。");
const QString usedOnEstimates = QStringLiteral("登録済みの見積で使われています。");

MasterTable largeWorkTypes()
{
    MasterTable t;
    t.kind = MasterKind::LargeWorkTypes;
    t.table = QStringLiteral("MAS_KOUSYU_01");
    t.title = QStringLiteral("大項目");
    t.retireText = QStringLiteral("休止");
    // KOUSYU = BL_KUBUN*100+BM_KUBUN is kept in SMALLINT columns.
    t.fields = {number("BL_KUBUN", QStringLiteral("大区分"), 327),
                required(text("NAME01", QStringLiteral("工種名"), 40, 220)),
                text("NAME02", QStringLiteral("名称２"), 40, 160),
                rate("RITU01", QStringLiteral("率１")),
                rate("RITU02", QStringLiteral("率２"))};
    // The key and the code are the same column, so a large work type is found by BL_KUBUN alone,
    // and a new code comes from the KOUSYU01_ID generator.
    t.keys = {QStringLiteral("BL_KUBUN")};
    t.codeColumn = QStringLiteral("BL_KUBUN");
    t.codes = CodeSource::Generator;
    t.generator = QStringLiteral("KOUSYU01_ID");
    // CNT is the display-order column. orderBy breaks ties by BL_KUBUN, so rows with an equal CNT
    // still come out in a fixed order.
    t.orderColumn = QStringLiteral("CNT");
    t.orderBy = QStringLiteral("order by CNT,BL_KUBUN");
    t.searchColumns = {QStringLiteral("NAME01"), QStringLiteral("NAME02")};
    // Each reference pairs a query, bound by name to the row's columns (here :BL_KUBUN), with the
    // text told when that query finds a row. The middle-item check skips BM_KUBUN 0, just as the
    // middle page does through its extraCondition.
    t.references = {
            {QStringLiteral("select first 1 1 as X from MAS_KOUSYU_02 where BL_KUBUN=:BL_KUBUN "
                            "and BM_KUBUN>0"),
             QStringLiteral("中項目が登録されています。")},
            {QStringLiteral("select first 1 1 as X from MAS_BUZAI where BL_KUBUN=:BL_KUBUN"),
             QStringLiteral("部材が登録されています。")},
            {QStringLiteral("select first 1 1 as X from DAT_MITUMORI_M where BL_KUBUN=:BL_KUBUN"),
             usedOnLines},
    };
    return t;
}

MasterTable middleWorkTypes()
{
    MasterTable t;
    t.kind = MasterKind::MiddleWorkTypes;
    t.table = QStringLiteral("MAS_KOUSYU_02");
    t.title = QStringLiteral("中項目");
    t.retireText = QStringLiteral("休止");
    // A work type travels as BL_KUBUN*100+BM_KUBUN: the middle code stays below 100.
    t.fields = {detailOnly(number("BL_KUBUN", QStringLiteral("大区分"), 327)),
                number("BM_KUBUN", QStringLiteral("中区分"), 99),
                required(text("NAME01", QStringLiteral("工種名"), 40, 220)),
                text("NAME02", QStringLiteral("名称２"), 40, 160)};
    t.keys = {QStringLiteral("BL_KUBUN"), QStringLiteral("BM_KUBUN")};
    // The first key column, BL_KUBUN, is the parent: the page is filtered by it and a new row gets
    // it filled in. BM_KUBUN is the code under it.
    t.parentColumns = 1;
    t.codeColumn = QStringLiteral("BM_KUBUN");
    t.orderColumn = QStringLiteral("CNT");
    t.orderBy = QStringLiteral("order by BL_KUBUN,CNT,BM_KUBUN");
    // Rows with BM_KUBUN 0 are left off the middle page.
    t.extraCondition = QStringLiteral("and BM_KUBUN>0 ");
    t.searchColumns = {QStringLiteral("NAME01"), QStringLiteral("NAME02")};
    // The supplier and composite tables compare against the combined number BL_KUBUN*100+BM_KUBUN,
    // with both parts cast to integer. For example, BL_KUBUN 3 and BM_KUBUN 12 give 312.
    const QString kousyu
            = QStringLiteral("cast(:BL_KUBUN as integer)*100+cast(:BM_KUBUN as integer)");
    t.references = {
            {QStringLiteral("select first 1 1 as X from MAS_BUZAI where BL_KUBUN=:BL_KUBUN "
                            "and BM_KUBUN=:BM_KUBUN"),
             QStringLiteral("部材が登録されています。")},
            {QStringLiteral("select first 1 1 as X from DAT_MITUMORI_M where BL_KUBUN=:BL_KUBUN "
                            "and BM_KUBUN=:BM_KUBUN"),
             usedOnLines},
            {QStringLiteral("select first 1 1 as X from MAS_SIIRE where KU_KOUSYU=") + kousyu,
             QStringLiteral("仕入先の工種に使われています。")},
            {QStringLiteral("select first 1 1 as X from MAS_SIAGE02 where KOUSYU=") + kousyu,
             QStringLiteral("複合部材の構成に使われています。")},
    };
    return t;
}

MasterTable materials()
{
    MasterTable t;
    t.kind = MasterKind::Materials;
    t.table = QStringLiteral("MAS_BUZAI");
    t.title = QStringLiteral("部材");
    t.retireText = QStringLiteral("休止");
    // The two work-type codes are the parent and stay out of the grid. The order of the fields
    // here is the order of the record's values and of the places that import columns name.
    t.fields = {detailOnly(number("BL_KUBUN", QStringLiteral("大区分"), 327)),
                detailOnly(number("BM_KUBUN", QStringLiteral("中区分"), 99)),
                number("BS_KUBUN", QStringLiteral("番号"), 2147483647, 72),
                required(text("NAME01", QStringLiteral("名称"), 60, 220)),
                text("NAME02", QStringLiteral("摘要"), 60, 180),
                lookup(text("TANI", QStringLiteral("単位"), 12, 64), Lookup::Units),
                yen("KIN_01", QStringLiteral("原価")),
                yen("KIN_02", QStringLiteral("単価")),
                yen("KIN_06", QStringLiteral("定価")),
                text("NAME03", QStringLiteral("備考"), 60, 140),
                text("B_CD", QStringLiteral("部材CD"), 20, 96),
                lookup(number("KU_KAMOKU", QStringLiteral("科目"), smallMax), Lookup::Accounts),
                lookup(number("S_CD", QStringLiteral("業者CD"), 2147483647), Lookup::Suppliers),
                number("KETA", QStringLiteral("桁"), 4, 40),
                text("HINBAN", QStringLiteral("品番"), 20, 96),
                text("M_NAME", QStringLiteral("メーカー"), 20, 120)};
    t.keys = {QStringLiteral("BL_KUBUN"), QStringLiteral("BM_KUBUN"), QStringLiteral("BS_KUBUN")};
    // Two parent columns: a material's BS_KUBUN is a key only together with its large and middle
    // work type.
    t.parentColumns = 2;
    t.codeColumn = QStringLiteral("BS_KUBUN");
    t.codes = CodeSource::Generator;
    t.generator = QStringLiteral("BUZAI_ID");
    // code order, which an index gives without sorting the whole master
    t.orderBy = QStringLiteral("order by BL_KUBUN,BM_KUBUN,BS_KUBUN");
    t.searchColumns = {QStringLiteral("NAME01"), QStringLiteral("NAME02")};
    // Materials record the workstation in PC_NAME and the registration in E_DATE02. They have no
    // order column, so rows come out in code order.
    t.pcNameColumn = QStringLiteral("PC_NAME");
    t.registeredColumn = QStringLiteral("E_DATE02");
    t.references = {
            {QStringLiteral("select first 1 1 as X from DAT_MITUMORI_M where BL_KUBUN=:BL_KUBUN "
                            "and BM_KUBUN=:BM_KUBUN and BS_KUBUN=:BS_KUBUN"),
             usedOnLines},
            {QStringLiteral("select first 1 1 as X from MAS_SIAGE02 where BL_KUBUN=:BL_KUBUN "
                            "and BM_KUBUN=:BM_KUBUN and BS_KUBUN=:BS_KUBUN"),
             QStringLiteral("複合部材の構成に使われています。")},
    };
    return t;
}

MasterTable units()
{
    MasterTable t;
    t.kind = MasterKind::Units;
    t.table = QStringLiteral("LOOK_TANI");
    t.title = QStringLiteral("単位");
    t.fields = {required(text("NAME", QStringLiteral("単位"), 12, 120)),
                number("KETA", QStringLiteral("桁"), 4, 48)};
    // Lines and materials name their unit by its text; CD is only the list's order.
    t.keys = {QStringLiteral("NAME")};
    t.codeColumn = QStringLiteral("CD");
    t.orderColumn = QStringLiteral("CD");
    t.orderBy = QStringLiteral("order by CD");
    t.searchColumns = {QStringLiteral("NAME")};
    // Both queries match the unit by its text: TANI on materials and TAN on estimate lines.
    t.references = {
            {QStringLiteral("select first 1 1 as X from MAS_BUZAI where TANI=:NAME"),
             QStringLiteral("部材の単位に使われています。")},
            {QStringLiteral("select first 1 1 as X from DAT_MITUMORI_M where TAN=:NAME"),
             usedOnLines},
    };
    return t;
}

// The columns customers and suppliers share.
std::vector<MasterField> partyFields(const char *code, const QString &codeCaption, int keyLength)
{
    // The code is at place 0 and T_KEY, with the given key length, at place 1. Customers and
    // suppliers append their own fields after these thirteen, so their places follow from this
    // list.
    return {number(code, codeCaption, 2147483647, 72),
            text("T_KEY", QStringLiteral("キー"), keyLength, 120),
            required(text("T_NAME01", QStringLiteral("名称１"), 100, 220)),
            text("T_NAME02", QStringLiteral("名称２"), 100, 160),
            text("T_NAME03", QStringLiteral("略称"), 100, 140),
            text("T_ZIP_CD", QStringLiteral("〒"), 10, 80),
            text("T_ADD_1", QStringLiteral("住所１"), 100, 220),
            detailOnly(text("T_ADD_2", QStringLiteral("住所２"), 100)),
            text("T_TEL", QStringLiteral("電話番号"), 14, 110),
            text("T_FAX", QStringLiteral("FAX"), 14, 110),
            detailOnly(text("T_DAIHYOU", QStringLiteral("代表者"), 40)),
            detailOnly(text("T_BUSYO", QStringLiteral("部署"), 40)),
            detailOnly(text("T_TANTOU", QStringLiteral("担当者"), 40))};
}

MasterTable customers()
{
    MasterTable t;
    t.kind = MasterKind::Customers;
    t.table = QStringLiteral("MAS_TOKUI");
    t.title = QStringLiteral("顧客");
    t.retireText = QStringLiteral("休止");
    t.fields = partyFields("T_CD", QStringLiteral("顧客CD"), 20);
    t.codes = CodeSource::Generator;
    t.generator = QStringLiteral("TOKUI_ID");
    // Each field is copied out of the list and appended, so CD_TANTOU_1 lands at place 13, after
    // the shared fields.
    for (MasterField f :
         {lookup(number("CD_TANTOU_1", QStringLiteral("営業担当"), smallMax), Lookup::Staff),
          detailOnly(
                  lookup(number("CD_TANTOU_2", QStringLiteral("担当２"), smallMax), Lookup::Staff)),
          detailOnly(
                  lookup(number("CD_SITEN", QStringLiteral("支店"), smallMax), Lookup::Branches)),
          detailOnly(number("CD_TIKU", QStringLiteral("地区"), smallMax)),
          detailOnly(number("KU_RANK", QStringLiteral("ランク"), smallMax)),
          detailOnly(number("KU_SIME", QStringLiteral("締日"), 99)),
          detailOnly(number("KU_TAX", QStringLiteral("税区分"), smallMax))})
        t.fields.push_back(f);
    t.keys = {QStringLiteral("T_CD")};
    t.codeColumn = QStringLiteral("T_CD");
    t.orderBy = QStringLiteral("order by T_CD");
    // An empty T_KEY is filled from T_NAME01 when a row is added.
    t.readingColumn = QStringLiteral("T_KEY");
    t.readingSource = QStringLiteral("T_NAME01");
    t.searchColumns = {QStringLiteral("T_KEY"),
                       QStringLiteral("T_NAME01"),
                       QStringLiteral("T_NAME03"),
                       QStringLiteral("T_TEL")};
    t.pcNameColumn = QStringLiteral("PC_NAME");
    // Customers stamp E_DATE01 as registered and E_DATE02 as changed. Materials, by contrast, use
    // E_DATE02 as their registered column.
    t.registeredColumn = QStringLiteral("E_DATE01");
    t.changedColumn = QStringLiteral("E_DATE02");
    // Only estimate heads are checked: a customer named in DAT_MITUMORI_H cannot be deleted or
    // have its code changed.
    t.references = {{QStringLiteral("select first 1 1 as X from DAT_MITUMORI_H where T_CD=:T_CD"),
                     usedOnEstimates}};
    return t;
}

MasterTable suppliers()
{
    MasterTable t;
    t.kind = MasterKind::Suppliers;
    t.table = QStringLiteral("MAS_SIIRE");
    t.title = QStringLiteral("仕入先");
    t.retireText = QStringLiteral("休止");
    // Suppliers share the customers' fields, with a 40-character key where customers have 20.
    t.fields = partyFields("T_CD", QStringLiteral("仕入先CD"), 40);
    t.codes = CodeSource::Generator;
    t.generator = QStringLiteral("SIIRE_ID");
    // KU_KOUSYU holds the combined work-type number that the middle-item references compare
    // against.
    for (MasterField f :
         {lookup(number("KU_KOUSYU", QStringLiteral("工種CD"), smallMax), Lookup::WorkTypes),
          detailOnly(
                  lookup(number("KU_KAMOKU", QStringLiteral("科目"), smallMax), Lookup::Accounts)),
          detailOnly(text("INBOICE", QStringLiteral("登録番号"), 20)),
          detailOnly(text("GINKOU_NAME", QStringLiteral("銀行名"), 60)),
          detailOnly(text("GINKOU_S_NAME", QStringLiteral("銀行支店名"), 60)),
          detailOnly(text("GINKOU_KOUZA_MEIGI", QStringLiteral("口座名義"), 60)),
          detailOnly(text("BIKOU_01", QStringLiteral("備考"), 100))})
        t.fields.push_back(f);
    t.keys = {QStringLiteral("T_CD")};
    t.codeColumn = QStringLiteral("T_CD");
    t.orderBy = QStringLiteral("order by T_CD");
    t.readingColumn = QStringLiteral("T_KEY");
    t.readingSource = QStringLiteral("T_NAME01");
    t.searchColumns = {QStringLiteral("T_KEY"),
                       QStringLiteral("T_NAME01"),
                       QStringLiteral("T_NAME03"),
                       QStringLiteral("T_TEL")};
    // A supplier is checked in four places: materials, estimate lines, DAT_JIKKOU and composite
    // components. Each place has its own text.
    t.references = {
            {QStringLiteral("select first 1 1 as X from MAS_BUZAI where S_CD=:T_CD"),
             QStringLiteral("部材の業者に使われています。")},
            {QStringLiteral("select first 1 1 as X from DAT_MITUMORI_M where S_CD=:T_CD"),
             usedOnLines},
            {QStringLiteral("select first 1 1 as X from DAT_JIKKOU where T_CD_2=:T_CD"),
             QStringLiteral("発注明細で使われています。")},
            {QStringLiteral("select first 1 1 as X from MAS_SIAGE02 where T_CD_2=:T_CD"),
             QStringLiteral("複合部材の構成に使われています。")},
    };
    return t;
}

MasterTable staff()
{
    MasterTable t;
    t.kind = MasterKind::Staff;
    t.table = QStringLiteral("MAS_SYAIN");
    t.title = QStringLiteral("社員");
    t.retireText = QStringLiteral("退職");
    // The code CD is capped at smallMax, and KU_E, KU_K and KU_S are capped at 1.
    t.fields = {number("CD", QStringLiteral("社員CD"), smallMax),
                text("CD_KEY", QStringLiteral("ﾌﾘｶﾞﾅ"), 20, 140),
                required(text("NAME", QStringLiteral("氏名"), 20, 140)),
                lookup(number("CD_SITEN", QStringLiteral("支店"), smallMax), Lookup::Branches),
                number("CD_BUSYO", QStringLiteral("部署"), smallMax),
                number("CD_YAKU", QStringLiteral("役職"), smallMax),
                number("KU_E", QStringLiteral("営業"), 1, 48),
                number("KU_K", QStringLiteral("工事"), 1, 48),
                number("KU_S", QStringLiteral("積算"), 1, 48),
                date("DATE_01", QStringLiteral("入社日")),
                date("DATE_02", QStringLiteral("退職日")),
                // printed in the 担当 box of a cover page
                text("INKAN", QStringLiteral("印影ファイル"), 255, 220)};
    t.keys = {QStringLiteral("CD")};
    t.codeColumn = QStringLiteral("CD");
    t.codes = CodeSource::Generator;
    t.generator = QStringLiteral("SYAIN_ID");
    // Staff are shown by CD_SORT, then by CD. The reading CD_KEY is filled from NAME when left
    // empty, and retireText reads 退職 instead of 休止.
    t.orderColumn = QStringLiteral("CD_SORT");
    t.orderBy = QStringLiteral("order by CD_SORT,CD");
    t.readingColumn = QStringLiteral("CD_KEY");
    t.readingSource = QStringLiteral("NAME");
    t.searchColumns = {QStringLiteral("CD_KEY"), QStringLiteral("NAME")};
    // A staff member is in use when an estimate names the CD in any of its three TANTOU columns,
    // or a customer names it in either CD_TANTOU column. The one bound :CD serves every
    // occurrence.
    t.references = {
            {QStringLiteral("select first 1 1 as X from DAT_MITUMORI_H where TANTOU_CD1=:CD "
                            "or TANTOU_CD2=:CD or TANTOU_CD3=:CD"),
             usedOnEstimates},
            {QStringLiteral("select first 1 1 as X from MAS_TOKUI where CD_TANTOU_1=:CD "
                            "or CD_TANTOU_2=:CD"),
             QStringLiteral("顧客の担当者に使われています。")},
    };
    return t;
}

MasterTable branches()
{
    MasterTable t;
    t.kind = MasterKind::Branches;
    t.table = QStringLiteral("LOOK_SITEN");
    t.title = QStringLiteral("支店");
    t.fields = {number("CD", QStringLiteral("支店CD"), smallMax),
                required(text("NAME", QStringLiteral("支店名"), 100, 200)),
                text("DAIHYOU", QStringLiteral("代表者名"), 50, 140),
                text("ZIP", QStringLiteral("郵便番号"), 14, 90),
                text("ADD1", QStringLiteral("住所１"), 100, 220),
                text("ADD2", QStringLiteral("住所２"), 100, 160),
                text("TEL", QStringLiteral("TEL"), 14, 110),
                text("FAX", QStringLiteral("FAX"), 14, 110)};
    t.keys = {QStringLiteral("CD")};
    t.codeColumn = QStringLiteral("CD");
    t.codes = CodeSource::Generator;
    t.generator = QStringLiteral("SITEN_ID");
    // Branches have no order column; rows come out by CD.
    t.orderBy = QStringLiteral("order by CD");
    t.searchColumns = {QStringLiteral("NAME"), QStringLiteral("ADD1")};
    // A branch is checked in estimate heads, staff and customers, the three places that hold
    // CD_SITEN.
    t.references = {
            {QStringLiteral("select first 1 1 as X from DAT_MITUMORI_H where CD_SITEN=:CD"),
             usedOnEstimates},
            {QStringLiteral("select first 1 1 as X from MAS_SYAIN where CD_SITEN=:CD"),
             QStringLiteral("社員の支店に使われています。")},
            {QStringLiteral("select first 1 1 as X from MAS_TOKUI where CD_SITEN=:CD"),
             QStringLiteral("顧客の支店に使われています。")},
    };
    return t;
}

// The parts (部位) the composites are filed by.
MasterTable parts()
{
    MasterTable t;
    t.kind = MasterKind::Parts;
    t.table = QStringLiteral("MAS_BUI");
    t.title = QStringLiteral("部位");
    // BUI is capped at 32767, the same bound as smallMax.
    t.fields = {number("BUI", QStringLiteral("部位CD"), 32767),
                required(text("NAME_01", QStringLiteral("部位名"), 40, 200))};
    t.keys = {QStringLiteral("BUI")};
    t.codeColumn = QStringLiteral("BUI");
    t.codes = CodeSource::Generator;
    t.generator = QStringLiteral("BUI_ID");
    t.orderColumn = QStringLiteral("CNT");
    t.orderBy = QStringLiteral("order by CNT,BUI");
    t.searchColumns = {QStringLiteral("NAME_01")};
    // A part is in use while MAS_SIAGE01 has a composite filed under it.
    t.references = {
            {QStringLiteral("select first 1 1 as X from MAS_SIAGE01 where BUI=:BUI"),
             QStringLiteral("複合部材が登録されています。")},
    };
    return t;
}

} // namespace

const MasterTable &masterTable(MasterKind kind)
{
    // Built once, on the first call, in this order; C++ runs the initialization of a
    // function-local static once even with several threads.
    static const std::vector<MasterTable> tables = {largeWorkTypes(),
                                                    middleWorkTypes(),
                                                    materials(),
                                                    units(),
                                                    customers(),
                                                    suppliers(),
                                                    staff(),
                                                    branches(),
                                                    parts()};
    for (const MasterTable &t : tables)
        if (t.kind == kind)
            return t;
    // A kind that none of the nine table functions sets throws std::logic_error rather than
    // returning a table.
    throw std::logic_error("no such master");
}

namespace {

// One page of the master program: its name on the command line, as in --page materials, and its
// title.
struct PageEntry
{
    MasterPage page;
    const char *name;
    QString title;
};

const std::vector<PageEntry> &pageEntries()
{
    // Entries are looked up linearly by page or by name, and masterPageNames lists them in this
    // order.
    static const std::vector<PageEntry> entries = {
            {MasterPage::WorkTypes, "work-types", QStringLiteral("工種")},
            {MasterPage::Materials, "materials", QStringLiteral("部材")},
            {MasterPage::Units, "units", QStringLiteral("単位")},
            {MasterPage::Customers, "customers", QStringLiteral("顧客")},
            {MasterPage::Suppliers, "suppliers", QStringLiteral("仕入先")},
            {MasterPage::Staff, "staff", QStringLiteral("社員")},
            {MasterPage::Branches, "branches", QStringLiteral("支店")},
            {MasterPage::Composites, "composites", QStringLiteral("複合部材")},
    };
    return entries;
}

} // namespace

QString masterPageName(MasterPage page)
{
    for (const PageEntry &e : pageEntries())
        if (e.page == page)
            return QLatin1String(e.name);
    // A page not in the list gets an empty name.
    return {};
}

std::optional<MasterPage> masterPageNamed(const QString &name)
{
    // The comparison is exact and case-sensitive, so "Materials" finds no page and gives none.
    for (const PageEntry &e : pageEntries())
        if (name == QLatin1String(e.name))
            return e.page;
    return std::nullopt;
}

QStringList masterPageNames()
{
    QStringList names;
    for (const PageEntry &e : pageEntries())
        names.append(QLatin1String(e.name));
    return names;
}

QString masterPageTitle(MasterPage page)
{
    for (const PageEntry &e : pageEntries())
        if (e.page == page)
            return e.title;
    // As with the name, a page that is not listed gets an empty title.
    return {};
}

} // namespace vela::masters
